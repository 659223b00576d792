// The picture of cells made here, drawn with a font image written here,
// against the window's rule worked out in exact integers.
#include <gtest/gtest.h>

#include "tests/shot/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/shot/shot.h"

namespace {

// An irregular colour pattern, so a flip, a shift or a wrong glyph shows.
void PatternRgb(int x, int y, uint8_t rgb[3])
{
    rgb[0] = (uint8_t)((x * 37 + y * 11) % 256);
    rgb[1] = (uint8_t)((x * y * 7 + 3 * y + 5) % 256);
    rgb[2] = (uint8_t)(((x ^ y) * 29) % 256);
}

int Luminance(const uint8_t rgb[3])
{
    return (2 * rgb[0] + 3 * rgb[1] + rgb[2] + 3) / 6;
}

enum class Kind
{
    rgb,
    rgba,  // the image's own alpha must not count
    grey,
    palette
};

// Writes a font image of the kind; returns the coverage the window reads
// for each pixel, rows from the top.
std::vector<int> WriteFont(const std::string& path, Kind kind, int w, int h)
{
    std::vector<uint8_t> rows, palette;
    std::vector<int> coverage((size_t)w * h);
    if (kind == Kind::palette)
        for (int i = 0; i < 200; i++)
        {
            uint8_t rgb[3];
            PatternRgb(i, 3 * i + 1, rgb);
            palette.insert(palette.end(), rgb, rgb + 3);
        }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            uint8_t rgb[3];
            PatternRgb(x, y, rgb);
            int& c = coverage[(size_t)y * w + x];
            switch (kind)
            {
            case Kind::rgb:
                rows.insert(rows.end(), rgb, rgb + 3);
                c = Luminance(rgb);
                break;
            case Kind::rgba:
                rows.insert(rows.end(), rgb, rgb + 3);
                rows.push_back((uint8_t)(x * 5 + y));
                c = Luminance(rgb);
                break;
            case Kind::grey:
                rows.push_back(rgb[0]);
                c = rgb[0];
                break;
            case Kind::palette: {
                const int i = (x + 7 * y) % 200;
                rows.push_back((uint8_t)i);
                c = Luminance(&palette[(size_t)i * 3]);
                break;
            }
            }
        }
    const int type = kind == Kind::rgb    ? PNG_COLOR_TYPE_RGB
                     : kind == Kind::rgba ? PNG_COLOR_TYPE_RGB_ALPHA
                     : kind == Kind::grey ? PNG_COLOR_TYPE_GRAY
                                          : PNG_COLOR_TYPE_PALETTE;
    WriteTestPng(path, w, h, type, 8, rows, palette);
    return coverage;
}

// The palette level of index v in one channel: black below the cube,
// white above it.
int Level(int v, int channel)
{
    if (v < 16)
        return 0;
    if (v > 231)
        return 5;
    const int q = v - 16;
    return channel == 0 ? q / 36 : (channel == 1 ? q / 6 % 6 : q % 6);
}

// The expected picture: the viewport centred (origin from the bottom left,
// halves truncated), each pixel at its centre sampling the glyph's texel.
std::vector<uint8_t> Expected(const std::vector<AnsiCell>& cells, int columns, int rows,
                              const std::vector<int>& coverage, int fw, int fh, int width, int height)
{
    const int cw = fw / 16, ch = fh / 16;
    const int ox = (width - cw * columns) / 2, oy = (height - ch * rows) / 2;
    std::vector<uint8_t> px((size_t)width * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            uint8_t* p = &px[((size_t)y * width + x) * 4];
            p[0] = p[1] = p[2] = 0;
            p[3] = 255;
            const int rx = x - ox, ry = (height - 1 - y) - oy;
            if (rx < 0 || ry < 0 || rx >= cw * columns || ry >= ch * rows)
                continue;
            const AnsiCell& c = cells[(size_t)(ry / ch) * columns + rx / cw];
            const int i = rx % cw, j = ry % ch;  // j counted from the cell's bottom
            // Texel under ((g mod 16) + (i + 1/2) / cw) / 16 across and
            // ((g div 16) + 1 - (j + 1/2) / ch) / 16 down from the top.
            const int tx = (int)((long)((c.gl & 15) * 2 * cw + 2 * i + 1) * fw / (32L * cw));
            const int ty = (int)((long)((c.gl >> 4) * 2 * ch + 2 * ch - 2 * j - 1) * fh / (32L * ch));
            const int a = coverage[(size_t)ty * fw + tx];
            for (int k = 0; k < 3; k++)
            {
                // (51 bg (255 - a) + 51 fg a) / 255, to the nearest byte.
                const int n = Level(c.bg, k) * (255 - a) + Level(c.fg, k) * a;
                p[k] = (uint8_t)((n + 2) / 5);
            }
        }
    return px;
}

