// Frames of the wire: the cells that changed against a frame the client
// acknowledged, moved by the picture's scroll, compressed when that pays,
// and their application to the client's grid.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "net/net.h"
#include "net/wire.h"

struct FrameCoder
{
    z_stream deflater = {};
    z_stream inflater = {};
    bool deflate_ready = false;
    bool inflate_ready = false;
    std::vector<uint8_t> raw;     // the body before compression / after inflation
    std::vector<uint8_t> packed;  // the compressed body
    std::vector<AnsiCell> changed;
    std::vector<AnsiCell> base;  // the previous frame moved by the frame's shift
};

namespace {
// Raw bodies never need more: 3 bytes a cell, at most 2 of run header,
// the shift and the run count.
constexpr uint32_t MAX_RAW = (uint32_t)NET_MAX_CELLS * 5 + 8;
// Bodies this small do not pay for the compressor's header.
constexpr size_t MIN_PACK = 64;

// The spare byte aside; one comparison without branches, which the move's
// search makes some 75,000 times a frame.
bool SameCell(const AnsiCell& a, const AnsiCell& b)
{
    constexpr AnsiCell kMask = {0xFF, 0xFF, 0xFF, 0};
    uint32_t u, v, m;
    std::memcpy(&u, &a, sizeof u);
    std::memcpy(&v, &b, sizeof v);
    std::memcpy(&m, &kMask, sizeof m);
    return ((u ^ v) & m) == 0;
}

void AddVarint(std::vector<uint8_t>* out, uint32_t v)
{
    while (v >= 0x80)
    {
        out->push_back((uint8_t)(v | 0x80));
        v >>= 7;
    }
    out->push_back((uint8_t)v);
}

// At most 3 bytes (values below 2^21 cover every grid); false when the
// body ends or the value is longer.
bool GetVarint(const uint8_t* p, size_t n, size_t* at, uint32_t* v)
{
    *v = 0;
    for (int shift = 0; shift < 21; shift += 7)
    {
        if (*at >= n)
            return false;
        uint8_t b = p[(*at)++];
        *v |= (uint32_t)(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// The previous frame moved by (dx, dy) cells: what a frame's changes are
// taken against. Cells moved in from outside are zero.
void ShiftGrid(const AnsiCell* prev, int width, int height, int dx, int dy, std::vector<AnsiCell>* base)
{
    base->assign((size_t)width * (size_t)height, AnsiCell{0, 0, 0, 0});
    for (int y = std::max(0, dy); y < std::min(height, height + dy); y++)
    {
        const int x0 = std::max(0, dx), x1 = std::min(width, width + dx);
        if (x0 < x1)
            std::memcpy(base->data() + (size_t)y * (size_t)width + (size_t)x0,
                        prev + (size_t)(y - dy) * (size_t)width + (size_t)(x0 - dx),
                        sizeof(AnsiCell) * (size_t)(x1 - x0));
    }
}

// How many of a sparse grid of cur's cells the previous frame moved by
// (dx, dy) has the same.
int CountSame(const AnsiCell* prev, const AnsiCell* cur, int width, int height, int dx, int dy)
{
    int same = 0;
    const int x0 = std::max(0, dx), x1 = std::min(width, width + dx);
    for (int y = std::max(0, dy); y < std::min(height, height + dy); y += 4)
    {
        const AnsiCell* c = cur + (size_t)y * (size_t)width;
        const AnsiCell* p = prev + (size_t)(y - dy) * (size_t)width;
        for (int x = x0; x < x1; x += 4)
            same += SameCell(c[x], p[x - dx]);
    }
    return same;
}

// The move of the picture from prev to cur: walking scrolls it by whole
// cells. It is looked for within 4 cells of (around_x, around_y), where the
// frames between are known to have moved it; a picture that mostly stayed
// is not searched further.
void FindShift(const AnsiCell* prev, const AnsiCell* cur, int width, int height, int around_x, int around_y,
               int* best_dx, int* best_dy)
{
    constexpr int R = 4;
    *best_dx = *best_dy = 0;
    int best = CountSame(prev, cur, width, height, 0, 0);
    const int samples = ((height + 3) / 4) * ((width + 3) / 4);
    if (best * 10 >= samples * 9)
        return;
    // Moves beyond the picture find nothing; the wire takes at most 127.
    around_x = std::clamp(around_x, -std::min(width, 127 - R), std::min(width, 127 - R));
    around_y = std::clamp(around_y, -std::min(height, 127 - R), std::min(height, 127 - R));
    for (int dy = around_y - R; dy <= around_y + R; dy++)
        for (int dx = around_x - R; dx <= around_x + R; dx++)
        {
            if (!dx && !dy)
                continue;
            const int same = CountSame(prev, cur, width, height, dx, dy);
            if (same > best)
            {
                best = same;
                *best_dx = dx;
                *best_dy = dy;
            }
        }
}

// The body: i8 dx | i8 dy | varint run count | runs of varint skip, varint
// count | the glyphs of every changed cell | their foregrounds | their
// backgrounds. Planes of one kind compress better than cells side by side.
// A full frame is one run over every cell.
void BuildBody(FrameCoder* c, const AnsiCell* prev, const AnsiCell* cur, int width, int height, int dx, int dy)
{
    const size_t n = (size_t)width * (size_t)height;
    if (prev && (dx || dy))
    {
        ShiftGrid(prev, width, height, dx, dy, &c->base);
        prev = c->base.data();
    }
    std::vector<uint8_t>* runs = &c->packed;  // scratch until Pack
    runs->clear();
    c->changed.clear();
    uint32_t run_count = 0;
    size_t end = 0;  // end of the previous run
    size_t i = 0;
    while (i < n)
    {
        if (prev && SameCell(prev[i], cur[i]))
        {
            i++;
            continue;
        }
        size_t j = i;
        while (j < n && (!prev || !SameCell(prev[j], cur[j])))
            j++;
        AddVarint(runs, (uint32_t)(i - end));
        AddVarint(runs, (uint32_t)(j - i));
        c->changed.insert(c->changed.end(), cur + i, cur + j);
        run_count++;
        end = i = j;
    }
    std::vector<uint8_t>* raw = &c->raw;
    raw->clear();
    raw->push_back((uint8_t)(int8_t)dx);
    raw->push_back((uint8_t)(int8_t)dy);
    AddVarint(raw, run_count);
    raw->insert(raw->end(), runs->begin(), runs->end());
    const size_t m = c->changed.size(), at = raw->size();
    raw->resize(at + 3 * m);
    uint8_t* gl = raw->data() + at;
    for (size_t k = 0; k < m; k++)
    {
        gl[k] = c->changed[k].gl;
        gl[m + k] = c->changed[k].fg;
        gl[2 * m + k] = c->changed[k].bg;
    }
}

// Compresses coder->raw into coder->packed; false when that is not smaller.
bool Pack(FrameCoder* c)
{
    if (c->raw.size() < MIN_PACK)
        return false;
    if (!c->deflate_ready)
    {
        if (deflateInit(&c->deflater, 1) != Z_OK)
            return false;
        c->deflate_ready = true;
    }
    else
        deflateReset(&c->deflater);
    c->packed.resize(deflateBound(&c->deflater, (uLong)c->raw.size()));
    c->deflater.next_in = c->raw.data();
    c->deflater.avail_in = (uInt)c->raw.size();
    c->deflater.next_out = c->packed.data();
    c->deflater.avail_out = (uInt)c->packed.size();
    if (deflate(&c->deflater, Z_FINISH) != Z_STREAM_END)
        return false;
    c->packed.resize(c->deflater.total_out);
    return c->packed.size() < c->raw.size();
}

bool Unpack(FrameCoder* c, const uint8_t* body, size_t size, uint32_t raw_size)
{
    if (!c->inflate_ready)
    {
        if (inflateInit(&c->inflater) != Z_OK)
            return false;
        c->inflate_ready = true;
    }
    else
        inflateReset(&c->inflater);
    // One byte more than announced shows a body that inflates to more.
    c->raw.resize((size_t)raw_size + 1);
    c->inflater.next_in = const_cast<uint8_t*>(body);
    c->inflater.avail_in = (uInt)size;
    c->inflater.next_out = c->raw.data();
    c->inflater.avail_out = (uInt)c->raw.size();
    int r = inflate(&c->inflater, Z_FINISH);
    return r == Z_STREAM_END && c->inflater.total_out == raw_size && c->inflater.avail_in == 0;
}
}  // namespace

FrameCoder* CreateFrameCoder()
{
    return new FrameCoder;
}

void DeleteFrameCoder(FrameCoder* coder)
{
    if (!coder)
        return;
    if (coder->deflate_ready)
        deflateEnd(&coder->deflater);
    if (coder->inflate_ready)
        inflateEnd(&coder->inflater);
    delete coder;
}

namespace {
// The FRAME message of cur: the changes against base moved by (dx, dy),
// or all of it without a base.
void PutBody(FrameCoder* coder, std::vector<uint8_t>* out, uint32_t seq, uint32_t input_seq, const KeptFrame* base,
             const AnsiCell* cur, int width, int height, int dx, int dy)
{
    if (!base)
        dx = dy = 0;  // a whole frame moves nothing
    BuildBody(coder, base ? base->cells.data() : nullptr, cur, width, height, dx, dy);
    const bool packed = Pack(coder);
    size_t at = BeginMessage(out, NET_FRAME);
    AddU32(out, seq);
    AddU32(out, base ? base->seq : 0);
    AddU32(out, input_seq);
    AddU16(out, (uint16_t)width);
    AddU16(out, (uint16_t)height);
    AddU8(out, (uint8_t)((base ? 0 : NET_FRAME_FULL) | (packed ? NET_FRAME_ZLIB : 0)));
    AddU32(out, (uint32_t)coder->raw.size());
    const std::vector<uint8_t>& body = packed ? coder->packed : coder->raw;
    out->insert(out->end(), body.begin(), body.end());
    EndMessage(out, at);
}
}  // namespace

void PutFrame(FrameCoder* coder, std::vector<uint8_t>* out, uint32_t seq, uint32_t input_seq, const KeptFrame* base,
              const AnsiCell* cur, int width, int height)
{
    int dx = 0, dy = 0;
    if (base)
        FindShift(base->cells.data(), cur, width, height, 0, 0, &dx, &dy);
    PutBody(coder, out, seq, input_seq, base, cur, width, height, dx, dy);
}

void PutSentFrame(FrameCoder* coder, std::vector<uint8_t>* out, const FrameRing& ring, KeptFrame* frame,
                  const KeptFrame* base, uint32_t input_seq)
{
    const int w = frame->width, h = frame->height;
    const KeptFrame* before = FindKeptFrame(ring, frame->seq - 1, w, h);
    frame->moved = before != nullptr;
    frame->dx = frame->dy = 0;
    if (before)
        FindShift(before->cells.data(), frame->cells.data(), w, h, 0, 0, &frame->dx, &frame->dy);
    int dx = frame->dx, dy = frame->dy;
    if (base && base != before)
    {
        // The frames in flight since the base moved the picture by the sum
        // of their moves: the search starts there.
        int ax = 0, ay = 0;
        for (uint32_t k = base->seq + 1; k <= frame->seq; k++)
        {
            const KeptFrame* f = k == frame->seq ? frame : FindKeptFrame(ring, k, w, h);
            if (!f || !f->moved)
            {
                ax = ay = 0;
                break;
            }
            ax += f->dx;
            ay += f->dy;
        }
        FindShift(base->cells.data(), frame->cells.data(), w, h, ax, ay, &dx, &dy);
    }
    PutBody(coder, out, frame->seq, input_seq, base, frame->cells.data(), w, h, dx, dy);
}

bool ApplyFrame(FrameCoder* coder, const NetMessage& msg, bool has_prev, int prev_width, int prev_height,
                AnsiCell* grid, std::string* error)
{
    const size_t n = (size_t)msg.width * (size_t)msg.height;
    const bool full = msg.flags & NET_FRAME_FULL;
    if (!full && (!has_prev || prev_width != msg.width || prev_height != msg.height))
    {
        *error = "changes to a frame of another size";
        return false;
    }
    if (msg.raw_size > MAX_RAW)
    {
        *error = "frame body of a wrong size";
        return false;
    }
    const uint8_t* raw = msg.body;
    size_t size = msg.body_size;
    if (msg.flags & NET_FRAME_ZLIB)
    {
        if (!Unpack(coder, msg.body, msg.body_size, msg.raw_size))
        {
            *error = "frame body does not inflate";
            return false;
        }
        raw = coder->raw.data();
        size = msg.raw_size;
    }
    else if (size != msg.raw_size)
    {
        *error = "frame body of a wrong size";
        return false;
    }

    size_t at = 2;
    uint32_t run_count;
    if (size < 2 || (full && (raw[0] || raw[1])) || !GetVarint(raw, size, &at, &run_count) || run_count > n)
    {
        *error = "frame changes beyond the grid";
        return false;
    }
    // The runs first, to know where the planes start and that they fit.
    const size_t runs_at = at;
    size_t cell = 0, changed = 0;
    for (uint32_t r = 0; r < run_count; r++)
    {
        uint32_t skip, count;
        if (!GetVarint(raw, size, &at, &skip) || !GetVarint(raw, size, &at, &count) || count == 0 || skip > n - cell ||
            count > n - cell - skip)
        {
            *error = "frame changes beyond the grid";
            return false;
        }
        cell += skip + count;
        changed += count;
    }
    if ((size - at) != 3 * changed || (full && (run_count != 1 || changed != n)))
    {
        *error = "frame body of a wrong size";
        return false;
    }
    const uint8_t* gl = raw + at;
    const int dx = (int8_t)raw[0], dy = (int8_t)raw[1];
    if (dx || dy)
    {
        ShiftGrid(grid, msg.width, msg.height, dx, dy, &coder->base);
        std::memcpy(grid, coder->base.data(), sizeof(AnsiCell) * n);
    }
    at = runs_at;
    cell = 0;
    size_t k = 0;
    for (uint32_t r = 0; r < run_count; r++)
    {
        uint32_t skip, count;
        GetVarint(raw, size, &at, &skip);
        GetVarint(raw, size, &at, &count);
        cell += skip;
        for (uint32_t c = 0; c < count; c++, cell++, k++)
            grid[cell] = AnsiCell{gl[changed + k], gl[2 * changed + k], gl[k], 0};
    }
    return true;
}
