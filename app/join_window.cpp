// A joined game in a window: the window game's keys and mouse, sent to the
// server; the cells that come back drawn with the window's grid shader.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/join.h"
#include "platform/platform.h"
#include "view/term_view.h"

namespace {
// Lives on RunJoinWindow's stack for as long as the loop runs; join_init stores its address as the
// window's cookie, which the later callbacks read.
struct JoinWindow
{
    JoinSession* s = nullptr;
    VRN_WND* wnd = nullptr;
    GridGL gl = {};
    // One bit per key code from 0 to 255: code 70 is bit 6 of byte 8.
    uint8_t keys[32] = {};
    // mouse_drag counts the left and right buttons now down, so 2 means both.
    int mouse_drag = 0, mouse_x = 0, mouse_y = 0;
    bool mouse_jump = false;
    std::string content_dir;  // the fonts' and the icon's
};

JoinWindow* window;  // the one window of a joined game

bool Held(const JoinWindow* w, int key)
{
    return w->keys[key >> 3] & (1 << (key & 7));
}

void Release(JoinWindow* w, int key)
{
    w->keys[key >> 3] &= (uint8_t) ~(1 << (key & 7));
}

// The window game's rules; a jump is asked once per press, and the server
// keeps asking until a step takes it.
NetInput ComposeWindowInput(JoinWindow* w, int columns, int rows, int cw, int ch, const int* wh)
{
    NetInput in = {};
    const float s = Held(w, VRN_LSHIFT) || Held(w, VRN_RSHIFT) ? 0.5f : 1.0f;
    float x = (float)((Held(w, VRN_RIGHT) || Held(w, VRN_D)) - (Held(w, VRN_LEFT) || Held(w, VRN_A)));
    float y = (float)((Held(w, VRN_UP) || Held(w, VRN_W)) - (Held(w, VRN_DOWN) || Held(w, VRN_S)));
    // Scaled to length s, so that a diagonal is no stronger than a straight push: right and up
    // give 0.71 each, or 0.35 with Shift. With no direction held, the test avoids dividing by
    // zero.
    const float len = std::sqrt(x * x + y * y);
    if (len > 0)
    {
        x *= s / len;
        y *= s / len;
    }
    in.x_force = x;
    in.y_force = y;
    const int plus = Held(w, VRN_DELETE) || Held(w, VRN_PAGEUP) || Held(w, VRN_F1) || Held(w, VRN_Q);
    const int minus = Held(w, VRN_INSERT) || Held(w, VRN_PAGEDOWN) || Held(w, VRN_F2) || Held(w, VRN_E);
    in.torque = (float)(plus - minus);
    in.jump = Held(w, VRN_LALT) || Held(w, VRN_RALT) || Held(w, VRN_SPACE) || w->mouse_jump;
    // A drag replaces the keys' force. The grid is centred in the window, so half the leftover
    // space comes off before dividing into cells. With 80 columns, cell 40 gives 0, cell 60 gives
    // 1 and the right edge 2; y is flipped, so the top row's edge gives +2.
    if (w->mouse_drag > 0 && columns > 0 && rows > 0)
    {
        const float mx = ((float)w->mouse_x - (float)(wh[0] - cw * columns) * 0.5f) / (float)cw;
        const float my = ((float)w->mouse_y - (float)(wh[1] - ch * rows) * 0.5f) / (float)ch;
        in.x_force = 2.0f * (2.0f * mx - (float)columns) / (float)columns;
        in.y_force = 2.0f * ((float)rows - 2.0f * my) / (float)rows;
    }
    // The bits are cleared even if the key is still down, which keeps one press from asking again
    // next frame.
    if (in.jump)
    {
        Release(w, VRN_LALT);
        Release(w, VRN_RALT);
        Release(w, VRN_SPACE);
        w->mouse_jump = false;
    }
    return in;
}

// The cookie is not set before this runs, so the state comes from the global here.
void join_init(VRN_WND* wnd)
{
    window->wnd = wnd;
    CreateGridGL(&window->gl);
    vrnSetCookie(wnd, window);
    vrnSetIcon(wnd, ContentFile(window->content_dir, "icons/app.png").c_str());
    vrnSetVisible(wnd, true);
}

// Reached from the window's close event and from join_render when the session has ended. The
// grid's GL objects go first, while their context still exists.
void join_close(VRN_WND* wnd)
{
    JoinWindow* w = (JoinWindow*)vrnGetCookie(wnd);
    if (w)
    {
        DeleteGridGL(&w->gl);
        w->wnd = nullptr;
    }
    vrnClose(wnd);
}

void join_render(VRN_WND* wnd)
{
    JoinWindow* w = (JoinWindow*)vrnGetCookie(wnd);
    if (!w)
        return;
    JoinSession* s = w->s;
    int wh[2] = {0, 0};
    vrnGetRect(wnd, nullptr, wh);
    int font_wh[2] = {0, 0};
    const int font_tex = GetGLFont(font_wh, wh);
    // The font picture holds 16 by 16 glyphs, so 128 pixels across make cells 8 wide. Without a
    // usable font the cell is 8 by 8, never 0, since the mouse position is divided by it.
    const int cw = font_tex && font_wh[0] >= 16 ? font_wh[0] / 16 : 8;
    const int ch = font_tex && font_wh[1] >= 16 ? font_wh[1] / 16 : 8;
    int columns, rows;
    FitGrid(wh[0], wh[1], cw, ch, &columns, &rows);
    const uint64_t now = vrnGetTime();
    if (!s->hello)
        SayHello(s, columns, rows, now);
    SendSize(s, columns, rows);
    // The mouse is measured against the session's current grid, the one last drawn, not the size
    // that has just been fitted to the window.
    SendInput(s, ComposeWindowInput(w, s->width, s->height, cw, ch, wh));
    FlushSession(s);
    bool fresh = false;
    // Takes the waiting frames before drawing, so that only the newest is drawn and acknowledged.
    while (ReceiveSession(s, now) == JoinEvent::frame)
        fresh = true;
    if (!s->ended.empty())
    {
        // Nothing may be drawn after this, as the grid's GL objects are gone.
        join_close(wnd);
        return;
    }
    char title[64];
    std::snprintf(title, sizeof title, "VORNIC Term %d x %d", s->width, s->height);
    vrnSetTitle(wnd, title);
    DrawGrid(&w->gl, s->cells, s->width, s->height, (uint32_t)font_tex, cw, ch, wh[0], wh[1]);
    // The newest frame is drawn: it is on the screen.
    if (fresh)
        AcknowledgeFrame(s, s->frame_seq);
    // Flushed again so that the acknowledgement does not wait for the next frame.
    FlushSession(s);
}

void join_resize(VRN_WND*, int, int)
{
    // The size is read every frame.
}

void join_keyb_char(VRN_WND*, wchar_t) {}

void join_keyb_key(VRN_WND* wnd, KeyInfo key, bool down)
{
    JoinWindow* w = (JoinWindow*)vrnGetCookie(wnd);
    // Codes outside the 256 bits of keys would index past the array.
    if (!w || key < 0 || key >= 256)
        return;
    if (!down)
    {
        Release(w, key);
        return;
    }
    if (key == VRN_F11)
        vrnSetRect(wnd, nullptr,
                   vrnGetRect(wnd, nullptr, nullptr) == VRN_WND_FULLSCREEN ? VRN_WND_NORMAL : VRN_WND_FULLSCREEN);
    w->keys[key >> 3] |= (uint8_t)(1 << (key & 7));
}

void join_keyb_focus(VRN_WND* wnd, bool)
{
    JoinWindow* w = (JoinWindow*)vrnGetCookie(wnd);
    // A key let go while another window has the focus sends no release here and would stay held.
    if (w)
        std::memset(w->keys, 0, sizeof w->keys);
}

void join_mouse(VRN_WND* wnd, int x, int y, MouseInfo info)
{
    JoinWindow* w = (JoinWindow*)vrnGetCookie(wnd);
    if (!w)
        return;
    const int kind = info & VRN_MOUSE_KIND;
    if (kind == VRN_MOUSE_LEFT_DOWN || kind == VRN_MOUSE_RIGHT_DOWN)
    {
        // Pressing the second button while the first is down asks for a jump.
        if (++w->mouse_drag == 2)
            w->mouse_jump = true;
    }
    else if ((kind == VRN_MOUSE_LEFT_UP || kind == VRN_MOUSE_RIGHT_UP) && w->mouse_drag > 0)
        w->mouse_drag--;
    w->mouse_x = x;
    w->mouse_y = y;
}
}  // namespace

