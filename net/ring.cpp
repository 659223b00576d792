// The frames each side of the wire keeps: the server those a frame may be
// the change from, the client those a frame may change; and the client's
// taking of a frame onto its base.
#include <algorithm>

#include "net/net.h"

const KeptFrame* FindKeptFrame(const FrameRing& ring, uint32_t seq, int width, int height)
{
    if (seq == 0)
        return nullptr;
    for (const KeptFrame& f : ring.frames)
        if (f.seq == seq)
            return f.width == width && f.height == height ? &f : nullptr;
    return nullptr;
}

KeptFrame* KeepFrame(FrameRing* ring, uint32_t seq, uint32_t keep_from, int width, int height)
{
    // Of the frames free to go, the one whose cells are already largest:
    // the ring holds no more memory than the most frames it ever kept.
    KeptFrame* room = nullptr;
    for (KeptFrame& f : ring->frames)
    {
        const bool free = f.seq == 0 || f.seq < keep_from || f.seq == seq;
        if (free && (!room || f.cells.capacity() > room->cells.capacity()))
            room = &f;
    }
    if (!room)
        return nullptr;
    room->seq = seq;
    room->width = width;
    room->height = height;
    room->cells.resize((size_t)width * (size_t)height);
    return room;
}

KeptFrame* KeepSentFrame(FrameRing* ring, uint32_t seq, uint32_t acked, int width, int height, const KeptFrame** base)
{
    KeptFrame* frame = KeepFrame(ring, seq, acked, width, height);
    if (!frame)
    {
        // More in flight than the ring holds: a window larger than the
        // ring's. The ring starts anew and the frame goes whole.
        *ring = FrameRing{};
        frame = KeepFrame(ring, seq, seq, width, height);
    }
    *base = FindKeptFrame(*ring, acked, width, height);
    return frame;
}

FrameTake TakeFrame(ReceivedFrames* frames, FrameCoder* coder, const NetMessage& msg, std::string* error)
{
    if (frames->newest && msg.seq <= frames->newest->seq)
        return FrameTake::stale;
    const KeptFrame* base = nullptr;
    if (!(msg.flags & NET_FRAME_FULL))
    {
        base = FindKeptFrame(frames->ring, msg.base, msg.width, msg.height);
        if (!base)
        {
            *error = "changes to frame " + std::to_string(msg.base) + ", which the client does not have";
            return FrameTake::damaged;
        }
    }
    // The frames a later frame may change stay: the NET_FRAME_RING - 1
    // before this one, its base among them.
    const uint32_t keep_from = msg.seq > (uint32_t)NET_FRAME_RING ? msg.seq - (uint32_t)(NET_FRAME_RING - 1) : 1;
    KeptFrame* into = KeepFrame(&frames->ring, msg.seq, keep_from, msg.width, msg.height);
    if (!into)
    {
        *error = "more frames than the client keeps";
        return FrameTake::damaged;
    }
    if (into == frames->newest)
        frames->newest = nullptr;
    if (base)
        std::copy(base->cells.begin(), base->cells.end(), into->cells.begin());
    if (!ApplyFrame(coder, msg, base != nullptr, msg.width, msg.height, into->cells.data(), error))
    {
        into->seq = 0;
        return FrameTake::damaged;
    }
    frames->newest = into;
    return FrameTake::taken;
}
