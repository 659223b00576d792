// Writing test PNG files: through libpng, or chunk by chunk.
#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

// Builds PNG test data in two ways. WritePng packs the sample values of a PngImage into rows and
// has libpng encode them to a file, while the raw helpers append bytes to a vector that the caller
// puts together. On the raw way nothing is checked: the caller starts with PngSignature and then
// adds each chunk with AddChunk, taking the header's data from IhdrData and compressed data from
// Zlib. SamplesPerPixel gives PackRows the row layout, and a colour type it doesn't list, such as
// 0 or 3, counts as one sample.
int SamplesPerPixel(int colour_type)
{
    switch (colour_type)
    {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    }
    return 1;
}

namespace {

// Packs sample values into PNG rows (each row padded to whole bytes).
std::vector<std::vector<uint8_t>> PackRows(const PngImage& s)
{
    int spp = SamplesPerPixel(s.colour_type);
    // Rounded up to whole bytes below: 5 pixels of one 2-bit sample are 10 bits, so the row takes
    // 2 bytes.
    size_t row_bits = size_t(s.width) * size_t(spp) * size_t(s.depth);
    std::vector<std::vector<uint8_t>> rows(size_t(s.height), std::vector<uint8_t>((row_bits + 7) / 8, 0));
    size_t per_row = size_t(s.width) * size_t(spp);
    for (int y = 0; y < s.height; y++)
        for (size_t i = 0; i < per_row; i++)
        {
            // at() throws when the image has fewer samples than width, height and colour type call
            // for.
            unsigned v = s.samples.at(size_t(y) * per_row + i);
            std::vector<uint8_t>& row = rows[size_t(y)];
            if (s.depth == 16)
            {
                // PNG stores 16-bit samples high byte first: 0x1234 becomes 0x12, 0x34.
                row[2 * i] = uint8_t(v >> 8);
                row[2 * i + 1] = uint8_t(v);
            }
            else if (s.depth == 8)
                row[i] = uint8_t(v);
            else
            {
                size_t bit = i * size_t(s.depth);
                // The leftmost sample takes the highest bits. At depth 2, sample 1 starts at bit 2
                // and is shifted by 8 - 2 - 2 = 4, so the value 3 adds 0x30. The OR relies on rows
                // that start zeroed and on values that fit the depth.
                row[bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
            }
        }
    return rows;
}

// Objects with destructors stay with the caller: a libpng error jumps out.
bool WriteWithLibpng(FILE* f, const PngImage& s, std::vector<png_bytep>& pointers, std::vector<png_color>& plte)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's default error handler jumps back here, and setjmp then returns nonzero.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colour_type,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
    {
        // Takes whole triples only: 7 palette bytes give 2 entries and the last byte is dropped.
        for (size_t i = 0; i + 2 < s.palette.size(); i += 3)
            plte.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
    }
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
    // Writes the chunks that come before the pixel data, so palette and transparency have to be
    // set by now.
    png_write_info(png, info);
    if (s.interlaced)
        png_set_interlace_handling(png);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const PngImage& image)
{
    // Packed before the file is opened, so a throw for missing samples leaves no open file behind.
    std::vector<std::vector<uint8_t>> rows = PackRows(image);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<png_bytep> pointers;
    // The pointers lead into rows, which must stay unchanged until libpng has written the image.
    for (auto& r : rows)
        pointers.push_back(r.data());
    std::vector<png_color> plte;
    bool ok = WriteWithLibpng(f, image, pointers, plte);
    std::fclose(f);
    return ok;
}

void AddChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; i--)
            png.push_back(uint8_t(v >> (8 * i)));
    };
    // The length counts the data alone, without type or checksum.
    put32(uint32_t(data.size()));
    size_t start = png.size();
    // Copies exactly four characters, so type must have at least that many.
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the start taken after the length
    // was put.
    put32(uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

std::vector<uint8_t> PngSignature()
{
    return {137, 80, 78, 71, 13, 10, 26, 10};
}

std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, int depth, int colour_type)
{
    std::vector<uint8_t> d;
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; i--)
            d.push_back(uint8_t(v >> (8 * i)));
    d.push_back(uint8_t(depth));
    d.push_back(uint8_t(colour_type));
    // Compression method, filter method and interlace method, all 0, which completes the 13 bytes
    // of an IHDR.
    d.push_back(0);
    d.push_back(0);
    d.push_back(0);
    return d;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data)
{
    // The upper bound for incompressible input; compress then sets n to the size really used, and
    // out is cut to it.
    uLongf n = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(n);
    if (compress(out.data(), &n, data.data(), uLong(data.size())) != Z_OK)
        throw std::runtime_error("compress");
    out.resize(n);
    return out;
}