int RunJoinWindow(JoinSession* s, const std::string& content_dir)
{
    JoinWindow w;
    w.s = s;
    w.content_dir = content_dir;
    // Set before vrnOpen, because join_init reads it.
    window = &w;
    PlatformInterface pi = {join_init,      join_render,     join_resize, join_close,        join_keyb_key,
                            join_keyb_char, join_keyb_focus, join_mouse,  {nullptr, nullptr}};
    GraphicsDesc gd = {3, 32, 8, 0, 0, nullptr, VRN_WND_NORMAL};
    if (!vrnOpen(&pi, &gd, nullptr))
    {
        std::fprintf(stderr, "vornic: the window cannot open: %s; -join -term plays in the terminal instead\n",
                     vrnGetOpenFailure());
        window = nullptr;
        return EXIT_NO_WINDOW;
    }
    // Fonts become textures of the window's context.
    const std::string fonts = ContentFile(content_dir, "fonts");
    fonts_loaded = 0;
    vrnListDir(fonts.c_str(), MyFont::Scan, (void*)fonts.c_str());
    vrnLoop();
    window = nullptr;
    // An empty reason means the window was closed from this side, so the server is told; otherwise
    // the session ended first and the status is 1.
    if (s->ended.empty())
    {
        SayBye(s, "the player quit");
        return 0;
    }
    std::printf("vornic: %s\n", s->ended.c_str());
    return 1;
}
