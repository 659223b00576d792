// The chat line in Debian's kitty under a private Xvfb, keys typed through
// XTEST with xdotool: kitty speaks the progressive keyboard protocol, so
// what is typed comes as key events (Shift with a letter its upper case),
// Enter and Backspace too. Skipped where kitty cannot start.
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

// Frames until the picture holds text in its chat line (the text cells of
// the picture as one string), up to a bound of frames.
bool Shows(Viewer& v, const std::string& text)
{
    std::string shown;
    for (int frames = 0; frames < 900; frames++)
    {
        shown.clear();
        for (const AnsiCell& c : v.Picture())
            shown += c.fg == TEXT_FG && c.bg == TEXT_BG ? (char)c.gl : '`';
        if (shown.find(" " + text + " ") != std::string::npos)
            return true;
        if (!v.Frame())
            return false;
    }
    ADD_FAILURE() << "never shown: " << text;
    return false;
}
}  // namespace

TEST(KittyChat, KeyEventsTypeTheLine)
{
    if (access("/usr/bin/kitty", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "kitty or xdotool is not installed (tools/setup.sh --test installs them)";
    XServer x;
    ASSERT_NE(x.display(), "") << "Xvfb did not start";
    EditContent content;
    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    const std::string dump = dir.File("dump");
    pid_t pid = fork();
    if (pid == 0)
    {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1);
        setenv("TERM", "xterm-kitty", 1);
        execl("/usr/bin/kitty", "kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o",
              "initial_window_width=640", "-o", "initial_window_height=400", "--dump-bytes", dump.c_str(), VORNIC_BIN,
              "-join", server.Address().c_str(), "-term", "--name", "kit", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    struct Reap
    {
        pid_t pid;
        ~Reap()
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } reap{pid};
    if (!server.Process().WaitForText("as kit\r\n", 30000))
    {
        // kitty records the game's bytes from its first one on.
        if (ReadFile(dump).empty())
            GTEST_SKIP() << "kitty did not start here (it needs OpenGL 3.3 from Mesa under Xvfb)";
        FAIL() << "the client in kitty never joined";
    }
    std::string window;
    ASSERT_EQ(Xdotool({"search", "--sync", "--class", "kitty"}, &window), 0);
    window = window.substr(0, window.find('\n'));
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", window}), 0);
    Viewer bob(server.Address(), "bob");
    ASSERT_TRUE(Shows(bob, "bob joined"));
    ASSERT_EQ(Xdotool({"key", "Return"}), 0);
    ASSERT_EQ(Xdotool({"type", "--delay", "20", "Hi wasdx"}), 0);
    ASSERT_EQ(Xdotool({"key", "BackSpace", "Return"}), 0);
    EXPECT_TRUE(Shows(bob, "kit: Hi wasd"));
}
