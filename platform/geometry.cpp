// Window rectangles and modes through the window manager's hints: frame
// extents, Motif decorations and the full-screen state over Xinerama screens.
#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>

#include "platform/window.h"

// Fills ext with the frame's left, right, top and bottom widths. They stay 0 when the window
// manager has not published them, so callers can add or subtract them unconditionally.
void GetFrameExtents(VRN_WND* wnd, long ext[4])
{
    ext[0] = ext[1] = ext[2] = ext[3] = 0;
    // With only-if-exists set, None means that no client has ever used the name, so the window
    // cannot carry the property.
    Atom prop = XInternAtom(dpy, "_NET_FRAME_EXTENTS", True);
    if (prop == None)
        return;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, wnd->win, prop, 0, 4, False, AnyPropertyType, &type, &format, &items, &after, &data) !=
        Success)
        return;
    // Xlib hands out format 32 items as an array of long, even where long has 64 bits.
    if (data && format == 32 && items == 4 && after == 0)
        for (int i = 0; i < 4; i++)
            ext[i] = ((long*)data)[i];
    if (data)
        XFree(data);
}

// xywh receives the outer rectangle, frame included in normal mode, and wh the client size alone.
// Either may be null; with both null only the mode is returned.
WndMode vrnGetRect(VRN_WND* wnd, int* xywh, int* wh)
{
    if (!wnd)
        return VRN_WND_CURRENT;
    XSync(dpy, False);
    if (!xywh && !wh)
        return wnd->mode;
    long ext[4] = {0, 0, 0, 0};
    if (wnd->mode == VRN_WND_NORMAL && xywh)
        GetFrameExtents(wnd, ext);
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(dpy, wnd->win, &root, &x, &y, &w, &h, &border, &depth);
    if (wh)
    {
        wh[0] = (int)w;
        wh[1] = (int)h;
    }
    if (xywh)
    {
        int rx = 0, ry = 0;
        Window child;
        // XGetGeometry gives a position relative to the parent, which may be the window manager's
        // frame, so the client's corner is translated to root coordinates.
        XTranslateCoordinates(dpy, wnd->win, root, 0, 0, &rx, &ry, &child);
        xywh[0] = rx - (int)ext[0];
        xywh[1] = ry - (int)ext[2];
        // A client of 800x600 at (105, 130) with extents 5, 5, 30, 5 yields 100, 100, 810, 635.
        xywh[2] = (int)w + (int)(ext[0] + ext[1]);
        xywh[3] = (int)h + (int)(ext[2] + ext[3]);
    }
    return wnd->mode;
}

namespace {
void SendState(VRN_WND* wnd, const char* message, long d0, long d1, long d2, long d3, long d4)
{
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = wnd->win;
    ev.xclient.message_type = GetAtom(message);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = d0;
    ev.xclient.data.l[1] = d1;
    ev.xclient.data.l[2] = d2;
    ev.xclient.data.l[3] = d3;
    ev.xclient.data.l[4] = d4;
    // The message goes to the root window under the substructure masks because that is where the
    // window manager listens for requests about a window that is already mapped.
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}
}  // namespace

// Finds the screens whose edges bound those touched by xywh; span gets their indices as top,
// bottom, left, right, the order _NET_WM_FULLSCREEN_MONITORS expects. With screens {0, 0, 1920,
// 1080} and {1920, 0, 1280, 1024}, the rectangle {1800, 100, 400, 300} overlaps both and gives 0,
// 0, 0, 1. On a tie the lower index stays.
bool vrnSpanScreens(const int* screens, int count, const int* xywh, int span[4])
{
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int i = 0; i < count; i++)
    {
        const int* s = screens + 4 * i;
        // The comparisons are strict, so a screen that merely shares an edge with the rectangle
        // does not count.
        bool overlap =
            s[0] < xywh[0] + xywh[2] && s[0] + s[2] > xywh[0] && s[1] < xywh[1] + xywh[3] && s[1] + s[3] > xywh[1];
        if (!overlap)
            continue;
        if (left < 0)
        {
            left = right = top = bottom = i;
            continue;
        }
        if (s[0] < screens[4 * left])
            left = i;
        if (s[0] + s[2] > screens[4 * right] + screens[4 * right + 2])
            right = i;
        if (s[1] < screens[4 * top + 1])
            top = i;
        if (s[1] + s[3] > screens[4 * bottom + 1] + screens[4 * bottom + 3])
            bottom = i;
    }
    if (left < 0)
        return false;
    span[0] = top;
    span[1] = bottom;
    span[2] = left;
    span[3] = right;
    return true;
}

