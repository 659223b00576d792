// The font registry: registering fonts as textures, keeping them sorted,
// and choosing the font that fits a window.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include <epoxy/gl.h>

#include "tests/support/temp_dir.h"
#include "tests/view/gl_window.h"
#include "view/term_view.h"

namespace {
// Registers a grey font image of width x height pixels.
void LoadGrey(int width, int height, uint8_t level = 255)
{
    // One byte per pixel; the width is widened first so that the product is computed as size_t.
    std::vector<uint8_t> px((size_t)width * height, level);
    MyFont::Load(nullptr, VRN_LUMINANCE8, width, height, px.data(), 0, nullptr);
}

// GetGLFont returns a texture name, so expected sizes are translated into names here. The first
// match wins, which is why tests that use this register each size once.
int TexOf(int width, int height)
{
    for (int i = 0; i < fonts_loaded; i++)
        if (font[i].width == width && font[i].height == height)
            return (int)font[i].tex;
    return -1;
}

void WritePng(const std::string& path, int width, int height, int bit_depth, int colour_type)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Two bytes per channel cover depths up to 16 bits. At lower depths libpng reads just the
    // front of the row: 16 of the 256 bytes for a 1-bit grey image 128 wide.
    std::vector<uint8_t> row((size_t)width * channels * 2, 0x5A);
    for (int y = 0; y < height; y++)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

class FontRegistry : public ::testing::Test
{
protected:
    // The registry is global and outlives each test, so its count is reset on both sides. The
    // window member exists before SetUp runs, which gives font loading a current GL context.
    void SetUp() override
    {
        ASSERT_NE(window.get(), nullptr);
        fonts_loaded = 0;
    }
    void TearDown() override { fonts_loaded = 0; }
    GLWindow window;
};
}  // namespace

TEST_F(FontRegistry, ChoosesTheFontNearestNineThousandCellsSmallerOnTies)
{
    LoadGrey(256, 256);
    LoadGrey(128, 128);  // the larger one registered first
    ASSERT_EQ(fonts_loaded, 2);
    // Registration keeps the array in ascending order, whatever the order of loading.
    EXPECT_EQ(font[0].width, 128);
    EXPECT_EQ(font[1].width, 256);
    EXPECT_EQ(GetFontArr(), font);

    // A font image holds 16 x 16 glyphs, so the 128 font has cells 8 pixels wide. At 1280 x 720
    // that makes 160 * 90 = 14400 cells against 80 * 45 = 3600 for the 256 font, both 5400 away
    // from 9000.
    const struct
    {
        int window[2];
        int chosen;  // font size in pixels
    } cases[] = {
        {{1280, 720}, 128},   // 14400 and 3600 cells: equal errors, the smaller stays
        {{800, 600}, 128},    // 7500 cells against 1875
        {{2560, 1440}, 256},  // 57600 against 14400
        {{320, 200}, 128},   {{0, 0}, 128},
    };
    for (const auto& c : cases)
    {
        int wh[2] = {-1, -1};
        EXPECT_EQ(GetGLFont(wh, c.window), TexOf(c.chosen, c.chosen)) << c.window[0] << " x " << c.window[1];
        EXPECT_EQ(wh[0], c.chosen);
        EXPECT_EQ(wh[1], c.chosen);
        // The size output is optional; the choice must not depend on it.
        EXPECT_EQ(GetGLFont(nullptr, c.window), TexOf(c.chosen, c.chosen));
    }
}

TEST_F(FontRegistry, FontsOfNoCellWidthAreChosenOnlyAlone)
{
    // 8 / 16 is 0 in whole numbers, so no cell count can be computed for this font. It is returned
    // while it is alone, and gives way once a usable font is registered.
    LoadGrey(8, 128);
    const int wnd[2] = {1280, 720};
    int wh[2] = {};
    EXPECT_EQ(GetGLFont(wh, wnd), TexOf(8, 128));
    EXPECT_EQ(wh[0], 8);
    LoadGrey(512, 512);
    EXPECT_EQ(GetGLFont(wh, wnd), TexOf(512, 512));
}

