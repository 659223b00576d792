// The tool's picture against the real window: the same rendered frame drawn
// by the view's grid shader under Xvfb, in the font the view picks from the
// generated fonts, read back from the X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "tests/platform/window_pixels.h"
#include "tests/shot/fixtures.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

struct Frame
{
    std::vector<AnsiCell> cells;
    int columns = 0, rows = 0;
    Picture want;
    GridGL gl = {};
    uint32_t font_tex = 0;
    int cw = 0, ch = 0;
    int width = 0, height = 0;
    bool drawn = false;
    bool matched = false;
    std::string mismatch;
    Display* dpy = nullptr;
    uint64_t deadline = 0;
};
Frame* frame;

bool Compare(Frame& f, Window win)
{
    return MatchWindowPixels(f.dpy, win, f.width, f.height, f.want.rgba.data(), &f.mismatch);
}

void Draw(VRN_WND* wnd)
{
    Frame& f = *frame;
    if (f.drawn)
    {
        // Keep drawing the same cells until the swapped frame shows.
        XSync(f.dpy, False);
        const bool same = Compare(f, vrnGetXWindow(wnd));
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
        // Every generated font, registered as the window game does.
        fonts_loaded = 0;
        char dir[] = "./fonts";
        vrnListDir(dir, MyFont::Scan, dir);
        int wh[2];
        vrnGetRect(wnd, nullptr, wh);
        f.width = wh[0];
        f.height = wh[1];
        int font_wh[2] = {};
        f.font_tex = (uint32_t)GetGLFont(font_wh, wh);
        f.cw = font_wh[0] / 16;
        f.ch = font_wh[1] / 16;
        FitGrid(f.width, f.height, f.cw, f.ch, &f.columns, &f.rows);

        // The tool's side: its own font choice and drawing of the frame.
        ShotPose pose;
        pose.columns = f.columns;
        pose.rows = f.rows;
        float at[3];
        f.cells = RenderShot(pose, at);
        FontSheet font;
        std::string err;
        EXPECT_TRUE(LoadFontSheet(ChooseFontFile("./fonts", f.width, f.height), &font, &err)) << err;
        EXPECT_EQ(font.width, font_wh[0]);
        f.want = DrawGridPicture(f.cells.data(), f.columns, f.rows, font, f.width, f.height);
        f.drawn = true;
        f.deadline = vrnGetTime() + 30000000;
    }
    DrawGrid(&f.gl, f.cells.data(), f.columns, f.rows, f.font_tex, f.cw, f.ch, f.width, f.height);
}

}  // namespace

TEST(WindowMatch, TheToolsPictureIsWhatTheWindowShows)
{
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(GeneratedContent());
    std::string err;
    ASSERT_TRUE(LoadShotContent(&err)) << err;

    Frame f;
    f.dpy = XOpenDisplay(nullptr);
    ASSERT_NE(f.dpy, nullptr) << "no X server";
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
    XCloseDisplay(f.dpy);
    FreeGameContent();
    std::filesystem::current_path(home);

    // The window opens at 800 x 600; the 8 x 8 font gives 100 x 75 cells.
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 600);
    EXPECT_EQ(f.columns, 100);
    EXPECT_EQ(f.rows, 75);
    EXPECT_TRUE(f.matched) << f.mismatch;
}
