#include <zlib.h>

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
};

namespace {
// Raw bodies never need more: 3 bytes a cell and at most 2 of run header.
constexpr uint32_t MAX_RAW = (uint32_t)NET_MAX_CELLS * 5;
// Bodies this small do not pay for the compressor's header.
constexpr size_t MIN_PACK = 64;

bool SameCell(const AnsiCell& a, const AnsiCell& b)
{
    return a.fg == b.fg && a.bg == b.bg && a.gl == b.gl;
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

void AddCell(std::vector<uint8_t>* out, const AnsiCell& c)
{
    out->push_back(c.fg);
    out->push_back(c.bg);
    out->push_back(c.gl);
}

void BuildBody(std::vector<uint8_t>* raw, const AnsiCell* prev, const AnsiCell* cur, size_t n)
{
    raw->clear();
    if (!prev)
    {
        for (size_t i = 0; i < n; i++)
            AddCell(raw, cur[i]);
        return;
    }
    size_t end = 0;  // end of the previous run
    size_t i = 0;
    while (i < n)
    {
        if (SameCell(prev[i], cur[i]))
        {
            i++;
            continue;
        }
        size_t j = i;
        while (j < n && !SameCell(prev[j], cur[j]))
            j++;
        AddVarint(raw, (uint32_t)(i - end));
        AddVarint(raw, (uint32_t)(j - i));
        for (size_t k = i; k < j; k++)
            AddCell(raw, cur[k]);
        end = i = j;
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

void PutFrame(FrameCoder* coder, std::vector<uint8_t>* out, uint32_t seq, uint32_t input_seq, const AnsiCell* prev,
              const AnsiCell* cur, int width, int height)
{
    BuildBody(&coder->raw, prev, cur, (size_t)width * (size_t)height);
    const bool packed = Pack(coder);
    size_t at = BeginMessage(out, NET_FRAME);
    AddU32(out, seq);
    AddU32(out, input_seq);
    AddU16(out, (uint16_t)width);
    AddU16(out, (uint16_t)height);
    AddU8(out, (uint8_t)((prev ? 0 : NET_FRAME_FULL) | (packed ? NET_FRAME_ZLIB : 0)));
    AddU32(out, (uint32_t)coder->raw.size());
    const std::vector<uint8_t>& body = packed ? coder->packed : coder->raw;
    out->insert(out->end(), body.begin(), body.end());
    EndMessage(out, at);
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
    if (msg.raw_size > MAX_RAW || (full && msg.raw_size != n * 3))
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

    if (full)
    {
        for (size_t i = 0; i < n; i++)
            grid[i] = AnsiCell{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2], 0};
        return true;
    }
    size_t at = 0, cell = 0;
    while (at < size)
    {
        uint32_t skip, count;
        if (!GetVarint(raw, size, &at, &skip) || !GetVarint(raw, size, &at, &count) || count == 0 ||
            skip > n - cell || count > n - cell - skip || (size - at) / 3 < count)
        {
            *error = "frame changes beyond the grid";
            return false;
        }
        cell += skip;
        for (uint32_t k = 0; k < count; k++, cell++, at += 3)
            grid[cell] = AnsiCell{raw[at], raw[at + 1], raw[at + 2], 0};
    }
    return true;
}