// A few cells of chosen glyphs and colours: the palette's edges (below
// the cube, its corners, above it) and glyphs from every part of the sheet.
std::vector<AnsiCell> Scene(int columns, int rows)
{
    const uint8_t glyphs[] = {0, 1, 15, 16, 65, 127, 128, 176, 219, 254, 255, 17, 223, 35, 200};
    const uint8_t colours[] = {0, 15, 16, 17, 52, 196, 231, 232, 255, 100, 21, 226, 59};
    std::vector<AnsiCell> cells((size_t)columns * rows);
    for (size_t k = 0; k < cells.size(); k++)
        cells[k] =
            AnsiCell{colours[k % sizeof colours], colours[(k * 5 + 3) % sizeof colours], glyphs[k % sizeof glyphs], 0};
    return cells;
}

struct Case
{
    const char* name;
    Kind kind;
    int font_w, font_h;  // pixels of the font image
    int columns, rows;
    int extra_w, extra_h;  // window pixels beyond the grid
};

const Case kCases[] = {
    {"rgb font, grid alone", Kind::rgb, 48, 64, 4, 3, 0, 0},
    {"rgba font, alpha ignored", Kind::rgba, 80, 32, 5, 3, 0, 0},
    {"grey font in a window with odd margins", Kind::grey, 64, 48, 3, 4, 5, 3},
    {"palette font", Kind::palette, 96, 96, 4, 4, 2, 7},
    // Glyphs span a fraction of a texel more than their cells.
    {"font not a multiple of 16", Kind::rgb, 53, 70, 4, 3, 1, 1},
};

}  // namespace

TEST(DrawGridPicture, EqualsTheWindowRuleForEveryFontKindAndMargin)
{
    TempDir dir;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string("font") + c.name[0] + ".png");
        const std::vector<int> coverage = WriteFont(path, c.kind, c.font_w, c.font_h);
        FontSheet font;
        std::string err;
        ASSERT_TRUE(LoadFontSheet(path, &font, &err)) << err;
        ASSERT_EQ(font.width, c.font_w);
        ASSERT_EQ(font.height, c.font_h);

        const std::vector<AnsiCell> cells = Scene(c.columns, c.rows);
        const int width = font.CellWidth() * c.columns + c.extra_w;
        const int height = font.CellHeight() * c.rows + c.extra_h;
        const Picture pic = DrawGridPicture(cells.data(), c.columns, c.rows, font, width, height);
        ASSERT_EQ(pic.width, width);
        ASSERT_EQ(pic.height, height);
        const std::vector<uint8_t> want =
            Expected(cells, c.columns, c.rows, coverage, c.font_w, c.font_h, width, height);
        ASSERT_EQ(pic.rgba.size(), want.size());
        for (size_t i = 0; i < want.size(); i++)
            if (pic.rgba[i] != want[i])
            {
                const size_t p = i / 4;
                FAIL() << "pixel (" << p % width << ", " << p / width << ") channel " << i % 4 << ": got "
                       << (int)pic.rgba[i] << ", want " << (int)want[i];
            }
    }
}

