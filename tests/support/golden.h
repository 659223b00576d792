#pragma once
// Whole pictures of cells compared with fixture files: any change to a
// picture fails, the test prints the new one, and once it is checked
// VORNIC_UPDATE_GOLDEN=1 renews the fixture.
#include <string>

#include "render/render.h"

// The picture (top row first, each glyph as the character it draws) and
// then every cell as glyph, foreground, background and spare byte in hex.
std::string DescribeCells(const AnsiCell* cells, int width, int height);

// Compares got with the fixture at path (below the source tree), or with
// VORNIC_UPDATE_GOLDEN=1 writes it there.
void ExpectGolden(const std::string& path, const std::string& got);
