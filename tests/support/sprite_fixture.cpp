// Writing the small player sprite sheet for tests that run the game.
#include "tests/support/sprite_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace {
void Put32(std::vector<uint8_t>& out, int32_t v)
{
    // Lowest byte first: 3 becomes 03 00 00 00 and -1 FF FF FF FF. The cast makes the shift work
    // on the bit pattern.
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)((uint32_t)v >> (8 * i)));
}

void PutLayer(std::vector<uint8_t>& out, int w, int h, int32_t glyph, const uint8_t fg[3], const uint8_t bg[3])
{
    // All cells are alike, so the column order of the format needs no care here.
    for (int i = 0; i < w * h; i++)
    {
        Put32(out, glyph);
        out.insert(out.end(), fg, fg + 3);
        out.insert(out.end(), bg, bg + 3);
    }
}
}  // namespace

void WritePlayerSprite(const std::string& path, int fw, int fh)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The default 1 x 2 frames give 18 x 16 = 288 cells, 2880 bytes a layer.
    const int w = 18 * fw, h = 8 * fh;
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, red[3] = {255, 0, 0};
    std::vector<uint8_t> raw;
    Put32(raw, -1);
    Put32(raw, 3);
    Put32(raw, w);
    Put32(raw, h);
    PutLayer(raw, w, h, ' ', black, black);
    Put32(raw, w);
    Put32(raw, h);
    PutLayer(raw, w, h, '5', black, black);
    Put32(raw, w);
    Put32(raw, h);
    PutLayer(raw, w, h, '@', white, red);

    gzFile f = gzopen(path.c_str(), "wb9");
    ASSERT_NE(f, nullptr) << "cannot write " << path;
    EXPECT_EQ(gzwrite(f, raw.data(), (unsigned)raw.size()), (int)raw.size());
    // gzclose writes out what is still buffered, so a full disk may show only here.
    EXPECT_EQ(gzclose(f), Z_OK);
}
