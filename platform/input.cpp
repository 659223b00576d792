// Keys, typed text and pointer events of the loop, and the polling of keys
// and pointer.
#include <cstring>

#include "platform/window.h"

// Writes the decoded characters to out without a terminator and returns their number. Each takes
// at least one byte, so out never needs more than len entries. Decoding stops at len or at a zero
// byte. For C3 A9, the lead byte leaves 3 with one byte to follow, and (3 << 6) | 0x29 gives 0xE9.
int vrnDecodeUTF8(const char* s, int len, wchar_t* out)
{
    int n = 0;
    int i = 0;
    while (i < len && s[i])
    {
        unsigned char b = (unsigned char)s[i];
        int follow;
        unsigned c;
        if (b < 0x80)
            follow = 0, c = b;
        else if ((b & 0xE0) == 0xC0)
            follow = 1, c = b & 0x1F;
        else if ((b & 0xF0) == 0xE0)
            follow = 2, c = b & 0x0F;
        else if ((b & 0xF8) == 0xF0)
            follow = 3, c = b & 0x07;
        else
        {
            // A byte that starts no sequence is passed over.
            i++;
            continue;
        }
        i++;
        int k = 0;
        // Stops at the first byte that is not a continuation and leaves i on it, so a broken
        // sequence does not swallow the character after it.
        for (; k < follow && i < len && ((unsigned char)s[i] & 0xC0) == 0x80; k++, i++)
            c = (c << 6) | ((unsigned char)s[i] & 0x3F);
        if (k < follow)
            continue;  // cut short: the next byte starts anew
        out[n++] = (wchar_t)c;
    }
    return n;
}

void HandleKeyPress(VRN_WND* wnd, XKeyEvent* ev)
{
    const PlatformInterface& api = wnd->platform_api;
    if (api.keyb_key && ev->keycode <= 127)
    {
        // While the callback runs, pressed_key makes vrnGetKeyb report this key as held without
        // asking the server.
        wnd->pressed_key = vrnKeycodeToKey((int)ev->keycode);
        api.keyb_key(wnd, wnd->pressed_key, true);
        // The window is looked up again through the event, since wnd may already be destroyed and
        // must not be touched before this check.
        if (FindWindow(ev->window) != wnd)
            return;  // closed by the callback
        wnd->pressed_key = VRN_NONE;
    }
    if (wnd->ic)
    {
        char buf[20];
        KeySym sym;
        Status status;
        int len = Xutf8LookupString(wnd->ic, ev, buf, sizeof(buf), &sym, &status);
        // On overflow the buffer holds nothing usable.
        bool chars_ready = status == XLookupChars || status == XLookupBoth;
        if (len > 0 && chars_ready && api.keyb_char)
        {
            // As large as buf, which is enough because no character decodes from less than one
            // byte.
            wchar_t chars[20];
            int n = vrnDecodeUTF8(buf, len, chars);
            for (int i = 0; i < n; i++)
                api.keyb_char(wnd, chars[i]);
        }
    }
    else
    {
        char buf[32];
        KeySym sym;
        int len = XLookupString(ev, buf, sizeof(buf), &sym, nullptr);
        // Without an input context the text comes as Latin-1, whose byte values equal the
        // character codes, so no decoding is needed.
        if (api.keyb_char)
            for (int i = 0; i < len && i < (int)sizeof(buf); i++)
                api.keyb_char(wnd, (wchar_t)(unsigned char)buf[i]);
    }
}

void HandleKeyRelease(VRN_WND* wnd, XKeyEvent* ev, bool detectable_repeat)
{
    // Without detectable repeat, a held key sends release and press pairs with the same time and
    // keycode; such a release is dropped so that the key appears to stay down. The queue is
    // checked first because XPeekEvent would block on an empty one.
    if (!detectable_repeat && XEventsQueued(dpy, QueuedAlready) > 0)
    {
        XEvent next;
        XPeekEvent(dpy, &next);
        if (next.type == KeyPress && next.xkey.time == ev->time && next.xkey.keycode == ev->keycode)
            return;
    }
    if (wnd->platform_api.keyb_key && ev->keycode <= 127)
        wnd->platform_api.keyb_key(wnd, vrnKeycodeToKey((int)ev->keycode), false);
}

