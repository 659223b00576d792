// The chat line in the window of `vornic -join` under a private Xvfb (Mesa's
// OpenGL), keys typed through XTEST with xdotool: the key presses' text
// types it, Enter sends it, Escape closes it and leaves the window open,
// and Escape again closes the window. Skipped where no window can open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/x_server.h"
#include "tests/support/run_program.h"
#include "still_world.h"

namespace {
int Xdotool(const std::vector<std::string>& args, std::string* out = nullptr)
{
    std::vector<std::string> all = {"/usr/bin/xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, "/", out, nullptr);
}

// The picture's text cells as one string, every other cell '`'.
std::string Text(const Viewer& v)
{
    std::string shown;
    for (const AnsiCell& c : v.Picture())
        shown += c.fg == TEXT_FG && c.bg == TEXT_BG ? (char)c.gl : '`';
    return shown;
}

// Frames until the picture holds text as a chat line, up to a bound.
bool Shows(Viewer& v, const std::string& text)
{
    for (int frames = 0; frames < 900; frames++)
    {
        if (Text(v).find(" " + text + " ") != std::string::npos)
            return true;
        if (!v.Frame())
            return false;
    }
    ADD_FAILURE() << "never shown: " << text;
    return false;
}
}  // namespace

TEST(WindowChat, KeyPressesTypeTheLine)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed (tools/setup.sh --test installs it)";
    XServer x;
    ASSERT_NE(x.display(), "") << "Xvfb did not start";
    EditContent content;
    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    // What the X and GL libraries leak is theirs; Mesa's driver kept loaded
    // so that its leaks carry its name.
    WriteFile(dir.File("lsan.supp"), ThirdPartyLeaks());
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = {"-join", server.Address(), "--name", "win"};
    o.dir = content.Dir();
    o.env = {{"DISPLAY", x.display()},
             {"SSH_TTY", ""},
             {"LSAN_OPTIONS", "suppressions=" + dir.File("lsan.supp")},
             {"ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0"},
             {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}};
    PtyProcess client;
    ASSERT_TRUE(client.Start(o));
    if (!server.Process().WaitForText("as win\r\n", 30000))
    {
        int status = -1;
        if (client.WaitExit(&status, 1000) && status == 3)
            GTEST_SKIP() << "no window opens here: " << client.Output();
        FAIL() << "the window never joined: " << client.Output();
    }
    std::string window;
    ASSERT_EQ(Xdotool({"search", "--sync", "--name", "VORNIC"}, &window), 0);
    window = window.substr(0, window.find('\n'));
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", window}), 0);
    Viewer bob(server.Address(), "bob");
    ASSERT_TRUE(Shows(bob, "bob joined"));

    ASSERT_EQ(Xdotool({"key", "Return"}), 0);
    ASSERT_EQ(Xdotool({"type", "--delay", "20", "nope"}), 0);
    ASSERT_EQ(Xdotool({"key", "Escape", "Return"}), 0);
    ASSERT_EQ(Xdotool({"type", "--delay", "20", "Hi wasdx"}), 0);
    ASSERT_EQ(Xdotool({"key", "BackSpace", "Return"}), 0);
    EXPECT_TRUE(Shows(bob, "win: Hi wasd"));
    EXPECT_EQ(Text(bob).find("nope"), std::string::npos);
    ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
    int status = -1;
    EXPECT_TRUE(client.WaitExit(&status, 30000));
    EXPECT_EQ(status, 0) << client.Output();
}
