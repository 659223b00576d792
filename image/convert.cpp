// Converting decoded images of every format to ARGB or luminance.
#include <cstring>

#include "core/check.h"
#include "image/image.h"

namespace {

// Read fills this by position as alpha, red, green, blue, so reordering the members would swap
// channels without a compile error.
struct Argb
{
    uint8_t a, r, g, b;
};

// Reads pixel n of an image in any decoded format as four 8-bit channels.
// Sub-byte pixels form one continuous bit stream, most significant bits
// first, as the loader delivers them.
class PixelReader
{
public:
    // The palette size is clamped to 0..256, and a null palette counts as size 0, so every index
    // then falls outside it and Entry is not reached.
    PixelReader(VRN_ImageFormat format, const void* data, int palsize, const void* palette)
        : format_(format), bits_(GetImageFormatBits(format)), data_(static_cast<const uint8_t*>(data)),
          palsize_(palette ? (palsize < 0     ? 0
                              : palsize > 256 ? 256
                                              : palsize)
                           : 0),
          palette_(static_cast<const uint8_t*>(palette))
    {
    }

    // Tested before any pixel is read: a format without a bit size and a null data pointer both
    // end the conversion with dst untouched.
    bool Supported() const { return bits_ > 0 && data_; }

    // The raw value of a sub-byte pixel, or the first byte of a wider one.
    unsigned Index(size_t n) const
    {
        if (bits_ >= 8)
            return data_[n * size_t(bits_ / 8)];
        // With 2 bits per pixel, pixel 5 starts at bit 10: byte 1, bit offset 2, so the shift is 6
        // - 2 = 4 and the mask 3 keeps the second pair from the top of that byte.
        size_t bit = n * size_t(bits_);
        unsigned shift = unsigned(8 - bits_) - unsigned(bit & 7);
        return (data_[bit >> 3] >> shift) & ((1u << bits_) - 1);
    }

    // Meaningful only from 8 bits per pixel up; below that bits_ / 8 is 0 and each n gives the
    // first byte.
    const uint8_t* Bytes(size_t n) const { return data_ + n * size_t(bits_ / 8); }

    bool InPalette(unsigned index) const { return index < unsigned(palsize_); }
    const uint8_t* Entry(unsigned index) const { return palette_ + 4 * index; }

