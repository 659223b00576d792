// The whole game in its window: started as a program in a content
// directory, steered with keys through XTest, watched through its output
// line, its window properties and its pixels, and closed by the window
// manager's request.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "platform/platform.h"
#include "tests/platform/recorder.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/view/game_process.h"

namespace {
constexpr int kUp = 111;  // evdev keycodes
constexpr int kQ = 24;
constexpr int kF11 = 95;
constexpr int kEscape = 9;
constexpr int kTab = 23;
constexpr int kM = 58;

// Waits for a _NET_WM_STATE request about full screen sent to the root
// window; its action (1 add, 0 remove), or -1 on timeout.
long FullScreenRequest(Display* d)
{
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom fs = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    for (int i = 0; i < 3000; i++)
    {
        while (XPending(d))
        {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == state && (Atom)ev.xclient.data.l[1] == fs)
                return ev.xclient.data.l[0];
        }
        usleep(10000);
    }
    return -1;
}

struct Size
{
    int w, h;
};

void TakeSize(void* cookie, VRN_ImageFormat, int w, int h, const void*, int, const void*)
{
    ((std::vector<Size>*)cookie)->push_back({w, h});
}

bool CollectFont(VRN_DirItem item, const char* name, void* cookie)
{
    auto* c = (std::pair<std::string, std::vector<Size>*>*)cookie;
    if (item == VRN_FILE)
        vrnLoadImage((c->first + "/" + name).c_str(), c->second, TakeSize);
    return true;
}

// The grid the view must choose for a window of w x h pixels and these
// fonts: the font nearest 9000 cells (the smaller on ties), capped at
// 160 x 90 cells.
std::string ExpectedTitle(std::vector<Size> fonts, int w, int h)
{
    int cw = 8, ch = 8;  // without a font
    double best = -1;
    std::sort(fonts.begin(), fonts.end(), [](Size a, Size b) { return a.w * a.h < b.w * b.h; });
    for (const Size& f : fonts)
    {
        double err = std::fabs(9000.0 - (double)(w * h) / ((f.w / 16) * (f.h / 16)));
        if (best < 0 || err < best)
            best = err, cw = f.w / 16, ch = f.h / 16;
    }
    return "VORNIC Term " + std::to_string(std::min(w / cw, 160)) + " x " + std::to_string(std::min(h / ch, 90));
}

double Distance(const Position& a, const Position& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Reads position lines until two in a row agree: the player stands still.
bool Rest(GameProcess& g, Position* pos)
{
    Position prev = {1e9, 1e9, 1e9};
    for (int i = 0; i < 60; i++)
    {
        if (!g.NextPosition(pos))
            return false;
        if (Distance(*pos, prev) < 0.005 && std::fabs(pos->z - prev.z) < 0.005)
            return true;
        prev = *pos;
    }
    return false;
}

// Reads position lines until the player is more than d units from p.
bool MovedFrom(GameProcess& g, const Position& p, double d, Position* now)
{
    for (int i = 0; i < 30; i++)
    {
        if (!g.NextPosition(now))
            return false;
        if (Distance(*now, p) > d)
            return true;
    }
    return false;
}

void Key(Display* d, int keycode, bool down)
{
    XTestFakeKeyEvent(d, (unsigned)keycode, down, CurrentTime);
    XFlush(d);
}

// Waits until the window's title is set and returns it.
std::string Title(Display* d, Window w)
{
    for (int i = 0; i < 3000; i++)
    {
        std::string t = ReadUtf8Property(d, w, "_NET_WM_NAME");
        if (!t.empty())
            return t;
        usleep(10000);
    }
    return "";
}
}  // namespace

