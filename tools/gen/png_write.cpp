// Writing grey or RGBA PNG files.
#include "tools/gen/gen.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

namespace {

// False when libpng fails (errno then says why a write did).
bool EncodePng(FILE* f, int width, int height, int channels, const uint8_t* pixels)
{
    // With no error handlers given, libpng uses its own, which print the message and jump back to
    // the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since info stays null when png is null.
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        errno = ENOMEM;
        return false;
    }
    // Any libpng error from here on lands in this branch. Neither pointer changes after setjmp, so
    // both still hold good values after the jump.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    // No time or text chunks: the same pixels give the same file.
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding. The cast comes first so that large pictures do not overflow
    // int: 30000 x 30000 x 4 is 3.6 billion.
    for (int y = 0; y < height; y++)
        png_write_row(png, pixels + (size_t)y * width * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels, std::string* err)
{
    // EncodePng takes every count but 1 as RGBA, so other counts must stop here.
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 4) || !pixels)
    {
        if (err)
            *err = "cannot write " + path + ": no picture to write";
        return false;
    }
    return WriteAtomically(
        path, [&](FILE* f) { return EncodePng(f, width, height, channels, pixels); }, err);
}