TEST(DrawGridPicture, RowZeroIsTheBottomOfThePictureAndPaletteEdgesAreBlackAndWhite)
{
    // A solid glyph (full coverage) shows the foreground alone.
    TempDir dir;
    const std::string path = dir.File("solid.png");
    WriteTestPng(path, 32, 32, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(32 * 32, 255));
    FontSheet font;
    std::string err;
    ASSERT_TRUE(LoadFontSheet(path, &font, &err)) << err;
    // Column 0 bottom to top: below the cube, a cube colour, above the cube.
    const AnsiCell cells[3] = {{15, 0, 1, 0}, {16 + 36 * 5 + 6 * 2 + 1, 0, 2, 0}, {240, 0, 3, 0}};
    const Picture pic = DrawGridPicture(cells, 1, 3, font, 2, 6);
    auto at = [&](int x, int y) {
        const uint8_t* p = &pic.rgba[((size_t)y * pic.width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1, 5), (std::vector<int>{0, 0, 0, 255}));        // bottom: index 15
    EXPECT_EQ(at(0, 2), (std::vector<int>{255, 102, 51, 255}));   // middle: the cube
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 255, 255}));  // top: index 240
}

TEST(DrawGridPicture, TheTerminalLookHasTheTerminalPaletteAndGlyphsOfHalfTheWidth)
{
    // Glyph cells of 5 x 2 pixels; a column pattern that tells the pairs apart.
    FontSheet font;
    font.width = 80;
    font.height = 32;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 80; x++)
            font.alpha.push_back((uint8_t)((x % 5) * 60 + (x / 5) + y));
    const FontSheet narrow = NarrowFont(font);
    ASSERT_EQ(narrow.width, 32);
    ASSERT_EQ(narrow.height, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
        {
            // Columns 2i and 2i + 1 of the glyph; its fifth column drops out.
            const int src = (x / 2) * 5 + 2 * (x % 2);
            const int a = font.alpha[(size_t)y * 80 + src], b = font.alpha[(size_t)y * 80 + src + 1];
            ASSERT_EQ(narrow.alpha[(size_t)y * 32 + x], (a + b + 1) / 2) << x << ", " << y;
        }

    // Full coverage: the foreground alone, black outside the cube.
    FontSheet solid;
    solid.width = solid.height = 16;
    solid.alpha.assign(256, 255);
    const AnsiCell cells[3] = {{15, 0, 1, 0}, {16 + 36 * 5 + 6 * 2 + 1, 0, 2, 0}, {240, 196, 3, 0}};
    const Picture pic = DrawGridPicture(cells, 3, 1, solid, 3, 1, TerminalPalette());
    EXPECT_EQ(std::vector<uint8_t>(pic.rgba.begin(), pic.rgba.end()),
              (std::vector<uint8_t>{0, 0, 0, 255, 255, 102, 51, 255, 0, 0, 0, 255}));
}

TEST(LoadFontSheet, RefusesWhatTheWindowCannotUse)
{
    TempDir dir;
    WriteFile(dir.File("text.png"), "not a picture");
    WriteTestPng(dir.File("small.png"), 15, 32, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(15 * 32, 255));
    // 16-bit grey has no luminance conversion in the window's registry.
    WriteTestPng(dir.File("grey16.png"), 32, 32, PNG_COLOR_TYPE_GRAY, 16, std::vector<uint8_t>(32 * 32 * 2, 255));
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.png", "cannot read"},
        {"text.png", "cannot read"},
        {"small.png", "smaller than 16 x 16"},
        {"grey16.png", "pixel format"},
    };
    for (const auto& c : cases)
    {
        FontSheet font;
        std::string err;
        EXPECT_FALSE(LoadFontSheet(dir.Path() + "/" + c.file, &font, &err)) << c.file;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.file << ": " << err;
        EXPECT_NE(err.find(c.file), std::string::npos) << err;
    }
}