TEST(Program, WindowGameMovesTurnsReleasesKeysOnFocusLossAndClosesCleanly)
{
    TempDir dir;
    std::string content = dir.Path() + "/content";
    std::string gen = std::string(VORNIC_BINARY_DIR "/tools/gen/vornic-gen --out '") + content + "' >/dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);

    std::vector<Size> fonts, icon;
    std::pair<std::string, std::vector<Size>*> scan(content + "/fonts", &fonts);
    vrnListDir(scan.first.c_str(), CollectFont, &scan);
    ASSERT_FALSE(fonts.empty());
    ASSERT_TRUE(vrnLoadImage((content + "/icons/app.png").c_str(), &icon, TakeSize));

    // Started elsewhere: the fonts and the icon are the content's.
    TestDisplay t;
    GameProcess game(dir.Path(), {"--content", content});
    Window win = FindGameWindow(t);
    ASSERT_NE(win, None);
    XClassHint hint = {};
    ASSERT_TRUE(XGetClassHint(t, win, &hint));
    EXPECT_STREQ(hint.res_name, "vornic");
    XFree(hint.res_name);
    XFree(hint.res_class);

    Position rest;
    ASSERT_TRUE(game.NextPosition(&rest)) << "no fps line";
    XWindowAttributes wa;
    XGetWindowAttributes(t, win, &wa);
    EXPECT_EQ(Title(t, win), ExpectedTitle(fonts, wa.width, wa.height));
    EXPECT_EQ(PropertyItems(t, win, "_NET_WM_ICON"), (long)icon[0].w * icon[0].h + 2);
    for (const std::string& line : game.lines())
        EXPECT_EQ(line.find("no font found"), std::string::npos) << line;

    ASSERT_TRUE(Rest(game, &rest)) << "the player never came to rest";
    XSetInputFocus(t, win, RevertToParent, CurrentTime);
    XSync(t, False);
    int w, h;
    std::vector<uint32_t> before = Screenshot(t, win, &w, &h);

    // Forward.
    Position p1, p2;
    Key(t, kUp, true);
    ASSERT_TRUE(MovedFrom(game, rest, 2.0, &p1)) << "Up did not move the player";
    Key(t, kUp, false);
    ASSERT_TRUE(Rest(game, &p1));
    EXPECT_NE(Screenshot(t, win, &w, &h), before);

    // Turn for one report interval (right after a report, until the next),
    // then forward again: a different heading.
    Key(t, kQ, true);
    Position turning;
    ASSERT_TRUE(game.NextPosition(&turning));
    Key(t, kQ, false);
    Key(t, kUp, true);
    ASSERT_TRUE(MovedFrom(game, p1, 2.0, &p2));
    Key(t, kUp, false);
    double a1 = std::atan2(p1.y - rest.y, p1.x - rest.x);
    double a2 = std::atan2(p2.y - p1.y, p2.x - p1.x);
    double turn = std::fabs(std::remainder(a2 - a1, 2 * M_PI));
    EXPECT_GT(turn, 20 * M_PI / 180) << "Q did not turn the player";
    ASSERT_TRUE(Rest(game, &p2));

    // Losing the focus lets go of the key that is still held.
    Key(t, kUp, true);
    Position walking;
    ASSERT_TRUE(MovedFrom(game, p2, 1.0, &walking));
    XSetInputFocus(t, None, RevertToNone, CurrentTime);
    XSync(t, False);
    Position stopped;
    EXPECT_TRUE(Rest(game, &stopped)) << "the player kept walking without the focus";
    Key(t, kUp, false);

    // The mouse steers while a button is held; a second button while the
    // first is held jumps; with both released the player stops. The pointer
    // below the centre walks the player back the way it came, which is
    // known to be free of walls wherever the walks above ended.
    Position p3, dragged;
    ASSERT_TRUE(Rest(game, &p3));
    XTestFakeMotionEvent(t, 0, wa.width / 2, wa.height * 3 / 4, CurrentTime);
    XTestFakeButtonEvent(t, 1, True, CurrentTime);
    XFlush(t);
    EXPECT_TRUE(MovedFrom(game, p3, 2.0, &dragged)) << "dragging did not move the player";
    XTestFakeButtonEvent(t, 3, True, CurrentTime);
    XTestFakeButtonEvent(t, 1, False, CurrentTime);
    XTestFakeButtonEvent(t, 3, False, CurrentTime);
    XFlush(t);
    EXPECT_TRUE(Rest(game, &dragged)) << "the player kept following the mouse";

    SendDeleteWindow(t, win);
    EXPECT_EQ(game.Wait(), 0);
}

