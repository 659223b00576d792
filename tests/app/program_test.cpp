// The whole program on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"

namespace
{
const std::string ENTER = "\033[?1049h\033[H\033[?7l\033[?25l\033[?1002h";
const std::string LEAVE = "\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l";

PtyOptions Game(const std::string& dir, std::vector<std::string> args = {"-term"}, int columns = 40, int rows = 12)
{
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = std::move(args);
    o.dir = dir;
    o.columns = columns;
    o.rows = rows;
    // No window can open, so the window presentation ends at once; TERM is
    // plain unless a test asks for kitty.
    o.env = {{"DISPLAY", ""}, {"TERM", "xterm-256color"}};
    return o;
}

// Frames are the pieces of output that start with the cursor home and are
// followed by another frame (so they are complete).
std::vector<std::string> CompleteFrames(const std::string& out)
{
    std::vector<std::string> frames;
    size_t start = out.find(ENTER);
    start = start == std::string::npos ? 0 : start + ENTER.size();
    size_t at = out.find("\033[H\033[38;2;", start);
    while (at != std::string::npos)
    {
        size_t next = out.find("\033[H\033[38;2;", at + 3);
        if (next == std::string::npos)
            break;
        frames.push_back(out.substr(at, next - at));
        at = next;
    }
    return frames;
}

// The last n complete frames, oldest first (fewer when fewer are there);
// looks only at the end of the output.
std::vector<std::string> LastFrames(const std::string& out, size_t n)
{
    const std::string mark = "\033[H\033[38;2;";
    std::vector<size_t> starts;
    size_t at = out.rfind(mark);
    while (at != std::string::npos && starts.size() < n + 1)
    {
        starts.insert(starts.begin(), at);
        at = at == 0 ? std::string::npos : out.rfind(mark, at - 1);
    }
    std::vector<std::string> frames;
    for (size_t i = 0; i + 1 < starts.size(); i++)
        frames.push_back(out.substr(starts[i], starts[i + 1] - starts[i]));
    return frames;
}

int Lines(const std::string& frame)
{
    int n = 1;
    for (char c : frame)
        n += c == '\n';
    return n;
}

// Waits until the picture holds still: a frame made at least 300 ms (20
// physics steps) after another is the same as that one. Many frames can
// pass within one physics step, so equal neighbours prove nothing. Returns
// that frame ("" when the picture never settles within a minute).
std::string SteadyFrame(PtyProcess& p)
{
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    std::string earlier;
    auto earlier_seen = Clock::now();
    while (Clock::now() < give_up)
    {
        p.Clear();
        std::string latest;
        bool got = p.WaitFor(
            [&](const std::string& out)
            {
                // The newest frame that began after the output was cleared.
                std::vector<std::string> f = LastFrames(out, 1);
                if (f.empty())
                    return false;
                latest = f[0];
                return true;
            },
            1000);
        if (!got)
            continue;
        if (!earlier.empty() && latest == earlier && Clock::now() - earlier_seen >= std::chrono::milliseconds(300))
            return latest;
        if (latest != earlier)
        {
            earlier = latest;
            earlier_seen = Clock::now();
        }
        // Let the game run on before looking again.
        p.WaitFor([](const std::string&) { return false; }, 100);
    }
    return "";
}

// Sends bytes (again and again when repeat is set, as a held key repeats)
// until a complete frame differs from before.
bool PictureChangesOn(PtyProcess& p, const std::string& before, const std::string& keys, bool repeat = true)
{
    for (int attempt = 0; attempt < 600; attempt++)
    {
        p.Clear();
        if (repeat || attempt == 0)
            p.Send(keys);
        bool changed = p.WaitFor(
            [&](const std::string& out)
            {
                for (const std::string& f : CompleteFrames(out))
                    if (f != before)
                        return true;
                return false;
            },
            100);
        if (changed)
            return true;
    }
    return false;
}

// The report line at the end of the output.
std::string Report(const std::string& out)
{
    size_t at = out.rfind("FPS: ");
    return at == std::string::npos ? "" : out.substr(at);
}

std::string ProcStatusLine(pid_t pid, const std::string& key)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key + ":", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

bool MaskHas(const std::string& hex, int sig)
{
    unsigned long long mask = std::stoull(hex, nullptr, 16);
    return (mask >> (sig - 1)) & 1;
}

// True once the program sleeps in a write to its standard output: the
// terminal takes no more (a guard of a minute against waiting for ever).
bool WaitBlockedWriting(pid_t pid)
{
    for (int i = 0; i < 6000; i++)
    {
        std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
        std::string number, fd;
        if (f >> number >> fd && number == "1" && fd == "0x1")
            return true;
        poll(nullptr, 0, 10);
    }
    return false;
}

bool SameAttributes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
}  // namespace

