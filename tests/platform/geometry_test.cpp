// Modes and rectangles against a real server, the test standing in for the
// window manager: it reads the requests sent to the root window and sets
// the frame extents a manager would.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/platform.h"
#include "tests/platform/recorder.h"

namespace {
struct Message
{
    std::string type;
    std::vector<long> data;
};

// Client messages that reached the root window so far.
std::vector<Message> RootMessages(Display* d)
{
    XSync(d, False);
    std::vector<Message> out;
    while (XPending(d))
    {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != ClientMessage)
            continue;
        char* name = XGetAtomName(d, ev.xclient.message_type);
        out.push_back({name, std::vector<long>(ev.xclient.data.l, ev.xclient.data.l + 5)});
        XFree(name);
    }
    return out;
}

void SetExtents(Display* d, Window w, std::vector<long> ext)
{
    XChangeProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char*)ext.data(), (int)ext.size());
    XSync(d, False);
}
}  // namespace

TEST(Geometry, FullScreenAndBackSpeakToTheWindowManager)
{
    TestDisplay t;
    XSelectInput(t, DefaultRootWindow((Display*)t), SubstructureNotifyMask);
    Recorder rec;
    GraphicsDesc gd = {};
    VRN_WND* wnd = rec.Open(&gd);
    ASSERT_NE(wnd, nullptr);
    vrnSetVisible(wnd, true);
    RootMessages(t);
    long fs = (long)XInternAtom(t, "_NET_WM_STATE_FULLSCREEN", False);

    ASSERT_TRUE(vrnSetRect(wnd, nullptr, VRN_WND_FULLSCREEN));
    EXPECT_EQ(vrnGetRect(wnd, nullptr, nullptr), VRN_WND_FULLSCREEN);
    std::vector<Message> m = RootMessages(t);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].type, "_NET_WM_FULLSCREEN_MONITORS");
    EXPECT_EQ(m[0].data, (std::vector<long>{0, 0, 0, 0, 1}));
    EXPECT_EQ(m[1].type, "_NET_WM_STATE");
    EXPECT_EQ(m[1].data, (std::vector<long>{1, fs, 0, 1, 0}));

    const int away[4] = {5000, 5000, 100, 100};
    EXPECT_FALSE(vrnSetRect(wnd, away, VRN_WND_FULLSCREEN));  // no screen there
    EXPECT_TRUE(RootMessages(t).empty());

    ASSERT_TRUE(vrnSetRect(wnd, nullptr, VRN_WND_NORMAL));
    EXPECT_EQ(vrnGetRect(wnd, nullptr, nullptr), VRN_WND_NORMAL);
    m = RootMessages(t);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].type, "_NET_WM_STATE");
    EXPECT_EQ(m[0].data, (std::vector<long>{0, fs, 0, 1, 0}));

    vrnClose(wnd);
    vrnLoop();
}

TEST(Geometry, FrameExtentsWidenTheNormalRectangleOnly)
{
    TestDisplay t;
    Recorder rec;
    GraphicsDesc gd = {};
    VRN_WND* wnd = rec.Open(&gd);
    ASSERT_NE(wnd, nullptr);
    vrnSetVisible(wnd, true);
    Window win = vrnGetXWindow(wnd);
    const int frame[4] = {100, 50, 400, 300};

    const struct
    {
        std::vector<long> extents;  // left, right, top, bottom as the manager sets them
        int outer[4];               // rectangle read back for the frame set above
    } cases[] = {
        {{}, {100, 50, 400, 300}},
        // Without a real frame the client stays where it was put: the
        // rectangle read back starts left and top of it.
        {{5, 6, 20, 7}, {95, 30, 400, 300}},
        {{5, 6, 20}, {100, 50, 400, 300}},  // malformed: no extents
    };
    for (const auto& c : cases)
    {
        if (!c.extents.empty())
            SetExtents(t, win, c.extents);
        ASSERT_TRUE(vrnSetRect(wnd, frame, VRN_WND_NORMAL));
        int xywh[4] = {}, wh[2] = {};
        EXPECT_EQ(vrnGetRect(wnd, xywh, wh), VRN_WND_NORMAL);
        EXPECT_EQ(std::vector<int>(xywh, xywh + 4), std::vector<int>(c.outer, c.outer + 4));
        bool valid = c.extents.size() == 4;
        EXPECT_EQ(wh[0], valid ? 400 - 11 : 400);
        EXPECT_EQ(wh[1], valid ? 300 - 27 : 300);
    }

    // Other modes read and set the client area.
    SetExtents(t, win, {5, 6, 20, 7});
    ASSERT_TRUE(vrnSetRect(wnd, frame, VRN_WND_BORDERLESS));
    int xywh[4] = {}, wh[2] = {};
    EXPECT_EQ(vrnGetRect(wnd, xywh, wh), VRN_WND_BORDERLESS);
    EXPECT_EQ(std::vector<int>(xywh, xywh + 4), (std::vector<int>{100, 50, 400, 300}));
    EXPECT_EQ(wh[0], 400);
    EXPECT_FALSE(vrnIsMaximized(wnd));

    vrnClose(wnd);
    vrnLoop();
}