bool vrnSetRect(VRN_WND* wnd, const int* xywh, WndMode mode)
{
    if (!wnd)
        return false;
    if (mode == VRN_WND_CURRENT)
        mode = wnd->mode;

    // A window not yet visible only records the wish: mode and rectangle are stored and apply_rect
    // marks them as pending.
    if (!wnd->visible)
    {
        wnd->mode = mode;
        wnd->apply_rect = true;
        if (xywh)
        {
            if (xywh != wnd->rect)
                for (int i = 0; i < 4; i++)
                    wnd->rect[i] = xywh[i];
        }
        else
            vrnGetRect(wnd, wnd->rect, nullptr);
        return true;
    }

    if (mode == VRN_WND_FULLSCREEN)
    {
        int rect[4];
        if (xywh)
            for (int i = 0; i < 4; i++)
                rect[i] = xywh[i];
        else
            vrnGetRect(wnd, rect, nullptr);
        int n = 0;
        XineramaScreenInfo* info = XineramaQueryScreens(dpy, &n);
        if (!info)
            return false;
        // At least one entry is allocated even if no screen was reported; vrnSpanScreens then
        // finds nothing and the call fails with the mode unchanged.
        int* screens = new int[4 * (n > 0 ? n : 1)];
        for (int i = 0; i < n; i++)
        {
            screens[4 * i] = info[i].x_org;
            screens[4 * i + 1] = info[i].y_org;
            screens[4 * i + 2] = info[i].width;
            screens[4 * i + 3] = info[i].height;
        }
        XFree(info);
        int span[4];
        bool found = vrnSpanScreens(screens, n, rect, span);
        delete[] screens;
        if (!found)
            return false;
        // The monitors are named before the state is requested, so the window manager knows the
        // span when it makes the window full-screen. The final 1 marks an ordinary application as
        // the source.
        SendState(wnd, "_NET_WM_FULLSCREEN_MONITORS", span[0], span[1], span[2], span[3], 1);
        wnd->mode = VRN_WND_FULLSCREEN;
        SendState(wnd, "_NET_WM_STATE", 1, (long)GetAtom("_NET_WM_STATE_FULLSCREEN"), 0, 1, 0);
        XSync(dpy, False);
        return true;
    }

    if (mode == VRN_WND_NORMAL || mode == VRN_WND_BORDERLESS)
    {
        Atom hints_atom = GetAtom("_MOTIF_WM_HINTS");
        // The 2 says that only the decorations field, the third, is valid; 1 there asks for a
        // frame and 0 for none. The array is of long because format 32 properties are passed that
        // way.
        long hints[5] = {2, 0, mode == VRN_WND_NORMAL ? 1 : 0, 0, 0};
        XChangeProperty(dpy, wnd->win, hints_atom, hints_atom, 32, PropModeReplace, (unsigned char*)hints, 5);
    }
    wnd->mode = mode;
    // The leading 0 removes the full-screen state, where the 1 above adds it.
    SendState(wnd, "_NET_WM_STATE", 0, (long)GetAtom("_NET_WM_STATE_FULLSCREEN"), 0, 1, 0);
    if (xywh)
    {
        long ext[4] = {0, 0, 0, 0};
        if (mode == VRN_WND_NORMAL)
            GetFrameExtents(wnd, ext);
        // The reverse of vrnGetRect: an outer 810x635 with extents 5, 5, 30, 5 resizes the client
        // to 800x600.
        int w = xywh[2] - (int)(ext[0] + ext[1]);
        int h = xywh[3] - (int)(ext[2] + ext[3]);
        // The server refuses empty windows.
        XMoveResizeWindow(dpy, wnd->win, xywh[0], xywh[1], w > 0 ? w : 1, h > 0 ? h : 1);
    }
    XSync(dpy, False);
    return true;
}

bool vrnIsMaximized(VRN_WND*)
{
    return false;
}
