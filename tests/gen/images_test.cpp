// Fonts and icon, decoded with the game's PNG loader.
#include "generated.h"

#include "core/cp437.h"
#include "image/image.h"
#include "tools/gen/gen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace {

// The font sheets and the icon are decoded through vrnLoadImage, whose callback Keep stores the
// result in an Image. Font then cuts a sheet into glyphs, and the parameterised tests compare
// those by pixel, by edge and by amount of ink. Glyphs are found by position alone, sixteen to a
// row, so the sheet has to measure sixteen cells each way.
struct Image
{
    VRN_ImageFormat format = VRN_BADFORMAT;
    int width = 0, height = 0;
    std::vector<uint8_t> px;
};

void Keep(void* cookie, VRN_ImageFormat format, int width, int height, const void* data, int, const void*)
{
    Image* im = (Image*)cookie;
    im->format = format, im->width = width, im->height = height;
    // Any other format counts as zero bytes a pixel, so px stays empty while format still tells
    // what was decoded.
    int bytes = format == VRN_LUMINANCE8 ? 1 : (format == VRN_RGBA8 ? 4 : 0);
    im->px.assign((const uint8_t*)data, (const uint8_t*)data + (size_t)width * height * bytes);
}

struct Font
{
    int cell;
    Image im;
    uint8_t At(int code, int x, int y) const
    {
        // Code 219 is row 13, column 11. With 8-pixel cells its top-left pixel is at x 88, y 104
        // of a sheet 128 wide, which is index 104 * 128 + 88 = 13400.
        return im.px[(size_t)((code / 16) * cell + y) * im.width + (code % 16) * cell + x];
    }
    std::vector<uint8_t> Glyph(int code) const
    {
        std::vector<uint8_t> g;
        for (int y = 0; y < cell; y++)
            for (int x = 0; x < cell; x++)
                g.push_back(At(code, x, y));
        return g;
    }
    // One edge of a glyph: 0 left, 1 right, 2 top, 3 bottom.
    std::vector<uint8_t> Edge(int code, int side) const
    {
        std::vector<uint8_t> e;
        // Left and right edges are read downwards, top and bottom ones from left to right. All
        // have cell entries, so edges of different glyphs compare directly.
        for (int k = 0; k < cell; k++)
            e.push_back(side == 0   ? At(code, 0, k)
                        : side == 1 ? At(code, cell - 1, k)
                        : side == 2 ? At(code, k, 0)
                                    : At(code, k, cell - 1));
        return e;
    }
};

Font LoadFont(int cell)
{
    Font f{cell, {}};
    char name[64];
    snprintf(name, sizeof name, "/fonts/cp437_%02dx%02d.png", cell, cell);
    // The name has two digits for each side, so cell 8 asks for cp437_08x08.png. A fatal ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(vrnLoadImage((GeneratedDir() + name).c_str(), &f.im, Keep)) << name;
    return f;
}

}  // namespace

class FontSheet : public ::testing::TestWithParam<int>
{
};

TEST_P(FontSheet, HoldsAllGlyphsDistinctOnAGridOfSixteen)
{
    Font f = LoadFont(GetParam());
    ASSERT_EQ(f.im.format, VRN_LUMINANCE8);
    ASSERT_EQ(f.im.width, 16 * f.cell);
    ASSERT_EQ(f.im.height, 16 * f.cell);
    std::set<std::vector<uint8_t>> seen;
    // These three are blank and therefore equal, which is why the loop below leaves them out of
    // the check for repeats.
    for (int code : {0, 32, 255})
        for (uint8_t v : f.Glyph(code))
            ASSERT_EQ(v, 0) << "glyph " << code << " should be blank";
    for (int code = 1; code < 255; code++)
    {
        if (code == 32)
            continue;
        std::vector<uint8_t> g = f.Glyph(code);
        bool ink = false;
        for (uint8_t v : g)
            ink = ink || v > 0;
        EXPECT_TRUE(ink) << "glyph " << code << " is empty";
        // The set compares whole pixel vectors; insert reports false when an identical glyph is
        // already there.
        EXPECT_TRUE(seen.insert(g).second) << "glyph " << code << " repeats an earlier one";
    }
}

