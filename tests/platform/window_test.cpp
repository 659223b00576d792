// Windows on a real X server: creation, placement, properties, the window
// manager's close request, hidden windows and the event loop's end.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/recorder.h"
#include "tests/platform/scenario.h"

namespace {
// Opens windows through a Recorder and asks the X server itself what became of them, so the
// library's own getters are not the only witness. ReadLongs and GetGeometry do the asking;
// ReadLongs gives an empty list for a property that is absent or not of format 32. Tests that need
// live events queue steps in a Recorder's scenario, each with an action and a condition to wait
// for, and then run vrnLoop. Closing the last window does not close the display: vrnLoop has to
// run after it, which is why the tests end with that call.
std::vector<long> ReadLongs(Display* d, Window w, const char* name)
{
    std::vector<long> out;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1 << 20 takes in the 258 items of the icon test in one
    // call. Xlib stores format 32 items as C longs whatever their width, hence the cast to long*.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32)
        out.assign((long*)data, (long*)data + items);
    // A property of another format has data to free as well, so this stands outside the check
    // above.
    if (data)
        XFree(data);
    return out;
}

struct Geometry
{
    int x, y;
    unsigned w, h;
};

Geometry GetGeometry(Display* d, Window w)
{
    Window root;
    Geometry g = {};
    unsigned border, depth;
    XGetGeometry(d, w, &root, &g.x, &g.y, &g.w, &g.h, &border, &depth);
    return g;
}
}  // namespace

TEST(Window, NullDescriptionsOpenNothing)
{
    PlatformInterface pi = {};
    GraphicsDesc gd = {};
    EXPECT_EQ(vrnOpen(nullptr, &gd, nullptr), nullptr);
    EXPECT_EQ(vrnOpen(&pi, nullptr, nullptr), nullptr);
    // A refused open must not leave a display connection behind.
    EXPECT_FALSE(vrnIsDisplayOpen());
}

TEST(Window, OpensCentredHiddenAndShowingFillsThePlacement)
{
    TestDisplay t;
    Recorder rec;
    const int placement[4] = {0, 0, 1920, 1080};
    GraphicsDesc gd = {0, 32, 8, 0, 0, placement, VRN_WND_CURRENT};
    VRN_WND* wnd = rec.Open(&gd);
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(rec.init_had_context);
    ASSERT_EQ(rec.resizes.size(), 1u);
    EXPECT_EQ(rec.resizes[0], std::make_pair(800, 600));
    EXPECT_EQ(vrnGetRect(wnd, nullptr, nullptr), VRN_WND_NORMAL);
    EXPECT_FALSE(vrnGetVisible(wnd));

    Window win = vrnGetXWindow(wnd);
    Geometry g = GetGeometry(t, win);
    // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240: the window is centred in the placement,
    // not on the test server's 1280 x 1024 screen.
    EXPECT_EQ(g.x, 560);
    EXPECT_EQ(g.y, 240);
    EXPECT_EQ(g.w, 800u);
    EXPECT_EQ(g.h, 600u);
    XWindowAttributes wa;
    XGetWindowAttributes(t, win, &wa);
    EXPECT_EQ(wa.map_state, IsUnmapped);

    XClassHint hint = {};
    ASSERT_TRUE(XGetClassHint(t, win, &hint));
    EXPECT_STREQ(hint.res_name, "vornic");
    EXPECT_STREQ(hint.res_class, "VRN");
    // Xlib allocates both strings, and the caller frees each of them.
    XFree(hint.res_name);
    XFree(hint.res_class);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(t, win, &name));
    EXPECT_STREQ(name, "vornic");
    XFree(name);
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(t, win, &protocols, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(t, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    vrnSetVisible(wnd, true);
    EXPECT_TRUE(vrnGetVisible(wnd));
    g = GetGeometry(t, win);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.w, 1920u);
    EXPECT_EQ(g.h, 1080u);
    std::vector<long> hints = ReadLongs(t, win, "_MOTIF_WM_HINTS");
    // The first item, 2, says that the third one, the decorations, counts; 1 there asks for all of
    // them. A borderless window has 0 in that place.
    EXPECT_EQ(hints, (std::vector<long>{2, 0, 1, 0, 0}));

    vrnClose(wnd);
    EXPECT_TRUE(vrnIsDisplayOpen());
    vrnLoop();
    EXPECT_FALSE(vrnIsDisplayOpen());
}

