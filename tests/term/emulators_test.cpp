// The changed cells in Debian's xterm and kitty under a private Xvfb,
// which both get the repeat sequence from their answers: frames through
// the writers with the repeat sequence, in layers, leave the terminal's
// screen as the last frame written whole does, compared by xterm's own
// print of its screen with the colours and by kitty's text of its screen
// with the colours. Skipped where a terminal is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <random>
#include <string>
#include <vector>

#include "term/term.h"
#include "tests/platform/x_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {
using Grid = std::vector<AnsiCell>;
constexpr int kWidth = 40, kHeight = 12;

std::string Encode(FrameWriter* w, const Grid& g)
{
    std::vector<char> bytes(FRAME_BYTES);
    return std::string(bytes.data(), EncodeFrame(w, g.data(), kWidth, kHeight, bytes.data()));
}

// Frames of random cells from a few colours and glyphs, in runs of one
// cell (which the repeat carries) and changing back and forth (which goes
// out in layers).
std::vector<Grid> Frames(unsigned seed)
{
    std::mt19937 rng(seed);
    const uint8_t colours[] = {16, 21, 46, 196, 231, 102, 180};
    const uint8_t glyphs[] = {'a', '.', '#', 176, 219, ' '};
    auto cell = [&] { return AnsiCell{colours[rng() % 7], colours[rng() % 7], glyphs[rng() % 6], 0}; };
    Grid g((size_t)kWidth * kHeight);
    for (size_t i = 0; i < g.size(); i++)
        g[i] = i && rng() % 4 ? g[i - 1] : cell();
    std::vector<Grid> frames = {g};
    for (int f = 0; f < 6; f++)
    {
        for (size_t i = 0; i < g.size(); i++)
            if (rng() % 3 == 0)
            {
                const AnsiCell n = cell();
                for (size_t end = std::min(g.size(), i + 1 + rng() % 8); i < end; i++)
                    g[i] = n;
            }
        frames.push_back(g);
    }
    return frames;
}

// What xterm prints of its screen, colours included, after taking in the
// bytes (wrap off, as in game mode).
std::string XtermScreen(const TempDir& dir, const std::string& name, const std::string& bytes)
{
    const std::string in = dir.File(name + ".in"), out = dir.File(name + ".out");
    WriteFile(in, "\033[?7l" + bytes);
    // The shell waits for the print to be there before xterm may end.
    const std::string script = "cat '" + in + "'; printf '\\033[0i'; while [ ! -s '" + out + "' ]; do sleep 0.05; done";
    EXPECT_EQ(RunProgram({"/usr/bin/timeout", "60", "/usr/bin/xterm", "-geometry",
                          std::to_string(kWidth) + "x" + std::to_string(kHeight), "-xrm",
                          "XTerm*printerCommand: cat > '" + out + "'", "-xrm", "XTerm*printAttributes: 2", "-xrm",
                          "XTerm*printerAutoClose: true", "-e", "sh", "-c", script},
                         dir.Path(), nullptr, nullptr),
              0);
    return ReadFile(out);
}
// What kitty shows, colours included, after taking in the bytes: its
// answer to a device attributes query sent after them says it has taken
// them in, then its remote control gives the screen's text.
std::string KittyScreen(const TempDir& dir, const std::string& name, const std::string& bytes)
{
    const std::string in = dir.File(name + ".in"), done = dir.File(name + ".done"), sock = dir.File(name + ".sock");
    WriteFile(in, "\033[?7l" + bytes);
    const std::string script =
        "cat '" + in + "'; stty raw -echo; printf '\033[c'; head -c 1 >/dev/null; touch '" + done + "'; exec sleep 60";
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1);
        execl("/usr/bin/kitty", "kitty", "--config", "NONE", "-o", "allow_remote_control=yes", "--listen-on",
              ("unix:" + sock).c_str(), "-o", "remember_window_size=no", "-o", "initial_window_width=640", "-o",
              "initial_window_height=400", "/bin/sh", "-c", script.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::string screen;
    // A minute at most for kitty to start and take the bytes in.
    for (int i = 0; i < 1200 && access(done.c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(access(done.c_str(), F_OK), 0) << "kitty did not take the bytes in";
    EXPECT_EQ(RunProgram({"/usr/bin/timeout", "60", "/usr/bin/kitty", "@", "--to", "unix:" + sock, "get-text", "--ansi",
                          "--extent", "screen"},
                         dir.Path(), &screen, nullptr),
              0);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return screen;
}
}  // namespace

TEST(Xterm, ChangedCellsInLayersAndRepeatsShowTheWholeFrame)
{
    if (access("/usr/bin/xterm", X_OK) != 0)
        GTEST_SKIP() << "xterm is not installed (tools/setup.sh --test installs it)";
    XServer x(false);
    ASSERT_NE(x.display(), "") << "Xvfb did not start";
    TempDir dir;
    for (ColourMode mode : {COLOURS_24BIT, COLOURS_256, COLOURS_16})
    {
        SCOPED_TRACE(mode);
        const std::vector<Grid> frames = Frames(5 + mode);
        FrameWriter* delta = CreateFrameWriter(mode, true);
        FrameWriter* whole = CreateFrameWriter(mode, false);
        // As xterm answers the device attributes query.
        TerminalAnswers answers = {};
        answers.repeat = Answer::Yes;
        TakeAnswers(delta, answers);
        ASSERT_TRUE(delta->repeat);
        std::string stream;
        for (const Grid& g : frames)
            stream += Encode(delta, g);
        ASSERT_NE(stream.find('b'), std::string::npos);
        const std::string name = std::to_string(mode);
        const std::string changed = XtermScreen(dir, name + "delta", stream);
        const std::string expected = XtermScreen(dir, name + "whole", "\033[2J" + Encode(whole, frames.back()));
        EXPECT_NE(expected.find("\033["), std::string::npos) << "no colours in xterm's print";
        EXPECT_TRUE(changed == expected) << changed << "\nnot\n" << expected;
        DeleteFrameWriter(delta);
        DeleteFrameWriter(whole);
    }
}

TEST(Kitty, ChangedCellsInLayersAndRepeatsShowTheWholeFrame)
{
    if (access("/usr/bin/kitty", X_OK) != 0)
        GTEST_SKIP() << "kitty is not installed (tools/setup.sh --test installs it)";
    XServer x;
    ASSERT_NE(x.display(), "") << "Xvfb did not start";
    TempDir dir;
    const std::vector<Grid> frames = Frames(9);
    FrameWriter* delta = CreateFrameWriter(COLOURS_256, true);
    FrameWriter* whole = CreateFrameWriter(COLOURS_256, false);
    // As kitty answers the device attributes query.
    TerminalAnswers answers = {};
    answers.repeat = Answer::Yes;
    TakeAnswers(delta, answers);
    std::string stream;
    for (const Grid& g : frames)
        stream += Encode(delta, g);
    const std::string changed = KittyScreen(dir, "delta", stream);
    const std::string expected = KittyScreen(dir, "whole", "\033[2J" + Encode(whole, frames.back()));
    EXPECT_NE(expected.find("\033["), std::string::npos) << "no colours in kitty's text";
    EXPECT_TRUE(changed == expected) << changed << "\nnot\n" << expected;
    DeleteFrameWriter(delta);
    DeleteFrameWriter(whole);
}