TEST(Program, WithoutTheSpriteEndsAtOnceWithMinusOneAndNoOutput)
{
    TempDir dir;
    for (const char* arg : {"-term", "-window"})
    {
        PtyProcess p;
        PtyOptions o = Game(dir.Path(), {arg});
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        int status = 0;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, EXIT_MINUS_ONE) << arg;
        EXPECT_EQ(p.Output(), "") << arg;
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes)) << arg;
    }
}

TEST(Program, TermAnywhereChoosesTheTerminal)
{
    TempDir dir;
    WritePlayerSprite(dir.File("sprites/player.xp"));
    struct Case
    {
        std::vector<std::string> args;
        bool terminal;
    };
    const Case cases[] = {
        {{"-term"}, true}, {{"x", "-term"}, true}, {{"-term", "-term"}, true}, {{"a", "b", "-term", "c"}, true},
        {{}, false},       {{"-Term"}, false},     {{"-TERM"}, false},         {{"-term2"}, false},
        {{"term"}, false}, {{"--term"}, false},    {{" -term"}, false},        {{"-ter"}, false},
    };
    for (const Case& c : cases)
    {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        PtyProcess p;
        ASSERT_TRUE(p.Start(Game(dir.Path(), c.args)));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status)) << shown;
        EXPECT_EQ(status, 0) << shown;
        if (c.terminal)
            EXPECT_EQ(p.Output(), ENTER + LEAVE + "FPS: 0.000000 (-1x-1)\r\n") << shown;
        else
        {
            EXPECT_EQ(p.Output().find("\033[?1049h"), std::string::npos) << shown;
            EXPECT_EQ(p.Output().find("FPS:"), std::string::npos) << shown;
        }
    }
}

TEST(Program, BrokenGameDataRestoresTheScreenAndReportsNoFrames)
{
    struct Case
    {
        const char* name;
        std::string data;  // written as vrn/game.vrn unless "-"
    };
    const std::string terrain = TerrainSection(2, 100), table = MaterialTable();
    const Case cases[] = {
        {"no game data file", "-"},
        {"empty file", ""},
        {"damaged terrain section", "XXXX" + terrain.substr(4) + table + WorldSection(0, 0, 0)},
        {"ends inside the material table", terrain + table.substr(0, 100 * 512 + 256)},
        {"no world section", terrain + table},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        WritePlayerSprite(dir.File("sprites/player.xp"));
        if (c.data != "-")
            WriteFile(dir.File("vrn/game.vrn"), c.data);
        PtyProcess p;
        PtyOptions o = Game(dir.Path());
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status)) << c.name;
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(p.Output(), ENTER + LEAVE + "FPS: 0.000000 (-1x-1)\r\n") << c.name;
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes)) << c.name;
    }
}

TEST(Program, TerminationSignalsEndTheLoopAndRestoreTheTerminal)
{
    TempDir dir;
    WriteScene(dir.Path());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTRAP, SIGILL, SIGABRT})
    {
        SCOPED_TRACE(strsignal(sig));
        PtyProcess p;
        PtyOptions o = Game(dir.Path());
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        ASSERT_TRUE(p.WaitFor([](const std::string& out) { return LastFrames(out, 2).size() == 2; }))
            << p.Output().substr(0, 400);
        p.Signal(sig);
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, 0);
        const std::string& out = p.Output();
        std::string report = Report(out);
        EXPECT_EQ(report.substr(report.find('(')), "(40x12)\r\n");
        EXPECT_EQ(out.substr(0, ENTER.size()), ENTER);
        ASSERT_GE(out.size(), LEAVE.size() + report.size());
        EXPECT_EQ(out.substr(out.size() - report.size() - LEAVE.size(), LEAVE.size()), LEAVE);
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
    }
}