TEST(Window, TitleAndIconProperties)
{
    TestDisplay t;
    Recorder rec;
    GraphicsDesc gd = {};
    VRN_WND* wnd = rec.Open(&gd);
    ASSERT_NE(wnd, nullptr);
    Window win = vrnGetXWindow(wnd);

    char buf[64];
    EXPECT_EQ(vrnGetTitle(wnd, buf, sizeof(buf)), 0);  // no _NET_WM_NAME yet
    vrnSetTitle(wnd, "VORNIC Term 160 x 90 \xc3\xa9");
    // The length is in bytes: 21 of ASCII and two for the accented letter.
    EXPECT_EQ(vrnGetTitle(wnd, buf, sizeof(buf)), 23);
    EXPECT_STREQ(buf, "VORNIC Term 160 x 90 \xc3\xa9");
    // Seven bytes hold six characters and the terminator. The result is the length copied, not
    // that of the whole title.
    EXPECT_EQ(vrnGetTitle(wnd, buf, 7), 6);
    EXPECT_STREQ(buf, "VORNIC");
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // Asking for UTF8_STRING makes the type part of the check: under another type the server would
    // return no items.
    ASSERT_EQ(XGetWindowProperty(t, win, XInternAtom(t, "_NET_WM_ICON_NAME", False), 0, 64, False,
                                 XInternAtom(t, "UTF8_STRING", False), &type, &format, &items, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string((char*)data, items), "VORNIC Term 160 x 90 \xc3\xa9");
    XFree(data);

    // 16 x 16 RGBA pixels, each (x, y, 7, 200).
    std::vector<unsigned char> px(16 * 16 * 4);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
        {
            unsigned char* p = &px[(y * 16 + x) * 4];
            p[0] = (unsigned char)x, p[1] = (unsigned char)y, p[2] = 7, p[3] = 200;
        }
    EXPECT_TRUE(vrnSetIconData(wnd, VRN_RGBA8, 16, 16, px.data(), 0, nullptr));
    std::vector<long> icon = ReadLongs(t, win, "_NET_WM_ICON");
    // Width, height and 16 x 16 = 256 pixels make 258 items.
    ASSERT_EQ(icon.size(), 258u);
    EXPECT_EQ(icon[0], 16);
    EXPECT_EQ(icon[1], 16);
    // Format 32 items arrive as longs, sign-extended.
    EXPECT_EQ((unsigned long)icon[2 + 0] & 0xFFFFFFFF, 0xC8000007ul);
    // Column 5 of row 3 is item 2 + 48 + 5 = 55. Its RGBA bytes 5, 3, 7, 200 are packed as ARGB,
    // so alpha 200 (C8) comes first.
    EXPECT_EQ((unsigned long)icon[2 + 16 * 3 + 5] & 0xFFFFFFFF, 0xC8050307ul);

    EXPECT_FALSE(vrnSetIcon(wnd, "no/such/icon.png"));
    EXPECT_EQ(ReadLongs(t, win, "_NET_WM_ICON").size(), 258u);  // unchanged

    vrnClose(wnd);
    vrnLoop();
}

TEST(Window, CloseRequestEndsTheLoopWithOrWithoutACloseCallback)
{
    for (bool with_close : {true, false})
    {
        SCOPED_TRACE(with_close ? "close callback calls vrnClose" : "no close callback");
        TestDisplay t;
        Recorder rec;
        rec.with_close = with_close;
        GraphicsDesc gd = {};
        VRN_WND* wnd = rec.Open(&gd);
        ASSERT_NE(wnd, nullptr);
        vrnSetVisible(wnd, true);
        Window win = vrnGetXWindow(wnd);
        // The request goes out only after a few frames, when the loop is known to be running.
        rec.scenario.Add("frames", nullptr, [&] { return rec.frames > 2; });
        // The condition never holds, so this step cannot complete: the loop has to end through the
        // close request itself.
        rec.scenario.Add(
            "close request", [&] { SendDeleteWindow(t, win); }, [] { return false; });
        rec.keep_running = true;
        vrnLoop();
        EXPECT_FALSE(rec.scenario.failed);
        EXPECT_EQ(rec.closes, with_close ? 1 : 0);
        EXPECT_FALSE(vrnIsDisplayOpen());
        XWindowAttributes wa;
        // Syncing first brings out errors of earlier requests while they still count. After that
        // the query on the destroyed window may fail without Xlib's default handler ending the
        // program.
        XSync(t, False);
        t.IgnoreErrors();
        EXPECT_FALSE(XGetWindowAttributes(t, win, &wa));  // gone from the server
    }
}

TEST(Window, HiddenWindowGetsEventsButNoFramesAndKeepsItsRequestedRect)
{
    TestDisplay t;
    Recorder shown, hidden;
    shown.close_calls_vrnClose = true;
    GraphicsDesc gd = {};
    VRN_WND* a = shown.Open(&gd);
    VRN_WND* b = hidden.Open(&gd);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    vrnSetVisible(a, true);
    // Left, top, width and height, as the check after showing the window confirms.
    const int request[4] = {10, 20, 300, 200};
    EXPECT_TRUE(vrnSetRect(b, request, VRN_WND_BORDERLESS));
    Geometry g = GetGeometry(t, vrnGetXWindow(b));
    EXPECT_EQ(g.w, 800u);  // only stored while hidden
    // The new mode is reported at once, although the size on the server is still the old one.
    EXPECT_EQ(vrnGetRect(b, nullptr, nullptr), VRN_WND_BORDERLESS);

    shown.keep_running = true;
    shown.scenario.Add("frames", nullptr, [&] { return shown.frames > 2; });
    shown.scenario.Add(
        "key sent to the hidden window",
        [&] {
            XEvent ev = {};
            ev.xkey.type = KeyPress;
            ev.xkey.window = vrnGetXWindow(b);
            ev.xkey.root = DefaultRootWindow((Display*)t);
            // The last check expects this keycode to arrive as VRN_A.
            ev.xkey.keycode = 38;
            ev.xkey.same_screen = True;
            // The event is sent straight to the window, since X gives no keyboard focus to an
            // unmapped one.
            XSendEvent(t, vrnGetXWindow(b), False, KeyPressMask, &ev);
            // Without the flush the event could stay in Xlib's output buffer while the step waits
            // for it.
            XFlush(t);
        },
        [&] { return !hidden.keys.empty(); });
    // More frames of the shown window give the hidden one time to draw by mistake before its count
    // is compared with 0.
    shown.scenario.Add("hidden stays unrendered", nullptr, [&] { return shown.frames > 10; });
    shown.scenario.Add(
        "show the second window",
        [&] {
            EXPECT_EQ(hidden.frames, 0);
            vrnSetVisible(b, true);
            Geometry shown_at = GetGeometry(t, vrnGetXWindow(b));
            EXPECT_EQ(shown_at.x, 10);
            EXPECT_EQ(shown_at.y, 20);
            EXPECT_EQ(shown_at.w, 300u);
            EXPECT_EQ(shown_at.h, 200u);
            EXPECT_EQ(ReadLongs(t, vrnGetXWindow(b), "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0, 0}));
        },
        [&] { return hidden.frames > 2; });
    shown.scenario.Add(
        "close the second window", [&] { vrnClose(b); }, nullptr);
    vrnLoop();
    // One press and no release was sent, so a second entry would mean a duplicate.
    ASSERT_EQ(hidden.keys.size(), 1u);
    EXPECT_EQ(hidden.keys[0], std::make_pair(VRN_A, true));
}

TEST(Window, OpeningAnotherWindowKeepsTheCurrentContextAndSharesObjects)
{
    TestDisplay t;
    Recorder first, second;
    GraphicsDesc gd = {};
    VRN_WND* a = first.Open(&gd);
    ASSERT_NE(a, nullptr);
    GLXContext ctx_a = glXGetCurrentContext();
    ASSERT_NE(ctx_a, nullptr);
    GLuint tex = 0;
    // glCreateTextures makes a texture object at once. A name from glGenTextures would not count
    // for glIsTexture until it was bound.
    glCreateTextures(GL_TEXTURE_2D, 1, &tex);
    ASSERT_NE(tex, 0u);

    bool shared = false;
    GLXContext ctx_b = nullptr;
    // The new context has to be examined in this callback, because the first window's context is
    // current again by the time Open returns.
    second.on_init = [&] {
        ctx_b = glXGetCurrentContext();
        shared = glIsTexture(tex);
    };
    VRN_WND* b = second.Open(&gd, a);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(ctx_b, ctx_a);
    EXPECT_TRUE(shared);
    EXPECT_EQ(glXGetCurrentContext(), ctx_a);  // restored after opening

    vrnClose(b);
    EXPECT_EQ(glXGetCurrentContext(), ctx_a);  // closing another window keeps it
    vrnClose(a);
    // Closing the window that owns the current context leaves none current.
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    vrnLoop();
    EXPECT_FALSE(vrnIsDisplayOpen());
}

TEST(Window, IconsTooLargeForOneRequestAreRefused)
{
    Recorder rec;
    GraphicsDesc gd = {};
    VRN_WND* wnd = rec.Open(&gd);
    ASSERT_NE(wnd, nullptr);
    std::vector<uint8_t> grey(4096 * 4096, 128);
    // 16 M items: beyond what the server takes in one request.
    EXPECT_FALSE(vrnSetIconData(wnd, VRN_LUMINANCE8, 4096, 4096, grey.data(), 0, nullptr));
    EXPECT_FALSE(vrnSetIconData(wnd, VRN_LUMINANCE8, 0, 16, grey.data(), 0, nullptr));
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits. The buffer holds only 4096 x 4096 bytes,
    // so the refusal must come before any pixel is read.
    EXPECT_FALSE(vrnSetIconData(wnd, VRN_LUMINANCE8, 65536, 65536, grey.data(), 0, nullptr));
    // 4096 pixels and the two sizes fit, and the refusals before have not spoiled the window.
    EXPECT_TRUE(vrnSetIconData(wnd, VRN_LUMINANCE8, 64, 64, grey.data(), 0, nullptr));
    vrnClose(wnd);
    vrnLoop();
}