TEST(Program, WithoutGameDataOrFontsTheWindowShowsOpenWater)
{
    // A directory without game data is the content only when named.
    TempDir dir;
    WritePlayerSprite(dir.File("sprites/player.xp"));
    TestDisplay t;
    XSelectInput(t, DefaultRootWindow((Display*)t), SubstructureNotifyMask);
    GameProcess game(dir.Path(), {"--content", dir.Path()});
    Window win = FindGameWindow(t);
    ASSERT_NE(win, None);

    std::string first;
    ASSERT_TRUE(game.NextLine(&first));
    EXPECT_NE(first.find("no font found"), std::string::npos) << first;
    EXPECT_NE(first.find(dir.Path() + "/fonts"), std::string::npos) << first;

    Position p;
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(game.NextPosition(&p));
    // Floating: under the water level of 55, less than a body height below.
    EXPECT_LT(p.z, 55);
    EXPECT_GT(p.z, 55 - 86.3);
    EXPECT_NEAR(p.x, 0, 0.01);
    EXPECT_NEAR(p.y, 15, 0.01);

    EXPECT_EQ(Title(t, win), "VORNIC Term 100 x 75");
    int w, h;
    std::vector<uint32_t> px = Screenshot(t, win, &w, &h);
    ASSERT_EQ(px.size(), (size_t)w * h);
    EXPECT_NE(px[(size_t)(h / 4) * w + w / 2], 0u) << "the water is drawn in its cell colours";

    // F11 asks the window manager for full screen, and again to leave it.
    XSetInputFocus(t, win, RevertToParent, CurrentTime);
    XSync(t, False);
    while (XPending(t))
    {
        XEvent ev;
        XNextEvent(t, &ev);
    }
    Key(t, kF11, true);
    Key(t, kF11, false);
    EXPECT_EQ(FullScreenRequest(t), 1);
    Key(t, kF11, true);
    Key(t, kF11, false);
    EXPECT_EQ(FullScreenRequest(t), 0);

    // The window opened without game data, but the run failed.
    SendDeleteWindow(t, win);
    EXPECT_EQ(game.Wait(), 1);
    for (size_t i = 1; i < game.lines().size(); i++)
        EXPECT_EQ(game.lines()[i].find("no font found"), std::string::npos) << "said again: " << game.lines()[i];
}

namespace {
// The full-screen requests sent to the root window that have arrived, and
// those that arrive within ms milliseconds.
std::vector<long> FullScreenRequests(Display* d, int ms)
{
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom fs = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    std::vector<long> got;
    XSync(d, False);
    for (int i = 0; i <= ms / 10; i++)
    {
        while (XPending(d))
        {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == state && (Atom)ev.xclient.data.l[1] == fs)
                got.push_back(ev.xclient.data.l[0]);
        }
        usleep(10000);
    }
    return got;
}

// The game in a content directory with its window focused and the root's
// requests selected.
struct FocusedGame
{
    TempDir dir;
    TestDisplay t;
    GameProcess* game = nullptr;
    Window win = None;

    FocusedGame()
    {
        WriteScene(dir.Path());
        XSelectInput(t, DefaultRootWindow((Display*)t), SubstructureNotifyMask);
        game = new GameProcess(dir.Path());
        win = FindGameWindow(t);
        Position p;
        if (win == None || !game->NextPosition(&p))
            return;
        XSetInputFocus(t, win, RevertToParent, CurrentTime);
        XSync(t, False);
        FullScreenRequests(t, 0);
    }
    ~FocusedGame() { delete game; }
};
}  // namespace

TEST(Program, F11HeldDownTogglesFullScreenOnce)
{
    FocusedGame g;
    ASSERT_NE(g.win, None);
    // Held for 1.5 s, long past the server's key repeat delay.
    XkbSetAutoRepeatRate(g.t, XkbUseCoreKbd, 200, 30);
    XAutoRepeatOn(g.t);
    Key(g.t, kF11, true);
    std::vector<long> held = FullScreenRequests(g.t, 1500);
    Key(g.t, kF11, false);
    std::vector<long> after = FullScreenRequests(g.t, 300);
    held.insert(held.end(), after.begin(), after.end());
    EXPECT_EQ(held, std::vector<long>{1});
    SendDeleteWindow(g.t, g.win);
    EXPECT_EQ(g.game->Wait(), 0);
}

