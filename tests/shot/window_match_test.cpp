// The tool's picture against the real window: the same rendered frame drawn
// by the view's grid shader under Xvfb, in the font the view picks from the
// generated fonts, read back from the X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "game/game.h"
#include "load/load.h"
#include "tests/shot/fixtures.h"
#include "tests/view/grid_window.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

TEST(WindowMatch, TheToolsPictureIsWhatTheWindowShows)
{
    std::string err;
    Content* content = LoadShotContent(GeneratedContent(), &err);
    ASSERT_TRUE(content) << err;
    static const std::string fonts = GeneratedContent() + "/fonts";

    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "no X server";
    GridWindow g;
    // Every generated font, registered as the window game does.
    auto load_fonts = [] { vrnListDir(fonts.c_str(), MyFont::Scan, (void*)fonts.c_str()); };
    // The tool's side: its own font choice and drawing of the frame.
    auto fill = [content](GridWindow& w) {
        ShotPose pose;
        pose.columns = w.columns;
        pose.rows = w.rows;
        float at[3];
        w.cells = RenderShot(*content, pose, at);
        FontSheet font;
        std::string error;
        EXPECT_TRUE(LoadFontSheet(ChooseFontFile(fonts, w.width, w.height), &font, &error)) << error;
        EXPECT_EQ(font.width, w.font_wh[0]);
        w.want = DrawGridPicture(w.cells.data(), w.columns, w.rows, font, w.width, w.height);
    };
    const bool opened = ShowGrid(dpy, load_fonts, fill, &g);
    XCloseDisplay(dpy);
    FreeContent(content);
    ASSERT_TRUE(opened);

    // The window opens at 800 x 600; the 8 x 8 font gives 100 x 75 cells.
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    EXPECT_EQ(g.columns, 100);
    EXPECT_EQ(g.rows, 75);
    EXPECT_TRUE(g.matched) << g.mismatch;
}
