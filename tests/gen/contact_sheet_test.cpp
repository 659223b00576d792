// The contact sheets of the README's pictures: each picture shrunk into its
// tile, its label in white on a dark band across its foot.
#include "generated.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/gen/gen.h"

namespace {
constexpr int kW = 96, kH = 48, kGap = 4;

std::string Solid(const std::string& dir, const char* name, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < kW * kH; i++)
        px.insert(px.end(), {r, g, b, 255});
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(WritePng(path, kW, kH, 4, px.data()));
    return path;
}
}  // namespace

TEST(ContactSheet, LabelsEachPictureAcrossItsFoot)
{
    const std::string dir = MakeTempDir();
    const std::vector<std::string> in = {Solid(dir, "a.png", 200, 60, 40), Solid(dir, "b.png", 40, 160, 60)};
    std::string err;
    ASSERT_TRUE(WriteContactSheet(dir + "/sheet.png", 2, kW, in, {"The pier", ""}, &err)) << err;
    int w, h;
    std::vector<uint8_t> px;
    ASSERT_TRUE(ReadPng(dir + "/sheet.png", &w, &h, &px));
    ASSERT_EQ(w, 2 * (kW + kGap) + kGap);
    ASSERT_EQ(h, kH + 2 * kGap);
    const auto at = [&](int tile, int x, int y) {
        return &px[((size_t)(kGap + y) * w + kGap + tile * (kW + kGap) + x) * 4];
    };
    int white = 0, darker = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
        {
            const uint8_t* a = at(0, x, y);
            const uint8_t* b = at(1, x, y);
            // The unlabelled picture is as it was, and so is the top of the other.
            EXPECT_TRUE(b[0] == 40 && b[1] == 160 && b[2] == 60) << x << ", " << y;
            if (y < kH / 2)
            {
                EXPECT_TRUE(a[0] == 200 && a[1] == 60 && a[2] == 40) << x << ", " << y;
            }
            // Only white mixed in lifts green and blue this far.
            white += a[1] > 120 && a[2] > 120 ? 1 : 0;
            darker += a[0] < 200 && a[1] < 60 && a[2] < 40 ? 1 : 0;
        }
    EXPECT_GT(white, 20) << "the label's letters";
    EXPECT_GT(darker, kW * 8) << "the band under them";

    EXPECT_FALSE(WriteContactSheet(dir + "/bad.png", 2, kW, in, {"one label"}, &err));
    EXPECT_EQ(err, "cannot make " + dir + "/bad.png: not one label per picture");
}
