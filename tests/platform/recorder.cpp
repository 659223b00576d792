// The recording window client and the test's own X connection.
#include "tests/platform/recorder.h"

#include <epoxy/glx.h>

namespace {
// Turns window callbacks into entries in a Recorder that tests read later. Callbacks find their
// recorder through the window's cookie, but vrnOpen can call them before the cookie is set. For
// that time this pointer names the recorder being opened; Open sets it just before vrnOpen and
// clears it after. Init stores the cookie, and Render drives the scenario.
Recorder* opening;

Recorder* Of(VRN_WND* wnd)
{
    Recorder* r = (Recorder*)vrnGetCookie(wnd);
    return r ? r : opening;
}

void Init(VRN_WND* wnd)
{
    opening->init_had_context = glXGetCurrentContext() != nullptr;
    if (opening->on_init)
        opening->on_init();
    vrnSetCookie(wnd, opening);
}

void Render(VRN_WND* wnd)
{
    Recorder* r = Of(wnd);
    r->frames++;
    if (r->keep_running && r->scenario.Run())
    {
        // Cleared before closing, so a further frame neither runs the scenario nor closes again.
        r->keep_running = false;
        vrnClose(wnd);
    }
}

void Resize(VRN_WND* wnd, int w, int h)
{
    Of(wnd)->resizes.push_back({w, h});
}

void Close(VRN_WND* wnd)
{
    Recorder* r = Of(wnd);
    r->closes++;
    if (r->close_calls_vrnClose)
        vrnClose(wnd);
}

void Key(VRN_WND* wnd, KeyInfo key, bool down)
{
    Recorder* r = Of(wnd);
    r->keys.push_back({key, down});
    // Releases and VRN_NONE store false, which keeps this list index for index with keys.
    r->held_while_delivered.push_back(down && key != VRN_NONE && vrnGetKeyb(wnd, key));
}

void Char(VRN_WND* wnd, wchar_t c)
{
    Of(wnd)->chars.push_back(c);
}

void Focus(VRN_WND* wnd, bool focused)
{
    Of(wnd)->focus.push_back(focused);
}

void Mouse(VRN_WND* wnd, int x, int y, MouseInfo info)
{
    Recorder* r = Of(wnd);
    r->mice.push_back(info);
    r->mouse_xy.push_back({x, y});
}

// Xlib's default handler ends the process on an error; this one lets it go on.
int NoErrors(Display*, XErrorEvent*)
{
    return 0;
}
}  // namespace

VRN_WND* Recorder::Open(const GraphicsDesc* gd, VRN_WND* share)
{
    // The callbacks are matched by position, so their order must follow the struct.
    PlatformInterface pi = {Init, Render, Resize, with_close ? Close : nullptr, Key, Char, Focus, Mouse, {}};
    opening = this;
    wnd = vrnOpen(&pi, gd, share);
    opening = nullptr;
    return wnd;
}

TestDisplay::TestDisplay() : d_(XOpenDisplay(nullptr)) {}

TestDisplay::~TestDisplay()
{
    if (d_)
        XCloseDisplay(d_);
}

void TestDisplay::IgnoreErrors()
{
    // The handler is process-wide and covers the window's connection too.
    XSetErrorHandler(NoErrors);
}

void SendDeleteWindow(Display* d, Window w)
{
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}
