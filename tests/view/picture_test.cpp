// The picture on the screen: a frame of rendered cells drawn with the grid
// shader is read back from the X server and compared, pixel by pixel, with
// the snapshot tool's drawing of the same cells in the same font.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "render/render.h"
#include "tests/platform/recorder.h"
#include "tests/view/grid_window.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

namespace {
constexpr int kCell = 14;              // glyph cells of 14 x 14 pixels
constexpr int kFontSize = 16 * kCell;  // a 224 x 224 font image

// An irregular pattern, so a wrong glyph, a flip or a shift shows.
uint8_t FontTexel(int x, int y)
{
    return ((x * x * 3 + y * 7 + x * y) % 11) < 5 ? 255 : 0;
}
}  // namespace

TEST(Picture, ScreenShowsTheCellsInTheChosenFontCentred)
{
    TestDisplay t;
    std::vector<uint8_t> px(kFontSize * kFontSize);
    for (int y = 0; y < kFontSize; y++)
        for (int x = 0; x < kFontSize; x++)
            px[y * kFontSize + x] = FontTexel(x, y);
    GridWindow g;
    auto load_font = [&] { MyFont::Load(nullptr, VRN_LUMINANCE8, kFontSize, kFontSize, px.data(), 0, nullptr); };
    auto fill = [&](GridWindow& w) {
        w.cells.resize((size_t)w.columns * w.rows);
        // A rendered frame of open water with the player ...
        const float pos[3] = {0, 15, 0};
        const float light[4] = {0.70710677f, 0, 0.70710677f, 0.5f};
        Render(nullptr, nullptr, 55, 1.0f, 45.0f, pos, light, w.columns, w.rows, w.cells.data(), 0, -1, 0, nullptr);
        // ... whose bottom rows carry every glyph and the palette's edges.
        const uint8_t indices[] = {0, 15, 16, 17, 52, 100, 196, 231, 232, 240, 255, 21, 226};
        const int n = (int)sizeof(indices);
        for (int k = 0; k < 5 * w.columns && k < (int)w.cells.size(); k++)
            w.cells[k] = {indices[k % n], indices[(k / n + k) % n], (uint8_t)(k % 256), 0};
        FontSheet sheet;
        sheet.width = sheet.height = kFontSize;
        sheet.alpha = px;
        w.want = DrawGridPicture(w.cells.data(), w.columns, w.rows, sheet, w.width, w.height);
    };
    ASSERT_TRUE(ShowGrid(t, load_font, fill, &g));

    // 800 x 600 pixels in cells of 14: 57 x 42 cells, margins of 1 and 6.
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    EXPECT_EQ(g.columns, 57);
    EXPECT_EQ(g.rows, 42);
    EXPECT_TRUE(g.matched) << g.mismatch;
}