TEST(Program, EscapeOrAWindowDestroyedByAnotherClientEndsTheGameCleanly)
{
    for (bool escape : {true, false})
    {
        SCOPED_TRACE(escape ? "Escape" : "destroyed");
        FocusedGame g;
        ASSERT_NE(g.win, None);
        if (escape)
        {
            Key(g.t, kEscape, true);
            Key(g.t, kEscape, false);
        }
        else
        {
            XDestroyWindow(g.t, g.win);
            XSync(g.t, False);
        }
        EXPECT_EQ(g.game->Wait(), 0);
    }
}

// A FIFO in place of the icon would keep the game waiting for a writer
// before its window shows; it counts as a missing icon.
TEST(Program, AFifoForTheIconCountsAsMissing)
{
    TempDir dir;
    WritePlayerSprite(dir.File("sprites/player.xp"));
    const std::string icon = dir.File("icons/app.png");
    ASSERT_EQ(mkfifo(icon.c_str(), 0644), 0);
    TestDisplay t;
    GameProcess game(dir.Path(), {"--content", dir.Path()});
    Window win = FindGameWindow(t);
    ASSERT_NE(win, None) << "no window: the game waits on the icon";
    Position p;
    ASSERT_TRUE(game.NextPosition(&p));
    EXPECT_EQ(PropertyItems(t, win, "_NET_WM_ICON"), -1) << "no icon is set";
    SendDeleteWindow(t, win);
    EXPECT_EQ(game.Wait(), 1);  // the run had no game data
}

// The served game in a window: the same loop with a server for its source.
// Its first picture comes, a key held changes it, and Escape ends the game
// and leaves the server with the player's reason.
TEST(Program, AServedGameInAWindowShowsTheServersPicturesAndEscapeLeaves)
{
    TempDir dir;
    WriteScene(dir.Path());
    const std::string sock = dir.Path() + "/game.sock";
    GameProcess server(dir.Path(), {"-serve", "unix:" + sock, "--threads", "2", "--content", dir.Path()});
    struct stat st;
    for (int i = 0; i < 3000 && stat(sock.c_str(), &st) != 0; i++)
        usleep(10000);
    ASSERT_EQ(stat(sock.c_str(), &st), 0) << "the server did not start";

    TestDisplay t;
    GameProcess client(dir.Path(), {"-join", "unix:" + sock, "--content", dir.Path()});
    Window win = FindGameWindow(t);
    ASSERT_NE(win, None);
    EXPECT_EQ(Title(t, win).rfind("VORNIC Term ", 0), 0u);
    XSetInputFocus(t, win, RevertToParent, CurrentTime);
    XSync(t, False);
    // Waits until the window's picture differs from from (a guard, not a
    // measure: pictures come as the server sends them).
    int w = 0, h = 0;
    auto changed = [&](const std::vector<uint32_t>& from) {
        for (int i = 0; i < 3000; i++)
        {
            std::vector<uint32_t> now = Screenshot(t, win, &w, &h);
            if (now != from)
                return now;
            usleep(10000);
        }
        return from;
    };
    const std::vector<uint32_t> blank = Screenshot(t, win, &w, &h);
    const std::vector<uint32_t> first = changed(blank);
    ASSERT_NE(first, blank) << "no picture came";
    // Standing still at last: two pictures alike.
    std::vector<uint32_t> standing = first;
    for (int i = 0; i < 300; i++)
    {
        usleep(20000);
        std::vector<uint32_t> now = Screenshot(t, win, &w, &h);
        if (now == standing)
            break;
        standing = now;
    }
    Key(t, kUp, true);
    EXPECT_NE(changed(standing), standing) << "walking did not change the picture";
    Key(t, kUp, false);
    Key(t, kEscape, true);
    Key(t, kEscape, false);
    EXPECT_EQ(client.Wait(), 0);
}

