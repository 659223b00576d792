// The event loop: drains the X event queue into the windows' callbacks, then
// renders every visible window, with one swap per iteration waiting for the
// vertical retrace; and the same in pieces, for a loop of the caller's own.
#include <X11/XKBlib.h>
#include <cstdio>

#include "platform/window.h"

namespace {
using SwapIntervalProc = void (*)(Display*, GLXDrawable, int);

// The window asked to close: its close callback decides; without one it goes
// at once, and false says so.
bool Close(VRN_WND* wnd)
{
    if (wnd->platform_api.close)
    {
        wnd->platform_api.close(wnd);
        return true;
    }
    UnlinkWindow(wnd);
    DestroyWindow(wnd);
    return false;
}

// Handles one event; false when the window was destroyed without a close
// callback, which ends the event phase of this iteration.
bool Dispatch(XEvent* ev, bool detectable_repeat)
{
    if (XFilterEvent(ev, ev->xany.window))
        printf("XFilter CONSUMED!\n");
    VRN_WND* wnd = FindWindow(ev->xany.window);
    if (!wnd)
        return true;
    glXMakeCurrent(dpy, wnd->win, wnd->rc);
    const PlatformInterface& api = wnd->platform_api;
    switch (ev->type)
    {
    case ClientMessage:
        if ((Atom)ev->xclient.data.l[0] == GetAtom("WM_DELETE_WINDOW"))
            return Close(wnd);
        break;
    case DestroyNotify:
        // Another client destroyed the window: it ends as if closed,
        // without touching the X window again.
        if (ev->xdestroywindow.window != wnd->win)
            break;
        wnd->destroyed = true;
        return Close(wnd);
    case MappingNotify: XRefreshKeyboardMapping(&ev->xmapping); break;
    case ConfigureNotify:
        if (ev->xconfigure.width != wnd->width || ev->xconfigure.height != wnd->height)
        {
            wnd->width = ev->xconfigure.width;
            wnd->height = ev->xconfigure.height;
            if (api.resize)
                api.resize(wnd, wnd->width, wnd->height);
        }
        break;
    case FocusIn:
    case FocusOut: {
        bool in = ev->type == FocusIn;
        if (api.keyb_focus)
            api.keyb_focus(wnd, in);
        // The callback may have closed the window.
        if (FindWindow(ev->xany.window) == wnd && wnd->ic)
            (in ? XSetICFocus : XUnsetICFocus)(wnd->ic);
        break;
    }
    case KeyPress: HandleKeyPress(wnd, &ev->xkey); break;
    case KeyRelease: HandleKeyRelease(wnd, &ev->xkey, detectable_repeat); break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify: HandlePointer(wnd, ev); break;
    default: break;
    }
    return true;
}

bool IsOpen(VRN_WND* wnd)
{
    for (VRN_WND* w = wnd_head; w; w = w->next)
        if (w == wnd)
            return true;
    return false;
}

// Between another client destroying a window and its DestroyNotify being
// read, requests on the window fail; the notification then ends it. Other
// errors go to the handler that was there before.
int (*next_error_handler)(Display*, XErrorEvent*);
int glx_error_base = -1;

int IgnoreGoneWindows(Display* d, XErrorEvent* e)
{
    constexpr int GLX_BAD_DRAWABLE = 2, GLX_BAD_CURRENT_WINDOW = 5, GLX_BAD_WINDOW = 12;
    bool gone = e->error_code == BadWindow || e->error_code == BadDrawable ||
                (glx_error_base >= 0 && (e->error_code == glx_error_base + GLX_BAD_DRAWABLE ||
                                         e->error_code == glx_error_base + GLX_BAD_CURRENT_WINDOW ||
                                         e->error_code == glx_error_base + GLX_BAD_WINDOW));
    if (gone || !next_error_handler)
        return 0;
    return next_error_handler(d, e);
}

void Swap(VRN_WND* wnd, SwapIntervalProc swap_interval, int interval)
{
    if (swap_interval)
        swap_interval(dpy, wnd->win, interval);
    glXSwapBuffers(dpy, wnd->win);
}
// The loop's state while the display is open.
bool detectable_repeat;
SwapIntervalProc swap_interval;
}  // namespace

bool vrnStartEvents()
{
    if (!dpy)
        return false;
    XSync(dpy, False);
    GetAtom("WM_DELETE_WINDOW");
    Bool supported = False;
    detectable_repeat = XkbSetDetectableAutoRepeat(dpy, True, &supported) && supported;
    swap_interval = nullptr;
    if (epoxy_has_glx_extension(dpy, DefaultScreen(dpy), "GLX_EXT_swap_control"))
        swap_interval = (SwapIntervalProc)glXGetProcAddressARB((const GLubyte*)"glXSwapIntervalEXT");
    int glx_event_base;
    if (!glXQueryExtension(dpy, &glx_error_base, &glx_event_base))
        glx_error_base = -1;
    next_error_handler = XSetErrorHandler(IgnoreGoneWindows);
    return true;
}

int vrnEventFd()
{
    return dpy ? ConnectionNumber(dpy) : -1;
}

bool vrnEventsQueued()
{
    // Flushes what goes out and reads what came without waiting.
    return dpy && XEventsQueued(dpy, QueuedAfterFlush) > 0;
}

bool vrnTakeEvents()
{
    if (!dpy)
        return false;
    while (XPending(dpy))
    {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (!Dispatch(&ev, detectable_repeat))
            break;
    }
    return wnd_head != nullptr;
}

void vrnMakeCurrent(VRN_WND* wnd)
{
    glXMakeCurrent(dpy, wnd->win, wnd->rc);
}

void vrnPresent(VRN_WND* wnd, bool retrace)
{
    Swap(wnd, swap_interval, retrace ? 1 : 0);
}

void vrnEndEvents()
{
    if (!dpy)
        return;
    XSetErrorHandler(next_error_handler);
    XCloseDisplay(dpy);
    dpy = nullptr;
    ForgetAtoms();
}

void vrnLoop()
{
    if (!vrnStartEvents())
        return;
    while (vrnTakeEvents())
    {
        VRN_WND* last = nullptr;
        for (VRN_WND* w = wnd_head; w;)
        {
            VRN_WND* next = w->next;
            if (!w->platform_api.render || !w->visible)
            {
                w = next;
                continue;
            }
            if (last && IsOpen(last))
                vrnPresent(last, false);
            vrnMakeCurrent(w);
            last = w;
            w->platform_api.render(w);
            // The callback may have closed windows, this one included.
            if (IsOpen(w))
                next = w->next;
            else if (!IsOpen(next))
                next = nullptr;
            w = next;
        }
        if (last && IsOpen(last))
            vrnPresent(last, true);
    }
    vrnEndEvents();
}
