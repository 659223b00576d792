#pragma once
// Small files and processes the snapshot tests make for themselves.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/render.h"
#include "tests/support/run_program.h"

// Writes a PNG of the given colour type and bit depth; rows holds the
// packed rows from the top. palette (R, G, B triples) for palette images.
void WriteTestPng(const std::string& path, int width, int height, int color_type, int bit_depth,
                  const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette = {});

// A decoded 8-bit RGBA PNG (empty when it is not one).
struct RgbaImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
RgbaImage ReadRgbaPng(const std::string& path);

// What Print writes for the cells, captured from a child process whose
// standard output is a file.
std::string PrintedFrame(const AnsiCell* cells, int columns, int rows);

// The demo content, generated once for the test program by vornic-gen.
const std::string& GeneratedContent();
