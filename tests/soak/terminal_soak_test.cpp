// The terminal presentation over the demo content on a real pseudo-terminal:
// seconds of random input bytes and size changes, then the end by a signal,
// and the keys a terminal turns into signals or flow control. Whatever
// happens, frames keep coming while the game runs, and when it ends the
// terminal leaves game mode, gets its attributes back and the report is
// printed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "demo_content.h"
#include "game_terminal.h"
#include "tests/support/pty_harness.h"

namespace {

PtyOptions Game()
{
    return GameOptions(DemoContent(), 60, 20);
}

// Random bytes as a terminal might deliver them: escape sequences, pieces of
// them, mouse reports, kitty reports and noise. The bytes the terminal
// itself acts on (signal and flow-control keys) have tests of their own.
std::string RandomInput(std::mt19937& rng, bool kitty)
{
    static const char* const pieces[] = {
        "\033[A",    "\033[B",
        "\033[C",    "\033[D",
        "\033[1;2A", "\033[1;3C",
        "\033[5~",   "\033[6~",
        "\033[2~",   "\033[3~",
        "\033OP",    "\033OQ",
        " ",         "\033[M",
        "\033[M !!", "\033[M#(*",
        "\033[",     "\033[1;",
        "\033_Kp",   "\033_KpA7\033\\",
        "\033",      "\033[999999999999;99999A",
    };
    std::string s;
    const int n = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < n; i++)
    {
        if (rng() % 3)
            s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        else
            for (int k = rng() % 16; k >= 0; k--)
            {
                char c = (char)(rng() & 0xFF);
                // Ctrl-U quits in the extended keyboard mode.
                if (c == 0x03 || c == 0x1C || c == 0x1A || c == 0x11 || c == 0x13 || (kitty && c == 0x15))
                    c = 'x';
                s += c;
            }
    }
    return s;
}

// The signal that ends the run, and whether the terminal claims to be kitty
// (the game then switches on kitty's keyboard mode, and must switch it off).
class TerminalSoak : public ::testing::TestWithParam<std::tuple<int, bool>>
{
};

TEST_P(TerminalSoak, RandomInputAndResizingThenTheSignalRestoresTheTerminal)
{
    const auto [sig, kitty] = GetParam();
    ASSERT_FALSE(DemoContent().empty());
    PtyOptions o = Game();
    if (kitty)
        o.env = {{"DISPLAY", ""}, {"TERM", "xterm-kitty"}};
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitForText(ENTER));
    ASSERT_TRUE(MoreFrames(p, 2)) << p.Output().substr(0, 300);

    std::mt19937 rng(1000 + sig + (kitty ? 100 : 0));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end)
    {
        p.Send(RandomInput(rng, kitty));
        // Now and then one of the extreme sizes a terminal can report.
        static const int extremes[][2] = {{1, 1}, {65535, 1}, {1, 65535}, {65535, 65535}, {160, 90}, {161, 90}};
        if (rng() % 16 == 0)
        {
            const auto& e = extremes[rng() % (sizeof extremes / sizeof *extremes)];
            p.Resize(e[0], e[1]);
        }
        else if (rng() % 4 == 0)
            p.Resize(1 + (int)(rng() % 200), 1 + (int)(rng() % 120));
        // However the input and size change, frames keep coming.
        ASSERT_TRUE(MoreFrames(p, 1)) << "the game stopped drawing";
        if (p.Output().size() > (16u << 20))
            p.Clear();
    }
    p.Signal(sig);
    ExpectRestored(p, o);
    if (kitty)
    {
        const std::string& out = p.Output();
        // (Switching it on may lie in output already cleared.)
        const size_t on = out.rfind("\033[?2017h"), off = out.rfind("\033[?2017l");
        EXPECT_TRUE(off != std::string::npos && (on == std::string::npos || off > on) && off < out.rfind(LEAVE))
            << "the kitty keyboard mode was left on: "
            << ::testing::PrintToString(out.substr(out.size() > 200 ? out.size() - 200 : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSoak,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGINT, SIGHUP), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "_kitty" : "");
                         });

// Keys the terminal acts on itself: Ctrl-C interrupts; Ctrl-\ would send a
// signal that kills the game with the terminal still in game mode; Ctrl-S
// would stop the output so that the game blocks writing a frame. None of them may leave a broken terminal or a frozen game: either
// the game goes on drawing, or it ends restoring the terminal.
struct Key
{
    const char* name;
    const char* bytes;
};

void PrintTo(const Key& k, std::ostream* os)
{
    *os << k.name;
}

class TerminalKeys : public ::testing::TestWithParam<Key>
{
};

TEST_P(TerminalKeys, NeverLeaveTheTerminalBrokenOrTheGameFrozen)
{
    ASSERT_FALSE(DemoContent().empty());
    PtyOptions o = Game();
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(MoreFrames(p, 2));
    const size_t from = p.Output().size();
    p.Send(GetParam().bytes);
    // Either frames go on or the game ends by itself.
    bool ended = false;
    ASSERT_TRUE(p.WaitFor(
        [&](const std::string& out) {
            ended = out.find(LEAVE, from) != std::string::npos;
            return ended || CountFrames(out.substr(from)) >= 3;
        },
        10000))
        << "the game neither draws nor ends";
    if (!ended)
        p.Signal(SIGTERM);
    ExpectRestored(p, o);
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeys,
                         ::testing::Values(Key{"CtrlC", "\x03"}, Key{"CtrlBackslash", "\x1c"}, Key{"CtrlS", "\x13"},
                                           Key{"CtrlSCtrlQ", "\x13\x11"}),
                         [](const ::testing::TestParamInfo<Key>& info) { return std::string(info.param.name); });