TEST_P(FontSheet, BlocksFillExactlyTheirPartOfTheCell)
{
    Font f = LoadFont(GetParam());
    // The halves meet at h without overlap: in a 16-pixel cell, 220 fills rows 8 to 15 and 223
    // rows 0 to 7. Exact values of 0 and 255 also rule out softened borders.
    int S = f.cell, h = S / 2;
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++)
        {
            ASSERT_EQ(f.At(219, x, y), 255);
            ASSERT_EQ(f.At(220, x, y), y >= h ? 255 : 0) << x << "," << y;
            ASSERT_EQ(f.At(223, x, y), y < h ? 255 : 0) << x << "," << y;
            ASSERT_EQ(f.At(221, x, y), x < h ? 255 : 0) << x << "," << y;
            ASSERT_EQ(f.At(222, x, y), x >= h ? 255 : 0) << x << "," << y;
        }
    // Shades grow darker in steps and repeat every two pixels, so rows of
    // them tile without seams.
    auto cover = [&](int code) {
        // Counts lit pixels, not their brightness, so a shade must differ in how many pixels it
        // sets.
        int n = 0;
        for (uint8_t v : f.Glyph(code))
            n += v > 0;
        return n;
    };
    EXPECT_LT(cover(176), cover(177));
    EXPECT_LT(cover(177), cover(178));
    for (int code : {176, 177, 178})
        for (int k = 0; k < S; k++)
        {
            // With an even cell size, S - 2 has the same phase as 0 in a two-pixel pattern: at 16,
            // column 14 must equal column 0, so the next cell carries the pattern on.
            EXPECT_EQ(f.At(code, 0, k), f.At(code, S - 2, k));
            EXPECT_EQ(f.At(code, k, 0), f.At(code, k, S - 2));
        }
}

TEST_P(FontSheet, BoxDrawingJoinsWithoutSeams)
{
    // Every edge of a box-drawing glyph is blank or meets the edge of the
    // straight single (196, 179) or double (205, 186) line exactly.
    Font f = LoadFont(GetParam());
    std::vector<uint8_t> blank(f.cell, 0);
    for (int code = 179; code <= 218; code++)
        for (int side = 0; side < 4; side++)
        {
            std::vector<uint8_t> e = f.Edge(code, side);
            // A horizontal line leaves through the left and right edges, a vertical one through
            // the top and bottom. Sides 0 and 1 are therefore measured against 196 and 205, sides
            // 2 and 3 against 179 and 186.
            bool horizontal = side < 2;
            std::vector<uint8_t> single = f.Edge(horizontal ? 196 : 179, side);
            std::vector<uint8_t> dbl = f.Edge(horizontal ? 205 : 186, side);
            EXPECT_TRUE(e == blank || e == single || e == dbl) << "glyph " << code << " side " << side;
        }
    // The crossings reach all four edges, in single and in double lines.
    for (int side = 0; side < 4; side++)
    {
        // The loop above would accept a crossing with a blank edge; here each arm has to be
        // present.
        EXPECT_EQ(f.Edge(197, side), f.Edge(side < 2 ? 196 : 179, side));
        EXPECT_EQ(f.Edge(206, side), f.Edge(side < 2 ? 205 : 186, side));
    }
    // If single and double lines had the same edge, the comparisons above could not tell them
    // apart.
    EXPECT_NE(f.Edge(196, 0), f.Edge(205, 0));
    EXPECT_EQ(f.Edge(196, 2), blank);
}

// Runs each FontSheet test once for every cell size in kFontCells.
INSTANTIATE_TEST_SUITE_P(Sizes, FontSheet, ::testing::ValuesIn(kFontCells));

TEST(FontTable, MapsControlCodesToTheirSymbols)
{
    EXPECT_EQ(Cp437ToUnicode(1), 0x263Au);
    EXPECT_EQ(Cp437ToUnicode(31), 0x25BCu);
    EXPECT_EQ(Cp437ToUnicode(127), 0x2302u);
    EXPECT_EQ(Cp437ToUnicode(65), (uint32_t)'A');
    EXPECT_EQ(Cp437ToUnicode(196), 0x2500u);
    // Zero is the answer for codes without a symbol: both ends of the byte range, and 256, which
    // lies beyond it.
    EXPECT_EQ(Cp437ToUnicode(0), 0u);
    EXPECT_EQ(Cp437ToUnicode(255), 0u);
    EXPECT_EQ(Cp437ToUnicode(256), 0u);
}

TEST(FontTable, MissingFontFileGivesNoSheet)
{
    EXPECT_TRUE(RenderFontSheet("/nonexistent/font.ttf", 16).empty());
    EXPECT_FALSE(WriteFonts(MakeTempDir(), "/nonexistent/font.ttf"));
}

TEST(Icon, IsASquareImageWithTransparentCorners)
{
    Image im;
    ASSERT_TRUE(vrnLoadImage((GeneratedDir() + "/icons/app.png").c_str(), &im, Keep));
    ASSERT_EQ(im.format, VRN_RGBA8);
    ASSERT_EQ(im.width, 32);
    ASSERT_EQ(im.height, 32);
    EXPECT_EQ(im.px[3], 0);                                 // top-left corner
    // Alpha is the fourth byte of a pixel: (16 * 32 + 16) * 4 + 3 = 2115, within the 4096 bytes
    // that the size checks above guarantee.
    EXPECT_EQ(im.px[((size_t)16 * 32 + 16) * 4 + 3], 255);  // the middle
}
