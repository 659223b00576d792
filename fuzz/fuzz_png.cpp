// PNG decoding, with every converter run over what the decoder delivers.
#include "image/image.h"
#include "memfile.h"

#include <vector>

// Runs four converters over the same decoded pixels and drops their output, so what is exercised
// is their reading and writing, not the colours they produce.
static void Convert(void*, VRN_ImageFormat format, int width, int height, const void* pixels, int palsize,
                    const void* palette)
{
    // Widened before multiplying: 50000 by 50000 is 2500000000, more than a 32-bit int holds.
    size_t n = (size_t)width * (size_t)height;
    std::vector<uint32_t> u32(n);
    std::vector<unsigned long> ul(n);
    const uint8_t xyz[3] = {255, 255, 255};
    Convert_UL_AARRGGBB(ul.data(), format, width, height, pixels, palsize, palette);
    Convert_UI32_AARRGGBB(u32.data(), format, width, height, pixels, palsize, palette);
    // Overwrites the previous result in u32, which needs one element per pixel for each layout.
    Convert_UI32_AABBGGRR(u32.data(), format, width, height, pixels, palsize, palette);
    ConvertLuminance_UI32_LLZZYYXX(u32.data(), xyz, format, width, height, pixels, palsize, palette);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    vrnLoadImage(file.path(), nullptr, Convert);
    return 0;
}
