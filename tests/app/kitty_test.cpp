// The game in Debian's kitty under a private Xvfb, keys typed through XTEST
// with xdotool: kitty answers the keyboard query and reports releases, so a
// tap of Up must not walk on after the key is up. kitty's record of what
// the game wrote shows the picture. Skipped where kitty cannot start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/platform/x_server.h"
#include "tests/support/run_program.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
using Clock = std::chrono::steady_clock;

const std::string FRAME = "\033[H\033[38;2;";

// The newest complete frame in what the game has written so far.
std::string LastFrame(const std::string& out)
{
    size_t last = out.rfind(FRAME);
    if (last == std::string::npos || last == 0)
        return "";
    size_t before = out.rfind(FRAME, last - 1);
    return before == std::string::npos ? "" : out.substr(before, last - before);
}

void Pause(int ms)
{
    usleep((useconds_t)ms * 1000);
}

// Waits (a minute at most) until the picture holds still for 300 ms, 20
// physics steps; "" when it never does.
std::string SteadyFrame(const std::string& dump)
{
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    std::string earlier;
    auto since = Clock::now();
    while (Clock::now() < give_up)
    {
        std::string now = LastFrame(ReadFile(dump));
        if (!now.empty() && now == earlier && Clock::now() - since >= std::chrono::milliseconds(300))
            return now;
        if (now != earlier)
            earlier = now, since = Clock::now();
        Pause(50);
    }
    return "";
}

bool FrameChangesFrom(const std::string& dump, const std::string& before)
{
    for (int i = 0; i < 1200; i++)
    {
        std::string now = LastFrame(ReadFile(dump));
        if (!now.empty() && now != before)
            return true;
        Pause(50);
    }
    return false;
}

// Waits (a minute at most) until kitty's record holds the bytes.
bool DumpHolds(const std::string& dump, const std::string& bytes)
{
    for (int i = 0; i < 1200; i++)
    {
        if (ReadFile(dump).find(bytes) != std::string::npos)
            return true;
        Pause(50);
    }
    return false;
}

int Xdotool(const std::vector<std::string>& args, std::string* out = nullptr)
{
    std::vector<std::string> all = {"/usr/bin/xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, "/", out, nullptr);
}
}  // namespace

TEST(Kitty, ATapOfUpStopsWhenTheKeyIsReleased)
{
    if (access("/usr/bin/kitty", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "kitty or xdotool is not installed (tools/setup.sh --test installs them)";
    XServer x;
    ASSERT_NE(x.display(), "") << "Xvfb did not start";
    TempDir dir;
    // Land wide enough that a key that stuck would walk on for seconds.
    WritePlayerSprite(dir.File("sprites/player.xp"));
    WriteFile(dir.File("vrn/game.vrn"), TerrainSection(24, 100) + MaterialTable() + WorldSection(500, 500, 0));
    const std::string dump = dir.File("dump"), status = dir.File("status"), left = dir.File("left");
    // After the game, what the terminal still sends for a moment goes into
    // the file left, then the status is written: all of it would have been
    // the shell's typed text.
    const std::string script = "cd \"$1\" && TERM=xterm-kitty \"$0\" -term 2>/dev/null; s=$?; "
                               "stty -icanon -echo min 0 time 2; cat > \"$3\"; echo $s > \"$2\"";

    pid_t pid = fork();
    if (pid == 0)
    {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // kitty's own files stay in the test's directory.
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1);
        execl("/usr/bin/kitty", "kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o",
              "initial_window_width=640", "-o", "initial_window_height=400", "--dump-bytes", dump.c_str(), "/bin/sh",
              "-c", script.c_str(), VORNIC_BIN, dir.Path().c_str(), status.c_str(), left.c_str(), (char*)nullptr);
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

    std::string window;
    for (int i = 0; i < 600 && LastFrame(ReadFile(dump)).empty(); i++)
        Pause(50);
    // kitty records the game's bytes from its first one on: nothing at all
    // means kitty itself never ran the game.
    if (ReadFile(dump).empty())
        GTEST_SKIP() << "kitty did not start here (it needs OpenGL 3.3 from Mesa under Xvfb)";
    ASSERT_NE(LastFrame(ReadFile(dump)), "") << "the game draws no frames in kitty";
    ASSERT_EQ(Xdotool({"search", "--sync", "--class", "kitty"}, &window), 0);
    window = window.substr(0, window.find('\n'));
    ASSERT_EQ(Xdotool({"windowfocus", "--sync", window}), 0);

    std::string still = SteadyFrame(dump);
    ASSERT_NE(still, "");
    ASSERT_NE(still.find('#'), std::string::npos) << "the player stands on the land";
    ASSERT_EQ(Xdotool({"keydown", "Up"}), 0);
    EXPECT_TRUE(FrameChangesFrom(dump, still)) << "Up held does not walk";
    ASSERT_EQ(Xdotool({"keyup", "Up"}), 0);
    still = SteadyFrame(dump);
    ASSERT_NE(still, "") << "Up walks on after its release";
    EXPECT_NE(still.find('#'), std::string::npos) << "the player walked off the land";

    // F3 as kitty sends it under the game's flags: edit mode on, with the
    // mouse's motion reported and the editor's status line, then off again.
    ASSERT_EQ(Xdotool({"key", "F3"}), 0);
    EXPECT_TRUE(DumpHolds(dump, "\033[?1003h")) << "F3 did not switch edit mode on";
    EXPECT_TRUE(DumpHolds(dump, "edit raise")) << "no status line of edit mode";
    ASSERT_EQ(Xdotool({"key", "F3"}), 0);
    EXPECT_TRUE(DumpHolds(dump, "\033[?1003l")) << "F3 did not switch edit mode off";

    // Ctrl-C arrives as a key and ends the game, which pops its keyboard
    // flags on the way out; the release of the keys, at once, reaches
    // nothing after it.
    ASSERT_EQ(Xdotool({"key", "--delay", "0", "ctrl+c"}), 0);
    for (int i = 0; i < 600 && ReadFile(status).empty(); i++)
        Pause(50);
    EXPECT_EQ(ReadFile(status), "0\n");
    EXPECT_NE(ReadFile(dump).find("\033[<u\033[39m;\033[49m\033[?1049l"), std::string::npos);
    EXPECT_EQ(ReadFile(left), "");
}