// Tab puts the status line on the picture's last row, M shows the map in
// place of the picture, Escape closes the map (the game goes on), and
// Escape once more ends the game.
TEST(Program, TabShowsTheStatusLineMTheMapAndEscapeClosesIt)
{
    FocusedGame g;
    ASSERT_NE(g.win, None);
    Position p;
    ASSERT_TRUE(Rest(*g.game, &p));
    int w = 0, h = 0;
    // The picture once it stands still: two shots alike, after an fps line.
    auto still = [&] {
        std::vector<uint32_t> last = Screenshot(g.t, g.win, &w, &h);
        for (int i = 0; i < 100; i++)
        {
            Position q;
            g.game->NextPosition(&q, 5);
            std::vector<uint32_t> now = Screenshot(g.t, g.win, &w, &h);
            if (now == last)
                break;
            last = now;
        }
        return last;
    };
    auto press = [&](int keycode) {
        Key(g.t, keycode, true);
        Key(g.t, keycode, false);
    };
    const std::vector<uint32_t> plain = still();
    press(kTab);
    const std::vector<uint32_t> status = still();
    ASSERT_EQ(status.size(), plain.size());
    // The top half is the same picture; the line is at the bottom.
    const size_t half = (size_t)w * (size_t)(h / 2);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + (long)half, status.begin()));
    EXPECT_NE(status, plain) << "Tab showed no status line";
    press(kM);
    const std::vector<uint32_t> map = still();
    EXPECT_FALSE(std::equal(map.begin(), map.begin() + (long)half, status.begin())) << "M showed no map";
    press(kEscape);
    EXPECT_EQ(still(), status) << "Escape did not close the map";
    press(kEscape);
    EXPECT_EQ(g.game->Wait(), 0);
}

// Edit mode in the window: F3, then the left button applies the tool under
// the pointer without steering the player, and Ctrl-S saves the game data,
// the old file kept as its backup.
TEST(Program, F3TheLeftButtonAndCtrlSEditAndSaveTheWorld)
{
    constexpr int kF3 = 69, kControl = 37, kS = 39;
    TempDir dir;
    const std::string content = dir.Path() + "/content";
    const std::string gen = std::string(VORNIC_BINARY_DIR "/tools/gen/vornic-gen --out '") + content + "' >/dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    const std::string path = content + "/vrn/game.vrn";
    const std::string original = ReadFile(path);

    TestDisplay t;
    GameProcess game(dir.Path(), {"--content", content});
    Window win = FindGameWindow(t);
    ASSERT_NE(win, None);
    Position rest;
    ASSERT_TRUE(Rest(game, &rest)) << "the player never came to rest";
    XSetInputFocus(t, win, RevertToParent, CurrentTime);
    XWindowAttributes wa;
    XGetWindowAttributes(t, win, &wa);
    Key(t, kF3, true);
    Key(t, kF3, false);
    // Two reports later edit mode is on and frames of it are drawn.
    Position on;
    ASSERT_TRUE(game.NextPosition(&on) && game.NextPosition(&on));

    // The land in front of the player's feet, clicked: the button held
    // does not walk.
    XTestFakeMotionEvent(t, 0, wa.width / 2, wa.height * 3 / 4, CurrentTime);
    XTestFakeButtonEvent(t, 1, True, CurrentTime);
    XFlush(t);
    Position held;
    ASSERT_TRUE(game.NextPosition(&held) && game.NextPosition(&held));
    EXPECT_LT(Distance(held, rest), 0.005) << "the button held steered the player in edit mode";
    XTestFakeButtonEvent(t, 1, False, CurrentTime);
    Key(t, kControl, true);
    Key(t, kS, true);
    Key(t, kS, false);
    Key(t, kControl, false);

    bool saved = false;
    for (int i = 0; i < 6000 && !saved; i++)
    {
        struct stat st;
        saved = stat(GameDataBackupPath(path).c_str(), &st) == 0;
        if (!saved)
            usleep(10000);
    }
    ASSERT_TRUE(saved) << "no save";
    EXPECT_EQ(ReadFile(GameDataBackupPath(path)), original);
    EXPECT_NE(ReadFile(path), original) << "the click made no edit";

    SendDeleteWindow(t, win);
    EXPECT_EQ(game.Wait(), 0);
}
