// The window's font choice over a directory of font images.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/shot/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

namespace fs = std::filesystem;

namespace {

void WriteBlankFont(const std::string& path, int w, int h, int bit_depth = 8)
{
    WriteTestPng(path, w, h, PNG_COLOR_TYPE_GRAY, bit_depth, std::vector<uint8_t>((size_t)w * h * (bit_depth / 8), 0));
}

}  // namespace

TEST(ChooseFontFile, PicksLikeTheWindowAndSkipsWhatItWouldNotLoad)
{
    TempDir dir;
    const std::string fonts = dir.Path() + "/fonts";
    fs::create_directories(fonts);
    // Written larger first: the choice must not depend on listing order.
    WriteBlankFont(fonts + "/big.png", 256, 256);
    WriteBlankFont(fonts + "/small.png", 128, 128);
    // The best fit for a large window, but a format the window skips.
    WriteBlankFont(fonts + "/grey16.png", 512, 512, 16);
    WriteFile(fonts + "/notes.txt", "not a font");
    ASSERT_EQ(mkdir((fonts + "/sub.png").c_str(), 0755), 0);

    const struct
    {
        int w, h;
        const char* want;
    } cases[] = {
        {1280, 720, "small.png"},  // 14400 and 3600 cells: a tie keeps the smaller
        {800, 600, "small.png"},   // 7500 cells against 1875
        {2560, 1440, "big.png"},   // 57600 against 14400
        {1, 1, "small.png"},       // both far off: the first stays
    };
    const int loaded = fonts_loaded;
    for (const auto& c : cases)
        EXPECT_EQ(ChooseFontFile(fonts, c.w, c.h), fonts + "/" + c.want) << c.w << " x " << c.h;
    EXPECT_EQ(fonts_loaded, loaded) << "the font registry is left as it was";

    EXPECT_EQ(ChooseFontFile(dir.Path() + "/none", 800, 600), "");
    EXPECT_EQ(ChooseFontFile(dir.Path(), 800, 600), "") << "no font images at the top level";
}
