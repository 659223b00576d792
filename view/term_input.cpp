// The view's keyboard, focus and mouse state.
#include <cstring>

#include "view/term_view_record.h"

// Turns window events into the held keys and pointer state that term_render reads once a frame.
// Handlers that need the TermView find it through the window's cookie and do nothing while that is
// null. A mouse jump is only latched here; term_render drops it after Animate.
void term_resize(VRN_WND*, int, int)
{
    // The size is read every frame.
}

void term_keyb_char(VRN_WND*, wchar_t) {}

void term_keyb_key(VRN_WND* wnd, KeyInfo key, bool down)
{
    TermView* tv = (TermView*)vrnGetCookie(wnd);
    if (!tv || key < 0 || key >= 256)
        return;
    if (!down)
    {
        tv->keys[key >> 3] &= (uint8_t) ~(1 << (key & 7));
        return;
    }
    if (key == VRN_ESCAPE)
    {
        // term_close frees tv, so nothing may touch it after this call.
        term_close(wnd);
        return;
    }
    // A key held down repeats its press; full screen toggles once per press.
    bool held = tv->keys[key >> 3] & (1 << (key & 7));
    if (key == VRN_F11 && !held)
    {
        WndMode mode = vrnGetRect(wnd, nullptr, nullptr) == VRN_WND_FULLSCREEN ? VRN_WND_NORMAL : VRN_WND_FULLSCREEN;
        vrnSetRect(wnd, nullptr, mode);
    }
    tv->keys[key >> 3] |= (uint8_t)(1 << (key & 7));
}

void term_keyb_focus(VRN_WND* wnd, bool)
{
    TermView* tv = (TermView*)vrnGetCookie(wnd);
    // Gaining and losing focus both clear the keys, since a key let go in another window may never
    // report its release here.
    if (tv)
        memset(tv->keys, 0, sizeof(tv->keys));
}

void term_mouse(VRN_WND* wnd, int x, int y, MouseInfo info)
{
    TermView* tv = (TermView*)vrnGetCookie(wnd);
    if (!tv)
        return;
    int kind = info & VRN_MOUSE_KIND;
    if (kind == VRN_MOUSE_LEFT_DOWN || kind == VRN_MOUSE_RIGHT_DOWN)
    {
        tv->mouse_drag++;
        if (tv->mouse_drag == 2)
            tv->mouse_jump = 1;
    }
    else if ((kind == VRN_MOUSE_LEFT_UP || kind == VRN_MOUSE_RIGHT_UP) && tv->mouse_drag > 0)
        tv->mouse_drag--;
    tv->mouse_x = x;
    tv->mouse_y = y;
}
