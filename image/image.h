#pragma once
// PNG images delivered in their own pixel format, and converters from every
// such format to packed 32-bit pixels.
#include <cstdint>

enum VRN_ImageFormat
{
    VRN_BADFORMAT = 0,
    VRN_RGB8 = 1,
    VRN_RGB16 = 2,
    VRN_RGBA8 = 3,
    VRN_RGBA16 = 4,
    VRN_LUMINANCE1 = 5,
    VRN_LUMINANCE2 = 6,
    VRN_LUMINANCE4 = 7,
    VRN_LUMINANCE8 = 8,
    VRN_LUMINANCE16 = 9,
    VRN_LUMINANCE_ALPHA8 = 10,
    VRN_LUMINANCE_ALPHA16 = 11,
    VRN_PALETTE1 = 12,
    VRN_PALETTE2 = 13,
    VRN_PALETTE4 = 14,
    VRN_PALETTE8 = 15,
    VRN_PALETTE1_A = 16,
    VRN_PALETTE2_A = 17,
    VRN_PALETTE4_A = 18,
    VRN_PALETTE8_A = 19,
};

// Receives a decoded image: rows from the top, pixels left to right, samples
// big-endian; formats of fewer than 8 bits per pixel as one continuous bit
// stream, most significant bit first, without row padding. The palette is
// palsize entries of R, G, B, A bytes (indexed formats only). Pixels and
// palette are valid only during the call.
using VRN_ImageCallback = void (*)(void* cookie, VRN_ImageFormat format, int width, int height, const void* data,
                                   int palsize, const void* palette);

// Decodes the PNG file at path and calls cb once with the image; false (and no
// call) when the file is missing, damaged, unsupported or too large.
bool vrnLoadImage(const char* path, void* cookie, VRN_ImageCallback cb);

// Bits per pixel of a format, 0 for VRN_BADFORMAT or an unknown value.
int GetImageFormatBits(VRN_ImageFormat format);

// Each writes width * height values, row by row from the top, into dst.
void Convert_UL_AARRGGBB(unsigned long* dst, VRN_ImageFormat format, int width, int height, const void* data,
                         int palsize, const void* palette);
void Convert_UI32_AARRGGBB(uint32_t* dst, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                           const void* palette);
void Convert_UI32_AABBGGRR(uint32_t* dst, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                           const void* palette);

// Luminance in the top byte over the fixed bytes xyz[0..2] (X lowest; null
// for zeros). Supports RGB8/16, RGBA8/16, LUMINANCE8, LUMINANCE_ALPHA8 and
// PALETTE8 (with or without alpha); other formats leave dst untouched.
void ConvertLuminance_UI32_LLZZYYXX(uint32_t* dst, const uint8_t* xyz, VRN_ImageFormat format, int width, int height,
                                    const void* data, int palsize, const void* palette);