// Ctrl-Z stops only a game that a shell runs as a job (a process group of
// its own whose parent is in the same session); the shell then takes the
// terminal back. Under a shell with job control the game must either go on
// drawing and end by Ctrl-C, or never hand back a terminal in game mode.
TEST(TerminalJobControl, CtrlZUnderAShellNeverHandsBackATerminalInGameMode)
{
    ASSERT_FALSE(DemoContent().empty());
    PtyOptions o = Game();
    o.program = "/bin/sh";
    o.args = {"-c", "set -m; \"$0\" -term; echo \"SHELL-BACK $?\"", VORNIC_BIN};
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(MoreFrames(p, 2));
    const size_t from = p.Output().size();
    // Again and again while frames are being written: the key must neither
    // stop the game nor leave it asleep on a write the terminal discarded.
    for (int i = 0; i < 200 && p.Output().find("SHELL-BACK", from) == std::string::npos; i++)
    {
        p.Send("\x1a");
        const size_t sent = p.Output().size();
        ASSERT_TRUE(p.WaitFor(
            [&](const std::string& out) {
                return out.find("SHELL-BACK", from) != std::string::npos || CountFrames(out.substr(sent)) >= 2;
            },
            10000))
            << "the game neither draws nor ends after Ctrl-Z " << i + 1;
    }
    const size_t back = p.Output().find("SHELL-BACK", from);
    if (back != std::string::npos)
    {
        const size_t leave = p.Output().rfind(LEAVE, back);
        EXPECT_TRUE(leave != std::string::npos && leave > from) << "the shell got the terminal back in game mode";
    }
    p.Send("\x03");
    ExpectRestored(p, o);
}

}  // namespace

namespace {

// Runs the probe with args; it must end with status (as PtyProcess reports
// it), having left game mode after entering it and given the terminal its
// attributes back. Returns what the terminal showed.
std::string ProbeEnds(const std::vector<std::string>& args, int status_wanted = 1000 + SIGABRT,
                      const std::vector<std::pair<std::string, std::string>>& env = {})
{
    PtyOptions o = Game();
    o.program = CHECK_PROBE;
    o.args = args;
    o.env.insert(o.env.end(), env.begin(), env.end());
    PtyProcess p;
    EXPECT_TRUE(p.Start(o));
    int status = -1;
    EXPECT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, status_wanted);
    const std::string& out = p.Output();
    const size_t enter = out.find(ENTER), leave = out.rfind(LEAVE);
    EXPECT_NE(enter, std::string::npos);
    EXPECT_TRUE(leave != std::string::npos && leave > enter) << "game mode was not left: " << out;
    EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes)) << "terminal attributes not restored";
    return leave == std::string::npos ? "" : out.substr(leave);
}

// A failed internal check in game mode leaves game mode before the program
// ends: the terminal is usable and the message readable on it.
TEST(TerminalCheck, AFailedCheckRestoresTheTerminalBeforeTheProgramEnds)
{
    const std::string after = ProbeEnds({});
    EXPECT_NE(after.find("vornic: vornic_xterm:"), std::string::npos) << after;
    EXPECT_NE(after.find("Assertion `argc < 0' failed."), std::string::npos) << after;
}

// An exception that nobody catches (memory running out while the world
// loads) ends the program the same way: the terminal first.
TEST(TerminalCheck, AnUncaughtExceptionRestoresTheTerminalBeforeTheProgramEnds)
{
    ProbeEnds({"throw"});
}

// A crash, or a signal that would end the program, restores the terminal
// first and then ends the program by that signal as before. The sanitizers
// are told to leave SIGSEGV alone, so that its default action shows.
TEST(TerminalCheck, AFatalSignalRestoresTheTerminalAndStillEndsTheProgram)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":handle_segv=0"}};
    ProbeEnds({"fault"}, 1000 + SIGSEGV, env);
    ProbeEnds({"usr1"}, 1000 + SIGUSR1, env);
}

// The palette the 256-colour mode sets is put back on the ways out that no
// orderly end takes: just before game mode is left.
TEST(TerminalCheck, TheCubePaletteIsResetWhateverEndsTheProgram)
{
    std::string reset = "\033]104";
    for (int i = 16; i <= 231; i++)
        reset += ";" + std::to_string(i);
    reset += "\007";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan ? asan : "") + ":handle_segv=0";
    struct Case
    {
        const char* how;
        int status;
    };
    for (const Case& c : {Case{"check", 1000 + SIGABRT}, Case{"throw", 1000 + SIGABRT}, Case{"fault", 1000 + SIGSEGV},
                          Case{"usr1", 1000 + SIGUSR1}})
    {
        SCOPED_TRACE(c.how);
        PtyOptions o = Game();
        o.program = CHECK_PROBE;
        o.args = {c.how};
        o.env.insert(o.env.end(), {{"VORNIC_PROBE_PALETTE", "1"}, {"ASAN_OPTIONS", asan_options}});
        PtyProcess p;
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, c.status);
        const std::string& out = p.Output();
        const size_t set = out.find("\033]4;16;rgb:00/00/00;"), leave = out.rfind(LEAVE);
        ASSERT_NE(set, std::string::npos);
        ASSERT_TRUE(leave != std::string::npos && leave > set + reset.size()) << out;
        EXPECT_EQ(out.substr(leave - reset.size(), reset.size()), reset);
    }
}

}  // namespace
