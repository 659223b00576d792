// The sender's frames in flight: what is sent and acknowledged, and the
// window, sized from the least round trip seen lately so that frames keep
// coming at the frame rate over a long one.
#include <algorithm>

#include "net/net.h"

namespace {
// The least round trip is taken over two whiles of this long: a route that
// changed shows within them, a queue that grew for a moment does not.
constexpr uint64_t ROUND_TRIP_WHILE = 2000000;

void TakeRoundTrip(FramesInFlight* f, uint64_t trip, uint64_t now)
{
    if (now >= f->while_ends)
    {
        f->least_before = f->least;
        f->least = trip;
        f->while_ends = now + ROUND_TRIP_WHILE;
    }
    else
        f->least = std::min(f->least, trip);
    const uint64_t least = f->least_before ? std::min(f->least, f->least_before) : f->least;
    // The frames sent in a round trip, and one more for its jitter.
    const uint64_t period = std::max<uint64_t>(f->period, 1);
    const uint64_t frames = (least + period - 1) / period + 1;
    f->window = (int)std::min<uint64_t>(frames, NET_MAX_IN_FLIGHT);
}
}  // namespace

bool MaySendFrame(const FramesInFlight& f)
{
    return f.sent - f.acked < (uint32_t)f.window;
}

void FrameSent(FramesInFlight* f, uint32_t seq, uint64_t now)
{
    if (f->sent == f->acked)
        f->answered = now;
    f->sent = seq;
    f->sent_at[seq % NET_FRAME_RING] = now;
    f->last_sent = now;
}

bool AckOwed(const FramesInFlight& f, uint32_t seq)
{
    return seq > f.acked && seq <= f.sent;
}

AckTake TakeAck(FramesInFlight* f, uint32_t seq, uint64_t now)
{
    if (seq > f->sent)
        return AckTake::never_sent;
    if (seq <= f->acked)
        return AckTake::old;
    f->acked = seq;
    f->answered = now;
    TakeRoundTrip(f, now - std::min(now, f->sent_at[seq % NET_FRAME_RING]), now);
    return AckTake::news;
}

bool FlightStalled(const FramesInFlight& f, uint64_t now, uint64_t limit)
{
    return f.sent != f.acked && now > f.answered + limit;
}
