// Inflating sprite sheets, with announced sizes checked against what
// deflate can give.
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/check.h"
#include "sheet_inflate.h"
#include "sprite/sprite.h"

namespace {

// DEFLATE cannot expand a stream by more than 1032 to 1 (a 258-byte match in
// two bits); an announced size beyond that is a lie and is not allocated.
constexpr size_t kDeflateMaxRatio = 1032;

// zlib counts in 32 bits; feed the input in pieces it can take.
void Feed(z_stream* zs, const uint8_t*& in, size_t& left)
{
    if (zs->avail_in == 0 && left > 0)
    {
        uInt n = left > UINT_MAX ? UINT_MAX : uInt(left);
        zs->next_in = const_cast<Bytef*>(in);
        zs->avail_in = n;
        in += n;
        left -= n;
    }
}

// Inflates exactly n bytes into out; false when the stream is damaged, runs
// out of input or ends before.
bool InflateInto(z_stream* zs, const uint8_t*& in, size_t& left, uint8_t* out, size_t n)
{
    while (n > 0)
    {
        uInt chunk = n > UINT_MAX ? UINT_MAX : uInt(n);
        zs->next_out = out;
        zs->avail_out = chunk;
        while (zs->avail_out > 0)
        {
            Feed(zs, in, left);
            int r = inflate(zs, Z_NO_FLUSH);
            if (r == Z_STREAM_END && zs->avail_out > 0)
                return false;
            if (r != Z_OK && r != Z_STREAM_END)
                return false;
        }
        out += chunk;
        n -= chunk;
    }
    return true;
}

// True when the stream ends here without producing another byte. The final
// block's end code may still be pending after the output has been filled.
bool EndsHere(z_stream* zs, const uint8_t*& in, size_t& left)
{
    uint8_t spare;
    for (;;)
    {
        zs->next_out = &spare;
        zs->avail_out = 1;
        Feed(zs, in, left);
        int r = inflate(zs, Z_NO_FLUSH);
        if (zs->avail_out == 0)
            return false;
        if (r == Z_STREAM_END)
            return true;
        if (r != Z_OK)
            return false;
    }
}

// The size the header announces, or 0 when the header is unusable.
size_t GetAnnouncedSize(const uint8_t* head)
{
    int32_t version = ReadLE32(head);
    int32_t layers = ReadLE32(head + 4);
    int32_t width = ReadLE32(head + 8);
    int32_t height = ReadLE32(head + 12);
    if (version != -1 || layers < 1 || layers > kSheetMaxLayers || width < 1 || width > kSheetMaxSide || height < 1 ||
        height > kSheetMaxSide)
        return 0;
    size_t total = GetSheetBytes(layers, width, height);
    VRN_CHECK("sprite", total <= kSheetMaxBytes && total <= size_t(INT32_MAX));
    return total;
}

}  // namespace

void* InflateSheet(const void* data, size_t size, const uint32_t* isize)
{
    if (!data || size == 0)
        return nullptr;

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return nullptr;

    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t left = size;
    uint8_t* buffer = nullptr;

    uint8_t head[kSheetHeaderBytes];
    size_t total = InflateInto(&zs, in, left, head, sizeof head) ? GetAnnouncedSize(head) : 0;
    bool plausible = total > 0 && total / kDeflateMaxRatio <= size;
    bool announced = !isize || *isize == total;
    if (plausible && announced)
        buffer = static_cast<uint8_t*>(std::malloc(total));
    if (buffer)
    {
        // The size goes in place of the version.
        std::memcpy(buffer, head, sizeof head);
        uint32_t word = uint32_t(total);
        uint8_t le[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        std::memcpy(buffer, le, 4);
        // The stream must end exactly where the announced layers do.
        if (!InflateInto(&zs, in, left, buffer + sizeof head, total - sizeof head) || !EndsHere(&zs, in, left))
        {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    inflateEnd(&zs);
    return buffer;
}

void* u_inflate(const void* data, size_t size)
{
    return InflateSheet(data, size, nullptr);
}

void u_inflate_free(void* buffer)
{
    std::free(buffer);
}
