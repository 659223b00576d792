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
#include "tests/platform/window_pixels.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

namespace
{
constexpr int kCell = 14;            // glyph cells of 14 x 14 pixels
constexpr int kFontSize = 16 * kCell;  // a 224 x 224 font image

// An irregular pattern, so a wrong glyph, a flip or a shift shows.
uint8_t FontTexel(int x, int y)
{
    return ((x * x * 3 + y * 7 + x * y) % 11) < 5 ? 255 : 0;
}

struct Frame
{
    GridGL gl = {};
    std::vector<AnsiCell> cells;
    int columns = 0, rows = 0, cw = 0, ch = 0;
    int width = 0, height = 0;
    uint32_t font_tex = 0;
    Picture want;  // the same cells drawn by the snapshot tool
    bool drawn = false;
    bool matched = false;
    std::string mismatch;
    Display* test_dpy = nullptr;
    uint64_t deadline = 0;
};
Frame* frame;

// Compares the window's pixels with the expected picture.
bool Compare(Frame& f, Window win)
{
    return MatchWindowPixels(f.test_dpy, win, f.width, f.height, f.want.rgba.data(), &f.mismatch);
}

void Draw(VRN_WND* wnd)
{
    Frame& f = *frame;
    if (f.drawn)
    {
        // The previous frame has been swapped onto the window by now, or
        // will be shortly: keep drawing the same cells until it shows.
        XSync(f.test_dpy, False);
        bool same = Compare(f, vrnGetXWindow(wnd));
        if (same || vrnGetTime() > f.deadline)
        {
            f.matched = same;
            DeleteGridGL(&f.gl);
            vrnClose(wnd);
            return;
        }
    }
    else
    {
        CreateGridGL(&f.gl);
        fonts_loaded = 0;
        std::vector<uint8_t> px(kFontSize * kFontSize);
        for (int y = 0; y < kFontSize; y++)
            for (int x = 0; x < kFontSize; x++)
                px[y * kFontSize + x] = FontTexel(x, y);
        MyFont::Load(nullptr, VRN_LUMINANCE8, kFontSize, kFontSize, px.data(), 0, nullptr);

        int wh[2];
        vrnGetRect(wnd, nullptr, wh);
        f.width = wh[0];
        f.height = wh[1];
        int font_wh[2] = {};
        f.font_tex = (uint32_t)GetGLFont(font_wh, wh);
        f.cw = font_wh[0] / 16;
        f.ch = font_wh[1] / 16;
        FitGrid(f.width, f.height, f.cw, f.ch, &f.columns, &f.rows);
        f.cells.resize((size_t)f.columns * f.rows);

        // A rendered frame of open water with the player ...
        const float pos[3] = {0, 15, 0};
        const float light[4] = {0.70710677f, 0, 0.70710677f, 0.5f};
        Render(nullptr, nullptr, 55, 1.0f, 45.0f, pos, light, f.columns, f.rows, f.cells.data(), 0, -1, 0, nullptr);
        // ... whose bottom rows carry every glyph and the palette's edges.
        const uint8_t indices[] = {0, 15, 16, 17, 52, 100, 196, 231, 232, 240, 255, 21, 226};
        const int n = (int)sizeof(indices);
        for (int k = 0; k < 5 * f.columns && k < (int)f.cells.size(); k++)
            f.cells[k] = {indices[k % n], indices[(k / n + k) % n], (uint8_t)(k % 256), 0};
        FontSheet sheet;
        sheet.width = sheet.height = kFontSize;
        sheet.alpha = px;
        f.want = DrawGridPicture(f.cells.data(), f.columns, f.rows, sheet, f.width, f.height);
        f.drawn = true;
        f.deadline = vrnGetTime() + 30000000;
    }
    DrawGrid(&f.gl, f.cells.data(), f.columns, f.rows, f.font_tex, f.cw, f.ch, f.width, f.height);
}
}  // namespace

TEST(Picture, ScreenShowsTheCellsInTheChosenFontCentred)
{
    TestDisplay t;
    Frame f;
    f.test_dpy = t;
    frame = &f;
    PlatformInterface pi = {};
    pi.render = Draw;
    GraphicsDesc gd = {};
    VRN_WND* wnd = vrnOpen(&pi, &gd, nullptr);
    ASSERT_NE(wnd, nullptr);
    vrnSetVisible(wnd, true);
    vrnLoop();
    frame = nullptr;
    fonts_loaded = 0;

    // 800 x 600 pixels in cells of 14: 57 x 42 cells, margins of 1 and 6.
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 600);
    EXPECT_EQ(f.columns, 57);
    EXPECT_EQ(f.rows, 42);
    EXPECT_TRUE(f.matched) << f.mismatch;
}