    Argb Read(size_t n) const
    {
        // Stays null for sub-byte formats, whose cases below must go through Index instead.
        const uint8_t* p = bits_ >= 8 ? Bytes(n) : nullptr;
        switch (format_)
        {
        case VRN_RGB8: return {255, p[0], p[1], p[2]};
        // Samples of 16 bits are big-endian, so taking every second byte keeps the high half of
        // each channel and drops the low one.
        case VRN_RGB16: return {255, p[0], p[2], p[4]};
        case VRN_RGBA8: return {p[3], p[0], p[1], p[2]};
        case VRN_RGBA16: return {p[6], p[0], p[2], p[4]};
        case VRN_LUMINANCE1:
        case VRN_LUMINANCE2:
        case VRN_LUMINANCE4: {
            // Stretches the sample to the full range: the factor is 255, 85 or 17 for 1, 2 or 4
            // bits, so a 4-bit 9 becomes 153 and the largest value becomes 255.
            uint8_t l = uint8_t(Index(n) * (255u / ((1u << bits_) - 1)));
            return {255, l, l, l};
        }
        case VRN_LUMINANCE8:
        case VRN_LUMINANCE16: return {255, p[0], p[0], p[0]};
        case VRN_LUMINANCE_ALPHA8: return {p[1], p[0], p[0], p[0]};
        case VRN_LUMINANCE_ALPHA16: return {p[2], p[0], p[0], p[0]};
        case VRN_PALETTE1:
        case VRN_PALETTE2:
        case VRN_PALETTE4:
        case VRN_PALETTE8:
        case VRN_PALETTE1_A:
        case VRN_PALETTE2_A:
        case VRN_PALETTE4_A:
        case VRN_PALETTE8_A: {
            unsigned i = Index(n);
            // An index past the palette reads as transparent black, which keeps a damaged image
            // from reading beyond the entries.
            if (!InPalette(i))
                return {0, 0, 0, 0};
            const uint8_t* e = Entry(i);
            return {e[3], e[0], e[1], e[2]};
        }
        case VRN_BADFORMAT: break;
        }
        // ConvertAll turns away formats of 0 bits beforehand, so getting here means a format was
        // given a size in GetImageFormatBits but no case above.
        VRN_CHECK("rgba8", !"format without a reader");
        return {};
    }

private:
    VRN_ImageFormat format_;
    int bits_;
    const uint8_t* data_;
    int palsize_;
    const uint8_t* palette_;
};

// A zero or negative side gives no pixels; widening both sides before the product keeps it from
// overflowing int.
size_t PixelCount(int width, int height)
{
    return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
}

// The shared loop of the three packed converters: they differ only in the destination type and in
// the pack function, which turns one Argb into a 32-bit value.
template <typename T, typename Pack>
void ConvertAll(T* dst, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                const void* palette, Pack pack)
{
    PixelReader px(format, data, palsize, palette);
    if (!dst || !px.Supported())
        return;
    size_t count = PixelCount(width, height);
    for (size_t n = 0; n < count; n++)
        dst[n] = T(pack(px.Read(n)));
}

uint32_t PackArgb(Argb c)
{
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Red lands in the lowest byte, so on a little-endian machine the bytes in memory run R, G, B, A.
uint32_t PackAbgr(Argb c)
{
    return uint32_t(c.a) << 24 | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
}

// Weights 2:3:1 over 6, with 3 added to round to nearest. White gives (1530 + 3) / 6 = 255, so the
// result stays within a byte.
unsigned Luminance8(unsigned r, unsigned g, unsigned b)
{
    return (2 * r + 3 * g + b + 3) / 6;
}

unsigned Be16(const uint8_t* p)
{
    return unsigned(p[0]) << 8 | p[1];
}

}  // namespace

// PixelReader and the PNG decoder both size their pixel accesses by this table, so a new format
// needs an entry here as well as a case in Read.
int GetImageFormatBits(VRN_ImageFormat format)
{
    switch (format)
    {
    case VRN_RGB8: return 24;
    case VRN_RGB16: return 48;
    case VRN_RGBA8: return 32;
    case VRN_RGBA16: return 64;
    case VRN_LUMINANCE1: return 1;
    case VRN_LUMINANCE2: return 2;
    case VRN_LUMINANCE4: return 4;
    case VRN_LUMINANCE8: return 8;
    case VRN_LUMINANCE16: return 16;
    case VRN_LUMINANCE_ALPHA8: return 16;
    case VRN_LUMINANCE_ALPHA16: return 32;
    case VRN_PALETTE1:
    case VRN_PALETTE1_A: return 1;
    case VRN_PALETTE2:
    case VRN_PALETTE2_A: return 2;
    case VRN_PALETTE4:
    case VRN_PALETTE4_A: return 4;
    case VRN_PALETTE8:
    case VRN_PALETTE8_A: return 8;
    case VRN_BADFORMAT: break;
    }
    return 0;
}

// Where unsigned long has 64 bits, each element holds one pixel and its upper half is zero.
void Convert_UL_AARRGGBB(unsigned long* dst, VRN_ImageFormat format, int width, int height, const void* data,
                         int palsize, const void* palette)
{
    ConvertAll(dst, format, width, height, data, palsize, palette, PackArgb);
}

void Convert_UI32_AARRGGBB(uint32_t* dst, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                           const void* palette)
{
    ConvertAll(dst, format, width, height, data, palsize, palette, PackArgb);
}

void Convert_UI32_AABBGGRR(uint32_t* dst, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                           const void* palette)
{
    ConvertAll(dst, format, width, height, data, palsize, palette, PackAbgr);
}

// Alpha plays no part here: for formats that carry it, only the colour or grey samples are read.
void ConvertLuminance_UI32_LLZZYYXX(uint32_t* dst, const uint8_t* xyz, VRN_ImageFormat format, int width, int height,
                                    const void* data, int palsize, const void* palette)
{
    PixelReader px(format, data, palsize, palette);
    if (!dst || !px.Supported())
        return;
    // For xyz = {0x11, 0x22, 0x33} this is 0x00332211; a luminance of 0x80 then makes the pixel
    // 0x80332211.
    const uint32_t low = xyz ? uint32_t(xyz[2]) << 16 | uint32_t(xyz[1]) << 8 | xyz[0] : 0;
    size_t count = PixelCount(width, height);
    for (size_t n = 0; n < count; n++)
    {
        const uint8_t* p = px.Bytes(n);
        unsigned l;
        uint32_t fixed = low;
        switch (format)
        {
        case VRN_RGB8:
        case VRN_RGBA8: l = Luminance8(p[0], p[1], p[2]); break;
        case VRN_RGB16:
        // The same 2:3:1 weights on 16-bit samples, scaled to 8 bits in one division: 1542 is 6 *
        // 257 and 771 is half of it for rounding. Full white gives 393981 / 1542 = 255.
        case VRN_RGBA16: l = (2 * Be16(p) + 3 * Be16(p + 2) + Be16(p + 4) + 771) / 1542; break;
        case VRN_LUMINANCE8:
        case VRN_LUMINANCE_ALPHA8: l = p[0]; break;
        case VRN_PALETTE8:
        case VRN_PALETTE8_A:
            if (px.InPalette(p[0]))
            {
                const uint8_t* e = px.Entry(p[0]);
                l = Luminance8(e[0], e[1], e[2]);
            }
            else
            {
                // An index outside the palette gets zero luminance over white, and the caller's
                // xyz bytes are not used for that pixel.
                l = 0;
                fixed = 0x00FFFFFF;
            }
            break;
        default: return;  // no luminance for this format; nothing written
        }
        VRN_CHECK("rgba8", l <= 255);
        dst[n] = uint32_t(l) << 24 | fixed;
    }
}