namespace {
int HeldFlags(unsigned state)
{
    int f = 0;
    if (state & Button1Mask)
        f |= VRN_MOUSE_LEFT;
    // X numbers the middle button 2 and the right one 3.
    if (state & Button3Mask)
        f |= VRN_MOUSE_RIGHT;
    if (state & Button2Mask)
        f |= VRN_MOUSE_MIDDLE;
    return f;
}

// The held flag of a button, for its own press and release.
int ButtonFlag(unsigned button)
{
    return button == 1 ? VRN_MOUSE_LEFT : button == 3 ? VRN_MOUSE_RIGHT : button == 2 ? VRN_MOUSE_MIDDLE : 0;
}
}  // namespace

// The state in an X button event is the one just before it, so a press adds its own held flag and
// a release removes it. Pressing left while right is held gives LEFT_DOWN with both LEFT and
// RIGHT; releasing left then gives LEFT_UP with RIGHT alone.
int vrnMouseInfoOf(int type, unsigned button, unsigned state)
{
    int held = HeldFlags(state);
    switch (type)
    {
    case MotionNotify: return VRN_MOUSE_MOVE | held;
    case EnterNotify: return VRN_MOUSE_ENTER | held;
    case LeaveNotify: return VRN_MOUSE_LEAVE | held;
    case ButtonPress: {
        static const int kinds[6] = {0,
                                     VRN_MOUSE_LEFT_DOWN,
                                     VRN_MOUSE_MIDDLE_DOWN,
                                     VRN_MOUSE_RIGHT_DOWN,
                                     VRN_MOUSE_WHEEL_UP,
                                     VRN_MOUSE_WHEEL_DOWN};
        // Buttons 4 and 5 are the wheel. They have no held flag, and their releases yield
        // VRN_MOUSE_NONE below, so a wheel notch is reported once.
        if (button < 1 || button > 5)
            return VRN_MOUSE_NONE;
        return kinds[button] | held | ButtonFlag(button);
    }
    case ButtonRelease: {
        static const int kinds[4] = {0, VRN_MOUSE_LEFT_UP, VRN_MOUSE_MIDDLE_UP, VRN_MOUSE_RIGHT_UP};
        if (button < 1 || button > 3)
            return VRN_MOUSE_NONE;
        return kinds[button] | (held & ~ButtonFlag(button));
    }
    default: return VRN_MOUSE_NONE;
    }
}

void HandlePointer(VRN_WND* wnd, XEvent* ev)
{
    if (!wnd->platform_api.mouse)
        return;
    int x, y;
    unsigned button = 0, state;
    switch (ev->type)
    {
    case ButtonPress:
    case ButtonRelease:
        x = ev->xbutton.x, y = ev->xbutton.y, button = ev->xbutton.button, state = ev->xbutton.state;
        break;
    case MotionNotify: x = ev->xmotion.x, y = ev->xmotion.y, state = ev->xmotion.state; break;
    // Dispatch sends only pointer events here, so what remains is entering or leaving the window.
    default: x = ev->xcrossing.x, y = ev->xcrossing.y, state = ev->xcrossing.state; break;
    }
    wnd->platform_api.mouse(wnd, x, y, (MouseInfo)vrnMouseInfoOf(ev->type, button, state));
}

bool vrnGetKeyb(VRN_WND* wnd, KeyInfo key)
{
    if (!wnd || key < 1 || key > 116)
        return false;
    if (key == wnd->pressed_key)
        return true;
    int kc = vrnKeyToKeycode(key);
    // Keycode 0 marks a key with no entry in the keymap, such as F13; it reads as not pressed.
    if (!kc)
        return false;
    XSync(dpy, False);
    char keys[32];
    XQueryKeymap(dpy, keys);
    // The server's answer holds one bit per keycode: for SPACE, keycode 65, that is bit 1 of byte
    // 8.
    return (keys[kc >> 3] >> (kc & 7)) & 1;
}

MouseInfo vrnGetMouse(VRN_WND* wnd, int* x, int* y)
{
    if (!wnd)
        return VRN_MOUSE_NONE;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    // Fails when the pointer is on another X screen; x and y are then left as they were.
    if (!XQueryPointer(dpy, wnd->win, &root, &child, &rx, &ry, &wx, &wy, &mask))
        return VRN_MOUSE_NONE;
    if (x)
        *x = wx;
    if (y)
        *y = wy;
    return (MouseInfo)(VRN_MOUSE_MOVE | HeldFlags(mask));
}

void vrnCharSync(VRN_WND* wnd)
{
    if (!wnd || !wnd->ic)
        return;
    // Resetting the context abandons a half-composed character. The returned text belongs to the
    // caller and is freed without reaching keyb_char.
    char* pending = Xutf8ResetIC(wnd->ic);
    if (pending)
        XFree(pending);
}