TEST(Program, SignalsIgnoredAtStartStayIgnored)
{
    TempDir dir;
    WriteScene(dir.Path());
    const int handled[] = {SIGTERM, SIGHUP, SIGINT, SIGTRAP, SIGILL, SIGABRT};
    for (int ignored : handled)
    {
        SCOPED_TRACE(strsignal(ignored));
        PtyProcess p;
        PtyOptions o = Game(dir.Path());
        o.ignored_signals = {ignored};
        ASSERT_TRUE(p.Start(o));
        ASSERT_TRUE(p.WaitFor([](const std::string& out) { return !LastFrames(out, 1).empty(); }));
        std::string ign = ProcStatusLine(p.Pid(), "SigIgn"), cgt = ProcStatusLine(p.Pid(), "SigCgt");
        ASSERT_FALSE(ign.empty());
        for (int sig : handled)
        {
            EXPECT_EQ(MaskHas(ign, sig), sig == ignored) << strsignal(sig);
            EXPECT_EQ(MaskHas(cgt, sig), sig != ignored) << strsignal(sig);
        }
        // The ignored signal is dropped; a handled one still ends the game
        // normally (signals pending together arrive lowest number first).
        p.Signal(ignored);
        p.Signal(ignored == SIGTERM ? SIGINT : SIGTERM);
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, 0);
        EXPECT_NE(Report(p.Output()), "");
    }
}

TEST(Program, BufferFitsTheCellBudget)
{
    TempDir dir;
    WriteScene(dir.Path());
    struct Case
    {
        int columns, rows;
        const char* report;
    };
    const Case cases[] = {
        {160, 90, "(160x90)"},
        {161, 90, "(160x90)"},
        {240, 100, "(186x77)"},
        {1, 1, "(1x1)"},
        // A terminal that reports no size is taken as 80 x 50.
        {0, 0, "(80x50)"},
        {0, 30, "(80x50)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        PtyProcess p;
        ASSERT_TRUE(p.Start(Game(dir.Path(), {"-term"}, c.columns, c.rows)));
        ASSERT_TRUE(p.WaitFor([](const std::string& out) { return !LastFrames(out, 1).empty(); }));
        p.Signal(SIGTERM);
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        std::string report = Report(p.Output());
        EXPECT_EQ(report.substr(report.find('(')), std::string(c.report) + "\r\n");
    }
}

TEST(Program, ResizingResizesTheBufferOnTheNextFrame)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    ASSERT_TRUE(p.Start(Game(dir.Path())));
    ASSERT_TRUE(p.WaitFor(
        [](const std::string& out)
        {
            auto f = LastFrames(out, 1);
            return !f.empty() && Lines(f.back()) == 12;
        }));
    p.Resize(30, 7);
    ASSERT_TRUE(p.WaitFor(
        [](const std::string& out)
        {
            auto f = LastFrames(out, 1);
            return !f.empty() && Lines(f.back()) == 7;
        }));
    p.Signal(SIGINT);
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    std::string report = Report(p.Output());
    EXPECT_EQ(report.substr(report.find('(')), "(30x7)\r\n");
}