TEST_F(FontRegistry, NoFontGivesZeroAndWritesNothing)
{
    const int wnd[2] = {800, 600};
    int wh[2] = {-7, -7};
    EXPECT_EQ(GetGLFont(wh, wnd), 0);
    EXPECT_EQ(wh[0], -7);
    EXPECT_EQ(wh[1], -7);
}

TEST_F(FontRegistry, NullWindowSizeStopsTheProgram)
{
    // The call runs in a child process, and the pattern is matched against what the child writes
    // to stderr.
    EXPECT_DEATH(GetGLFont(nullptr, nullptr), "vornic_xterm.*GetGLFont.*wnd_wh");
}

TEST_F(FontRegistry, TexturesHoldTheLuminanceAsAlphaOverWhite)
{
    // Four pixels: red, green, blue, white.
    const uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    MyFont::Load(nullptr, VRN_RGB8, 4, 1, px, 0, nullptr);
    ASSERT_EQ(fonts_loaded, 1);
    uint8_t texels[16] = {};
    glGetTextureImage(font[0].tex, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(texels), texels);
    // Alpha matches (2r + 3g + b) / 6 with halves rounded up: red 510 / 6 = 85, green 765 / 6 =
    // 127.5 gives 128, blue 42.5 gives 43.
    const uint8_t want[16] = {255, 255, 255, 85, 255, 255, 255, 128, 255, 255, 255, 43, 255, 255, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 16), std::vector<uint8_t>(want, want + 16));
    GLint filter = 0, wrap = 0;
    glGetTextureParameteriv(font[0].tex, GL_TEXTURE_MAG_FILTER, &filter);
    glGetTextureParameteriv(font[0].tex, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

TEST_F(FontRegistry, AtMost256FontsAndUnconvertibleFormatsAreSkipped)
{
    // Widths rotate through 16, 32 and 48, so fonts arrive out of order, and the 257th finds the
    // registry full.
    for (int i = 0; i < 257; i++)
        LoadGrey(16 + 16 * (i % 3), 16);
    EXPECT_EQ(fonts_loaded, 256);
    for (int i = 1; i < fonts_loaded; i++)
        EXPECT_LE(font[i - 1].width * font[i - 1].height, font[i].width * font[i].height);

    // Emptied first, so that the zero below comes from the format and not from a full registry.
    fonts_loaded = 0;
    const uint8_t bits[32] = {};
    MyFont::Load(nullptr, VRN_LUMINANCE1, 16, 16, bits, 0, nullptr);
    EXPECT_EQ(fonts_loaded, 0);
}

TEST_F(FontRegistry, ScanTriesEveryRegularFile)
{
    TempDir dir;
    WritePng(dir.File("fonts/a.png"), 128, 128, 8, PNG_COLOR_TYPE_GRAY);
    WritePng(dir.File("fonts/b.png"), 64, 64, 8, PNG_COLOR_TYPE_RGB);
    WritePng(dir.File("fonts/one_bit.png"), 128, 128, 1, PNG_COLOR_TYPE_GRAY);  // not convertible
    WriteFile(dir.File("fonts/readme.txt"), "not an image");
    WritePng(dir.File("fonts/sub/c.png"), 256, 256, 8, PNG_COLOR_TYPE_GRAY);  // inside a directory: not listed
    std::string path = dir.Path() + "/fonts";
    // The path is passed twice: once as the directory to list, and once as the cookie handed to
    // Scan.
    EXPECT_GT(vrnListDir(path.c_str(), MyFont::Scan, (void*)path.c_str()), 0);
    // Of the files written, just a.png and b.png qualify; sorting makes their order independent of
    // the directory listing.
    ASSERT_EQ(fonts_loaded, 2);
    EXPECT_EQ(font[0].width, 64);
    EXPECT_EQ(font[1].width, 128);
}
