// Decoding PNG files through libpng, within limits on size and expansion.
#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/check.h"
#include "core/stream.h"
#include "image/image.h"

namespace {

// Far above any font or icon, small enough that the pixel buffer of a
// hostile header stays within reason.
constexpr png_uint_32 kMaxSide = 16384;
// Tighter than the side limit alone: 16384 by 4096 just fits, 16384 by 16384 does not.
constexpr uint64_t kMaxPixels = uint64_t(64) << 20;

// zlib cannot expand its input by more than 1032 to 1, so an image whose
// pixels could not fit in the file is refused before its buffer exists.
constexpr uint64_t kZlibMaxRatio = 1032;

// Owns the libpng state and the file, so every early return in vrnLoadImage releases whatever had
// been opened by then.
struct Decoder
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;

    ~Decoder()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

// Failures are reported by the result alone.
void OnError(png_structp png, png_const_charp)
{
    // Control returns to the setjmp in Decode; libpng requires that its error handler does not
    // return.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Combinations of colour type and depth without a decoded format give VRN_BADFORMAT, which Decode
// treats as failure. The trns flag matters only for indexed images, where it picks the variant
// with alpha.
VRN_ImageFormat FormatOf(int colour_type, int depth, bool trns)
{
    switch (colour_type)
    {
    case PNG_COLOR_TYPE_RGB: return depth == 8 ? VRN_RGB8 : depth == 16 ? VRN_RGB16 : VRN_BADFORMAT;
    case PNG_COLOR_TYPE_RGB_ALPHA: return depth == 8 ? VRN_RGBA8 : depth == 16 ? VRN_RGBA16 : VRN_BADFORMAT;
    case PNG_COLOR_TYPE_GRAY:
        switch (depth)
        {
        case 1: return VRN_LUMINANCE1;
        case 2: return VRN_LUMINANCE2;
        case 4: return VRN_LUMINANCE4;
        case 8: return VRN_LUMINANCE8;
        case 16: return VRN_LUMINANCE16;
        }
        return VRN_BADFORMAT;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return depth == 8 ? VRN_LUMINANCE_ALPHA8 : depth == 16 ? VRN_LUMINANCE_ALPHA16 : VRN_BADFORMAT;
    case PNG_COLOR_TYPE_PALETTE:
        switch (depth)
        {
        case 1: return trns ? VRN_PALETTE1_A : VRN_PALETTE1;
        case 2: return trns ? VRN_PALETTE2_A : VRN_PALETTE2;
        case 4: return trns ? VRN_PALETTE4_A : VRN_PALETTE4;
        case 8: return trns ? VRN_PALETTE8_A : VRN_PALETTE8;
        }
        return VRN_BADFORMAT;
    }
    return VRN_BADFORMAT;
}

// Rows of fewer than 8 bits per pixel arrive padded to whole bytes; the
// caller gets one continuous bit stream instead.
void JoinRows(std::vector<uint8_t>& pixels, size_t row_bytes, size_t row_bits, size_t height)
{
    // Rows that end on a byte boundary have no padding, so the buffer is already continuous.
    if (row_bits % 8 == 0)
        return;
    // Three 1-bit pixels in two rows come as 2 bytes and leave as 6 bits in 1 byte, the second row
    // starting at bit 3. The zero fill matters, since the loop only sets bits.
    std::vector<uint8_t> out((row_bits * height + 7) / 8, 0);
    size_t bit = 0;
    for (size_t y = 0; y < height; y++)
    {
        const uint8_t* row = pixels.data() + y * row_bytes;
        for (size_t i = 0; i < row_bits; i++, bit++)
            if (row[i >> 3] & (0x80 >> (i & 7)))
                out[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
    }
    pixels.swap(out);
}

// Everything with local state that must survive a longjmp lives in d, out
// and pal, owned by the caller.
bool Decode(Decoder& d, uint64_t file_size, VRN_ImageFormat* format, png_uint_32* width, png_uint_32* height,
            std::vector<uint8_t>* pixels, std::vector<png_bytep>* rows, uint8_t* pal, int* palsize)
{
    // Must come before the libpng calls below, because an error in any of them jumps back here and
    // becomes a plain false. A longjmp skips destructors, so this function must not hold local
    // objects that need one.
    if (setjmp(png_jmpbuf(d.png)))
        return false;

    png_init_io(d.png, d.file);
    png_set_user_limits(d.png, kMaxSide, kMaxSide);
    png_read_info(d.png, d.info);

    int depth = 0, colour_type = 0;
    png_get_IHDR(d.png, d.info, width, height, &depth, &colour_type, nullptr, nullptr, nullptr);
    // The product is taken in 64 bits, so two large sides cannot wrap around and pass.
    if (*width == 0 || *height == 0 || uint64_t(*width) * *height > kMaxPixels)
        return false;

    png_bytep trans = nullptr;
    int num_trans = 0;
    bool trns = colour_type == PNG_COLOR_TYPE_PALETTE && png_get_tRNS(d.png, d.info, &trans, &num_trans, nullptr) &&
                trans && num_trans > 0;
    *format = FormatOf(colour_type, depth, trns);
    if (*format == VRN_BADFORMAT)
        return false;

    *palsize = 0;
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
    {
        png_colorp plte = nullptr;
        int num_plte = 0;
        // Without a palette chunk plte stays null; a count of 0 keeps the loop below from reading
        // it.
        if (!png_get_PLTE(d.png, d.info, &plte, &num_plte))
            num_plte = 0;
        if (!trns)
            num_trans = 0;
        if (num_plte > 256)
            num_plte = 256;
        if (num_trans > 256)
            num_trans = 256;
        *palsize = num_plte > num_trans ? num_plte : num_trans;
        // The palette is copied out as R, G, B, A. The longer of the two lists sets the size: a
        // colour without a transparency entry is opaque, and a transparency entry without a colour
        // is black.
        for (int i = 0; i < *palsize; i++)
        {
            uint8_t* e = pal + 4 * i;
            e[0] = i < num_plte ? plte[i].red : 0;
            e[1] = i < num_plte ? plte[i].green : 0;
            e[2] = i < num_plte ? plte[i].blue : 0;
            e[3] = i < num_trans ? trans[i] : 255;
        }
    }

    // Interlaced images are assembled by the decoder; samples keep their
    // depth, 16-bit ones their big-endian order.
    png_set_interlace_handling(d.png);
    // Applies the interlace setting to the info, so the row size must be asked for after it.
    png_read_update_info(d.png, d.info);
    size_t row_bytes = png_get_rowbytes(d.png, d.info);
    size_t bits = size_t(GetImageFormatBits(*format));
    // The rows libpng will write must have the size the format implies, since the buffer and the
    // later bit joining are both computed from it.
    VRN_CHECK("rgba8", bits > 0 && row_bytes == (size_t(*width) * bits + 7) / 8);
    // A file of 100 bytes may claim at most 103200 bytes of pixels; anything above is refused
    // before memory is taken.
    if (uint64_t(row_bytes) * *height > file_size * kZlibMaxRatio)
        return false;
    pixels->resize(row_bytes * *height);
    rows->resize(*height);
    // The row pointers lead into pixels, which must not be resized until reading is done.
    for (png_uint_32 y = 0; y < *height; y++)
        (*rows)[y] = pixels->data() + y * row_bytes;
    png_read_image(d.png, rows->data());
    // Reads the chunks after the pixels too, so damage there that libpng reports as an error also
    // fails the load.
    png_read_end(d.png, nullptr);
    // Replaces the buffer and leaves the row pointers stale, so it has to follow the last read.
    JoinRows(*pixels, row_bytes, size_t(*width) * bits, *height);
    return true;
}

}  // namespace

// Checks the signature, sets up libpng, lets Decode fill buffers owned here and hands them to the
// callback. They are released on return, so the callback must copy what it wants to keep.
bool vrnLoadImage(const char* path, void* cookie, VRN_ImageCallback cb)
{
    if (!path)
        return false;
    Decoder d;
    d.file = OpenRegularFile(path);
    if (!d.file)
        return false;
    struct stat st;
    if (fstat(fileno(d.file), &st) != 0)
        return false;
    uint64_t file_size = uint64_t(st.st_size);
    uint8_t sig[8];
    if (std::fread(sig, 1, sizeof sig, d.file) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0)
        return false;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!d.png)
        return false;
    d.info = png_create_info_struct(d.png);
    if (!d.info)
        return false;
    // The signature has already been consumed from the file, and libpng has to be told not to
    // expect it again.
    png_set_sig_bytes(d.png, sizeof sig);

    VRN_ImageFormat format = VRN_BADFORMAT;
    png_uint_32 width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    uint8_t pal[256 * 4];
    int palsize = 0;
    // The buffers grow by the size in the header, so running out of memory is treated like any
    // other unusable image.
    try
    {
        if (!Decode(d, file_size, &format, &width, &height, &pixels, &rows, pal, &palsize))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // A null callback still gives true for an image that decodes. Formats without a palette pass
    // null for it.
    if (cb)
        cb(cookie, format, int(width), int(height), pixels.data(), palsize, palsize > 0 ? pal : nullptr);
    return true;
}
