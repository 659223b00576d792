#pragma once
// A window that draws a grid of cells with the view's shader until the X
// server's read-back of it equals the picture the cells should make, for the
// tests of what reaches the screen.
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/window_pixels.h"
#include "tools/shot/shot.h"
#include "view/term_view.h"

struct GridWindow
{
    int width = 0, height = 0;  // the window, in pixels
    int font_wh[2] = {};        // the font image the view chose
    int columns = 0, rows = 0;  // the grid fitted to the window
    std::vector<AnsiCell> cells;
    Picture want;
    bool matched = false;
    std::string mismatch;
};

namespace grid_window_detail {
struct State
{
    Display* dpy;
    std::function<void()> load_fonts;
    std::function<void(GridWindow&)> fill;
    GridWindow* out;
    GridGL gl;
    uint32_t font_tex;
    bool drawn;
    uint64_t deadline;
};
inline State* state;

inline void Draw(VRN_WND* wnd)
{
    State& s = *state;
    GridWindow& g = *s.out;
    if (s.drawn)
    {
        // Keep drawing the same cells until the swapped frame shows.
        XSync(s.dpy, False);
        const bool same =
            MatchWindowPixels(s.dpy, vrnGetXWindow(wnd), g.width, g.height, g.want.rgba.data(), &g.mismatch);
        if (same || vrnGetTime() > s.deadline)
        {
            g.matched = same;
            DeleteGridGL(&s.gl);
            vrnClose(wnd);
            return;
        }
    }
    else
    {
        CreateGridGL(&s.gl);
        fonts_loaded = 0;
        s.load_fonts();
        int wh[2];
        vrnGetRect(wnd, nullptr, wh);
        g.width = wh[0];
        g.height = wh[1];
        s.font_tex = (uint32_t)GetGLFont(g.font_wh, wh);
        FitGrid(g.width, g.height, g.font_wh[0] / 16, g.font_wh[1] / 16, &g.columns, &g.rows);
        s.fill(g);
        s.drawn = true;
        s.deadline = vrnGetTime() + 30000000;
    }
    DrawGrid(&s.gl, g.cells.data(), g.columns, g.rows, s.font_tex, g.font_wh[0] / 16, g.font_wh[1] / 16, g.width,
             g.height);
}
}  // namespace grid_window_detail

// Opens a window on dpy's server and runs it: once it has a context,
// load_fonts registers the fonts, the view picks one for the window's size,
// and fill sets the cells and the picture they should make. False when no
// window opened.
inline bool ShowGrid(Display* dpy, std::function<void()> load_fonts, std::function<void(GridWindow&)> fill,
                     GridWindow* out)
{
    namespace d = grid_window_detail;
    d::State s = {dpy, std::move(load_fonts), std::move(fill), out, {}, 0, false, 0};
    d::state = &s;
    PlatformInterface pi = {};
    pi.render = d::Draw;
    GraphicsDesc gd = {};
    VRN_WND* wnd = vrnOpen(&pi, &gd, nullptr);
    if (wnd)
    {
        vrnSetVisible(wnd, true);
        vrnLoop();
    }
    d::state = nullptr;
    fonts_loaded = 0;
    return wnd != nullptr;
}