TEST(Program, KeysMoveTheSpaceJumpsAndCtrlCQuits)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    PtyOptions o = Game(dir.Path());
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));

    struct Step
    {
        const char* name;
        std::string keys;
        bool repeat;
    };
    const Step steps[] = {
        {"up", "\033[A", true},
        {"right", "\033[C", true},
        {"down", "\033[B", true},
        {"left", "\033[D", true},
        {"space", " ", true},
        {"turn", "\033[5~", true},
        // One press of a button at the top-left cell: the player walks
        // towards it for as long as it is held.
        {"mouse", "\033[M !!", false},
    };
    for (const Step& s : steps)
    {
        std::string still = SteadyFrame(p);
        ASSERT_NE(still, "") << s.name << ": the picture never held still";
        EXPECT_TRUE(PictureChangesOn(p, still, s.keys, s.repeat)) << s.name;
    }
    p.Send("\x03");
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    EXPECT_NE(Report(p.Output()), "");
    EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
}

TEST(Program, KittyQuitKeyEndsTheGame)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    PtyOptions o = Game(dir.Path());
    o.env = {{"DISPLAY", ""}, {"TERM", "xterm-kitty"}};
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitForText("\033[?2017h"));
    std::string still = SteadyFrame(p);
    ASSERT_NE(still, "");
    // In this mode a key counts as held from press to release.
    p.Send("\033_KpA7\033\\");
    EXPECT_TRUE(PictureChangesOn(p, still, "", false));
    p.Send("\033_KrA7\033\\\033_KpEU\033\\");
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    const std::string& out = p.Output();
    std::string report = Report(out);
    EXPECT_NE(report, "");
    EXPECT_NE(out.find("\033[?2017l" + LEAVE + report), std::string::npos);
    EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
}

// A FIFO where a content file should be would keep the program waiting for a
// writer for ever; it counts as a file that cannot be read.
TEST(Program, AFifoForAContentFileCountsAsMissing)
{
    struct Case
    {
        const char* file;
        int status;
        bool frames;  // the game runs (a mesh it cannot read stays empty)
    };
    const Case cases[] = {
        {"sprites/player.xp", EXIT_MINUS_ONE, false},
        {"vrn/game.vrn", 0, false},
        {"meshes/box.ply", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        TempDir dir;
        WriteScene(dir.Path());
        const std::string path = dir.File(c.file);
        ASSERT_EQ(std::remove(path.c_str()), 0);
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        PtyProcess p;
        PtyOptions o = Game(dir.Path());
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        if (c.frames)
        {
            ASSERT_TRUE(p.WaitFor([](const std::string& out) { return LastFrames(out, 2).size() == 2; }));
            p.Signal(SIGTERM);
        }
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status)) << "the program waits on the FIFO";
        EXPECT_EQ(status, c.status);
        if (c.status == EXIT_MINUS_ONE)
            EXPECT_EQ(p.Output(), "");
        else if (!c.frames)
            EXPECT_EQ(p.Output(), ENTER + LEAVE + "FPS: 0.000000 (-1x-1)\r\n");
        else
            EXPECT_EQ(Report(p.Output()).substr(Report(p.Output()).find('(')), "(40x12)\r\n");
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
    }
}

// A terminal that reads nothing leaves the game asleep in the middle of a
// frame; a termination signal then drops the rest of that frame, so the
// game restores the terminal without waiting for the reader, and ends as
// soon as its last bytes can go.
TEST(Program, TerminationWhileNobodyReadsRestoresTheTerminal)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    PtyOptions o = Game(dir.Path(), {"-term"}, 160, 90);
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitFor([](const std::string& out) { return LastFrames(out, 1).size() == 1; }));
    ASSERT_TRUE(WaitBlockedWriting(p.Pid())) << "the output never filled up";
    p.Signal(SIGTERM);
    bool restored = false;
    for (int i = 0; i < 6000 && !restored; i++)
    {
        restored = SameAttributes(p.Attributes(), *o.attributes);
        if (!restored)
            poll(nullptr, 0, 10);
    }
    EXPECT_TRUE(restored) << "the game still waits to write its frame";
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    const std::string& out = p.Output();
    const std::string report = Report(out);
    EXPECT_EQ(report.substr(report.find('(')), "(160x90)\r\n");
    ASSERT_GE(out.size(), LEAVE.size() + report.size());
    EXPECT_EQ(out.substr(out.size() - report.size() - LEAVE.size(), LEAVE.size()), LEAVE);
}
