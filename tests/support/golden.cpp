// Pictures of cells as text, and their fixtures.
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/cp437.h"

namespace {
// Turns a picture of cells into text, first as readable glyphs and then as hex, and compares it
// with a stored fixture or rewrites that fixture. Glyph writes code points as UTF-8 of one to
// three bytes, with a space for code point zero; U+2588, for example, becomes E2 96 88.
std::string Glyph(uint8_t g)
{
    const uint32_t cp = Cp437ToUnicode(g);
    if (cp == 0)
        return " ";
    char u[4];
    if (cp < 0x80)
        return std::string(1, (char)cp);
    if (cp < 0x800)
    {
        u[0] = (char)(0xC0 | cp >> 6);
        u[1] = (char)(0x80 | (cp & 0x3F));
        return std::string(u, 2);
    }
    u[0] = (char)(0xE0 | cp >> 12);
    u[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    u[2] = (char)(0x80 | (cp & 0x3F));
    return std::string(u, 3);
}
}  // namespace

std::string DescribeCells(const AnsiCell* cells, int width, int height)
{
    std::ostringstream s;
    s << "picture:\n";
    // Row 0 is the bottom of the picture, so rows are written from the last down.
    for (int y = height - 1; y >= 0; y--)
    {
        for (int x = 0; x < width; x++)
            s << Glyph(cells[y * width + x].gl);
        s << "\n";
    }
    s << "cells (glyph fg bg spare):\n";
    for (int y = height - 1; y >= 0; y--)
    {
        for (int x = 0; x < width; x++)
        {
            const AnsiCell& c = cells[y * width + x];
            char cell[16];
            // At most a space, eight hex digits and the closing zero: 10 of the 16 bytes.
            std::snprintf(cell, sizeof(cell), "%s%02x%02x%02x%02x", x ? " " : "", c.gl, c.fg, c.bg, c.spare);
            s << cell;
        }
        s << "\n";
    }
    return s.str();
}

void ExpectGolden(const std::string& path, const std::string& got)
{
    const std::string full = std::string(VORNIC_SOURCE_DIR) + "/" + path;
    const char* update = std::getenv("VORNIC_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites, and such a run returns without comparing anything.
    if (update && std::string(update) == "1")
    {
        std::ofstream(full, std::ios::binary) << got;
        std::printf("rewrote %s\n", full.c_str());
        return;
    }
    std::ifstream in(full, std::ios::binary);
    // Stops this function only; the calling test goes on.
    ASSERT_TRUE(in.good()) << "no fixture " << full << "; the picture is:\n"
                           << got << "write it with VORNIC_UPDATE_GOLDEN=1 after checking it";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << "the picture changed; if it is right, renew " << full
                               << " with VORNIC_UPDATE_GOLDEN=1";
}
