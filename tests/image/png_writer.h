#pragma once
// Test PNG files: well-formed ones through libpng, malformed ones chunk by
// chunk.
#include <cstdint>
#include <string>
#include <vector>

struct PngImage
{
    int width = 1;
    int height = 1;
    int colour_type = 6;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int depth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette;  // R, G, B per entry
    std::vector<uint8_t> trns;     // alpha per palette entry
    // Pixel values, one per sample, row by row from the top (16-bit samples
    // as values up to 65535, sub-byte ones as their level or index).
    std::vector<unsigned> samples;
};

int SamplesPerPixel(int colour_type);

// Writes the file through libpng; false when libpng refuses.
bool WritePng(const std::string& path, const PngImage& image);

// Raw chunk-level writing for files libpng would not produce.
void AddChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data);
std::vector<uint8_t> PngSignature();
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, int depth, int colour_type);
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data);
