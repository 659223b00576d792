// Keys, text, focus and the pointer, sent through the XTest extension to a
// real window and read back from its callbacks and the polling functions.
#include <gtest/gtest.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <clocale>

#include "platform/platform.h"
#include "tests/platform/recorder.h"

namespace {
// Sends fake key, button and motion events over the test's own X connection and checks what the
// window reports. The events are queued from steps that run inside the render callback, so the
// platform loop can deliver them between frames. Each step acts once and waits for its condition,
// and the next step's action then checks what arrived. The order matters: pointer position, focus
// and held buttons carry over from step to step. Keycodes here are the server's, not KeyInfo
// values.
void Key(Display* d, int keycode, bool down)
{
    XTestFakeKeyEvent(d, (unsigned)keycode, down, CurrentTime);
    XFlush(d);
}

void Button(Display* d, int button, bool down)
{
    XTestFakeButtonEvent(d, (unsigned)button, down, CurrentTime);
    XFlush(d);
}
}  // namespace

TEST(Input, KeysTextFocusAndPointerReachTheCallbacks)
{
    setlocale(LC_ALL, "C.UTF-8");
    TestDisplay t;
    Recorder rec;
    GraphicsDesc gd = {};
    VRN_WND* wnd = rec.Open(&gd);
    ASSERT_NE(wnd, nullptr);
    vrnSetVisible(wnd, true);
    Scenario& s = rec.scenario;
    // Makes the render callback run the steps and close the window after the last, which lets
    // vrnLoop return.
    rec.keep_running = true;

    // Keycode 120 types e acute from here on.
    KeySym eacute = XK_eacute;
    // This changes the mapping for the whole server, so it is undone at the end of the test.
    XChangeKeyboardMapping(t, 120, 1, &eacute, 1);
    XSync(t, False);

    // The lambdas hold references to locals, which is fine because vrnLoop runs them before this
    // function returns.
    s.Add(
        "pointer inside",
        [&] {
            // The motion is in root coordinates; the same numbers come back as client coordinates
            // only while the client area sits at the root's origin.
            XTestFakeMotionEvent(t, 0, 100, 120, CurrentTime);
            XFlush(t);
        },
        [&] { return !rec.mice.empty() && rec.mouse_xy.back() == std::make_pair(100, 120); });
    s.Add(
        "focus",
        [&] {
            rec.mice.clear();
            vrnSetFocus(wnd);
        },
        [&] { return !rec.focus.empty(); });
    s.Add(
        "F11 down and up",
        [&] {
            EXPECT_TRUE(rec.focus.back());
            EXPECT_TRUE(vrnGetFocus(wnd));
            Key(t, 95, true);
            Key(t, 95, false);
        },
        [&] { return rec.keys.size() >= 2; });
    s.Add(
        "keycode 200, then an unmapped keycode, then A",
        [&] {
            EXPECT_EQ(rec.keys[0], std::make_pair(VRN_F11, true));
            EXPECT_TRUE(rec.held_while_delivered[0]);  // the key being delivered counts as held
            EXPECT_EQ(rec.keys[1], std::make_pair(VRN_F11, false));
            rec.keys.clear();
            // Keycode 200 is delivered as VRN_NONE down and up, while 97 causes no callback. Three
            // entries are therefore enough to reach the press of A.
            Key(t, 200, true);
            Key(t, 200, false);
            Key(t, 97, true);
            Key(t, 97, false);
            Key(t, 38, true);
        },
        [&] { return rec.keys.size() >= 3; });
    s.Add(
        "A held, polled",
        [&] {
            EXPECT_EQ(rec.keys[0], std::make_pair(VRN_NONE, true));
            EXPECT_EQ(rec.keys[1], std::make_pair(VRN_NONE, false));
            EXPECT_EQ(rec.keys[2], std::make_pair(VRN_A, true));
            EXPECT_TRUE(vrnGetKeyb(wnd, VRN_A));
            EXPECT_FALSE(vrnGetKeyb(wnd, VRN_S));
            EXPECT_FALSE(vrnGetKeyb(wnd, VRN_F13));
            EXPECT_FALSE(vrnGetKeyb(wnd, VRN_NONE));
            // One past VRN_OEM_QUOTATION, the value 116: a number outside the named keys reads as
            // not held.
            EXPECT_FALSE(vrnGetKeyb(wnd, (KeyInfo)117));
            Key(t, 38, false);
        },
        [&] { return rec.keys.size() >= 4; });
    s.Add(
        "text of a and e acute",
        [&] {
            EXPECT_FALSE(vrnGetKeyb(wnd, VRN_A));
            // The earlier press of A produced text too, so it is dropped before typing.
            rec.chars.clear();
            Key(t, 38, true);
            Key(t, 38, false);
            Key(t, 120, true);
            Key(t, 120, false);
        },
        [&] { return rec.chars.size() >= 2; });
    s.Add(
        "buttons and wheel",
        [&] {
            EXPECT_EQ(rec.chars, (std::vector<wchar_t>{L'a', (wchar_t)0xE9}));
            rec.mice.clear();
            Button(t, 1, true);
            Button(t, 3, true);
            Button(t, 1, false);
            Button(t, 3, false);
            Button(t, 4, true);
            Button(t, 4, false);
            Button(t, 2, true);
            Button(t, 2, false);
            Button(t, 8, true);
            Button(t, 8, false);
        },
        [&] { return rec.mice.size() >= 10; });
    s.Add(
        "move with a button held",
        [&] {
            // The low four bits are the action, the higher ones the buttons held after it: 0x10
            // left, 0x20 right, 0x40 middle. Releasing left while right is down gives 3 | 0x20.
            // Only the press of wheel button 4 gives 8; its release, and both events of button 8,
            // arrive as 0.
            EXPECT_EQ(rec.mice, (std::vector<int>{2 | 0x10, 4 | 0x10 | 0x20, 3 | 0x20, 5, 8, 0, 6 | 0x40, 7, 0, 0}));
            int x = -1, y = -1;
            EXPECT_EQ(vrnGetMouse(wnd, &x, &y), VRN_MOUSE_MOVE);
            EXPECT_EQ(x, 100);
            EXPECT_EQ(y, 120);
            rec.mice.clear();
            Button(t, 1, true);
            XTestFakeMotionEvent(t, 0, 50, 60, CurrentTime);
            XFlush(t);
        },
        [&] { return rec.mice.size() >= 2; });
    s.Add(
        "leave",
        [&] {
            EXPECT_EQ(rec.mice[1], VRN_MOUSE_MOVE | VRN_MOUSE_LEFT);
            EXPECT_EQ(vrnGetMouse(wnd, nullptr, nullptr), VRN_MOUSE_MOVE | VRN_MOUSE_LEFT);
            Button(t, 1, false);
            // The release may still be delivered after this clear, so the wait looks at the last
            // entry, not the first.
            rec.mice.clear();
            // This point lies outside the window.
            XTestFakeMotionEvent(t, 0, 1000, 900, CurrentTime);
            XFlush(t);
        },
        [&] { return !rec.mice.empty() && (rec.mice.back() & 0x0F) == VRN_MOUSE_LEAVE; });
    s.Add(
        "enter",
        [&] {
            XTestFakeMotionEvent(t, 0, 10, 10, CurrentTime);
            // The wait ends on a move, by which time the enter event may no longer be last. The
            // list is not cleared again, so the loop after vrnLoop can search it.
            XFlush(t);
        },
        [&] { return (rec.mice.back() & 0x0F) == VRN_MOUSE_MOVE; });
    s.Add(
        "focus lost",
        [&] {
            // With no focus window at all, the window must see its focus go.
            XSetInputFocus(t, None, RevertToNone, CurrentTime);
            XFlush(t);
        },
        [&] { return rec.focus.back() == false; });
    vrnLoop();
    EXPECT_FALSE(rec.scenario.failed);
    bool entered = false;
    for (int m : rec.mice)
        entered |= m == VRN_MOUSE_ENTER;
    EXPECT_TRUE(entered);
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(t, 120, 1, &none, 1);
    XSync(t, False);
}
