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

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/pty_harness.h"
#include "tests/support/run_program.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
// Game mode, then the keyboard flags pushed and the terminal's queries.
const std::string ENTER = "\033[?1049h\033[H\033[?7l\033[?25l\033[?1002h\033[>11u\033[?u\033[?2026$p\033[c";
// The keyboard flags popped, then game mode left.
const std::string LEAVE = "\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l";
// A directory is the game's content when it holds vrn/game.vrn, usable or
// not: an empty one makes the game end at once, saying so.
const std::string EMPTY_GAME_DATA = "vornic: vrn/game.vrn: empty\r\n";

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
            [&](const std::string& out) {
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
            [&](const std::string& out) {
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

// The report line near the end of the output, with its line end.
std::string Report(const std::string& out)
{
    size_t at = out.rfind("FPS: ");
    size_t end = at == std::string::npos ? at : out.find("\r\n", at);
    return end == std::string::npos ? "" : out.substr(at, end + 2 - at);
}

// The scene's world names a mesh that has no file: the game plays without it
// and says so after the report.
const std::string MISSING_MESH = "vornic: ./meshes/missing.ply: No such file or directory\r\n";

// The game ended by a quit key or signal: status 0, a report, and game mode
// left with `before` just ahead of it and `after` behind the report; the
// terminal's settings as they were, where the test gave them.
void ExpectQuit(PtyProcess& p, const PtyOptions& o, const std::string& before = "", const std::string& after = "",
                const std::string& leave = LEAVE)
{
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    const std::string& out = p.Output();
    const std::string report = Report(out);
    EXPECT_NE(report, "");
    EXPECT_NE(out.find(before + leave + report + after), std::string::npos);
    if (o.attributes)
    {
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
    }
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
}  // namespace

TEST(Program, WithoutAUsableSpriteEndsAtOnceWithMinusOneSayingWhy)
{
    struct Case
    {
        const char* name;
        std::string sprite;  // written as sprites/player.xp unless "-"
        const char* why;
    };
    const Case cases[] = {
        {"no sprite", "-", "No such file or directory"},
        {"not gzip", "layered cells", "damaged: not gzip-compressed"},
        {"damaged inside", std::string("\x1f\x8b\x08\x00", 4) + "xxxxxxxxxxxx",
         "damaged: not a usable player sheet (a gzip-compressed layered cell image)"},
    };
    for (const Case& c : cases)
        for (const bool terminal : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (terminal ? " -term" : " window"));
            TempDir dir;
            WriteFile(dir.File("vrn/game.vrn"), "");
            if (c.sprite != "-")
                WriteFile(dir.File("sprites/player.xp"), c.sprite);
            PtyProcess p;
            PtyOptions o = Game(dir.Path(), terminal ? std::vector<std::string>{"-term"} : std::vector<std::string>{});
            o.attributes = DefaultPtyAttributes();
            ASSERT_TRUE(p.Start(o));
            int status = 0;
            ASSERT_TRUE(p.WaitExit(&status));
            EXPECT_EQ(status, EXIT_MINUS_ONE);
            // Only the message: the terminal was never switched.
            EXPECT_EQ(p.Output(), std::string("vornic: ./sprites/player.xp: ") + c.why + "\r\n");
            EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
        }
}

TEST(Program, TermAnywhereChoosesTheTerminal)
{
    TempDir dir;
    WritePlayerSprite(dir.File("sprites/player.xp"));
    WriteFile(dir.File("vrn/game.vrn"), "");
    enum Chosen
    {
        TERMINAL,
        WINDOW,
        REFUSED,  // an option or argument no mode knows
    };
    struct Case
    {
        std::vector<std::string> args;
        Chosen chosen;
    };
    const Case cases[] = {
        {{"-term"}, TERMINAL},
        {{"-delta", "-term"}, TERMINAL},
        {{"-term", "-term"}, TERMINAL},
        {{"-colors", "24", "-term", "-delta"}, TERMINAL},
        {{}, WINDOW},
        {{"-Term"}, REFUSED},
        {{"-TERM"}, REFUSED},
        {{"-term2"}, REFUSED},
        {{"term"}, REFUSED},
        {{"--term"}, REFUSED},
        {{" -term"}, REFUSED},
        {{"-ter"}, REFUSED},
        {{"x", "-term"}, REFUSED},
        {{"a", "b", "-term", "c"}, REFUSED},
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
        // With unusable game data the terminal game says so; without a display
        // the window cannot open.
        if (c.chosen == TERMINAL)
        {
            EXPECT_EQ(status, 1) << shown;
            EXPECT_EQ(p.Output(), ENTER + LEAVE + "FPS: 0.000000 (-1x-1)\r\n" + EMPTY_GAME_DATA) << shown;
        }
        else
        {
            EXPECT_EQ(status, c.chosen == WINDOW ? 3 : 2) << shown;
            EXPECT_EQ(p.Output().find("\033[?1049h"), std::string::npos) << shown;
            EXPECT_EQ(p.Output().find("FPS:"), std::string::npos) << shown;
        }
    }
}

TEST(Program, BrokenGameDataRestoresTheScreenReportsNoFramesAndSaysWhy)
{
    struct Case
    {
        const char* name;
        std::string data;  // written as vrn/game.vrn unless "-"
        const char* why;
    };
    const std::string terrain = TerrainSection(2, 100), table = MaterialTable();
    // Without the file the directory is content only when named.
    const Case cases[] = {
        {"no game data file", "-", "No such file or directory"},
        {"empty file", "", "empty"},
        {"damaged terrain section", "XXXX" + terrain.substr(4) + table + WorldSection(0, 0, 0),
         "damaged terrain section"},
        {"ends inside the material table", terrain + table.substr(0, 100 * 512 + 256),
         "ends inside the material table"},
        {"no world section", terrain + table, "damaged or missing world section"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        WritePlayerSprite(dir.File("sprites/player.xp"));
        if (c.data != "-")
            WriteFile(dir.File("vrn/game.vrn"), c.data);
        const bool named = c.data == "-";
        PtyProcess p;
        PtyOptions o = Game(dir.Path(), named ? std::vector<std::string>{"-term", "--content", dir.Path()}
                                              : std::vector<std::string>{"-term"});
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status)) << c.name;
        EXPECT_EQ(status, 1) << c.name;
        // The message follows the restored terminal.
        const std::string data = named ? dir.Path() + "/vrn/game.vrn" : "vrn/game.vrn";
        EXPECT_EQ(p.Output(), ENTER + LEAVE + "FPS: 0.000000 (-1x-1)\r\nvornic: " + data + ": " + c.why + "\r\n")
            << c.name;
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
        ASSERT_GE(out.size(), LEAVE.size() + report.size() + MISSING_MESH.size());
        EXPECT_EQ(out.substr(out.size() - MISSING_MESH.size() - report.size() - LEAVE.size()),
                  LEAVE + report + MISSING_MESH);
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
    ASSERT_TRUE(p.WaitFor([](const std::string& out) {
        auto f = LastFrames(out, 1);
        return !f.empty() && Lines(f.back()) == 12;
    }));
    p.Resize(30, 7);
    ASSERT_TRUE(p.WaitFor([](const std::string& out) {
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
    ASSERT_NO_FATAL_FAILURE(ExpectQuit(p, o));
}

TEST(Program, LetterKeysWalkAndTurnAndALoneEscapeQuits)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    PtyOptions o = Game(dir.Path());
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitForText(ENTER));
    for (const char* keys : {"w", "a", "s", "d", "q", "e", "W"})
    {
        std::string still = SteadyFrame(p);
        ASSERT_NE(still, "") << keys << ": the picture never held still";
        EXPECT_TRUE(PictureChangesOn(p, still, keys)) << keys;
    }
    // Escape alone, nothing after it: the game ends, the terminal restored.
    p.Send("\033");
    ASSERT_NO_FATAL_FAILURE(ExpectQuit(p, o));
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
    ASSERT_NO_FATAL_FAILURE(ExpectQuit(p, o, "\033[?2017l"));
}

namespace {
// What a terminal that speaks the progressive protocol answers to the game's
// queries: the flags in force, synchronized output reset, its attributes.
const std::string ANSWERS = "\033[?11u\033[?2026;2$y\033[?62;22c";
// Such a terminal, once the game has popped its flags, is asked for its
// attributes again: the events up to the answer were sent under the flags.
const std::string FENCE = "\033[c";
const std::string ATTRIBUTES = "\033[?62;22c";

// Answers that query as the terminal would.
void AnswerTheFence(PtyProcess& p)
{
    ASSERT_TRUE(p.WaitForText(LEAVE + FENCE)) << "no query after leaving";
    p.Send(ATTRIBUTES);
}

// Waits until the picture keeps changing: of three complete frames, each
// at least 300 ms (20 physics steps) after the one before, each differs
// from the one before. A held key walks on. (A held jump comes back to the
// same picture once an arc, so only neighbours are compared, at unequal
// gaps that no arc's period divides.)
bool KeepsChanging(PtyProcess& p)
{
    std::vector<std::string> seen;
    for (int i = 0; i < 3; i++)
    {
        if (i > 0)
            p.WaitFor([](const std::string&) { return false; }, i == 1 ? 300 : 370);
        p.Clear();
        std::string latest;
        if (!p.WaitFor([&](const std::string& out) {
                std::vector<std::string> f = LastFrames(out, 1);
                if (f.empty())
                    return false;
                latest = f[0];
                return true;
            }))
            return false;
        if (!seen.empty() && seen.back() == latest)
            return false;
        seen.push_back(latest);
    }
    return true;
}
}  // namespace

TEST(Program, ProgressiveKeyboardHoldsKeysFromPressToRelease)
{
    TempDir dir;
    WriteScene(dir.Path());
    struct Case
    {
        const char* name;
        std::string quit;
    };
    const Case cases[] = {{"ctrl+c", "\033[99;5u"}, {"ctrl+u", "\033[117;5u"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PtyProcess p;
        PtyOptions o = Game(dir.Path());
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        ASSERT_TRUE(p.WaitForText(ENTER));
        p.Send(ANSWERS);
        std::string still = SteadyFrame(p);
        ASSERT_NE(still, "");

        // Up pressed once walks until it is released, then the player stops.
        p.Send("\033[A");
        EXPECT_TRUE(PictureChangesOn(p, still, "", false));
        EXPECT_TRUE(KeepsChanging(p));
        p.Send("\033[1;1:3A");
        still = SteadyFrame(p);
        ASSERT_NE(still, "") << "Up walks on after its release";

        // Space held keeps jumping; Shift held with it changes nothing there.
        p.Send("\033[57441;2u\033[32;2u");
        EXPECT_TRUE(PictureChangesOn(p, still, "", false));
        EXPECT_TRUE(KeepsChanging(p));
        p.Send("\033[32;2:3u\033[57441;1:3u");
        ASSERT_NE(SteadyFrame(p), "") << "Space jumps on after its release";

        p.Send(c.quit);
        ASSERT_NO_FATAL_FAILURE(AnswerTheFence(p));
        ASSERT_NO_FATAL_FAILURE(ExpectQuit(p, o, "", MISSING_MESH, LEAVE + FENCE));
        EXPECT_EQ(p.UnreadInput(), 0u);
    }
}

// kitty reports the release of Ctrl-C under the game's flags when the key
// comes up before it has taken in their pop; what reads the terminal after
// the game gets none of it.
TEST(Program, AKeyReleasedAsTheGameLeavesNeverReachesTheShell)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    PtyOptions o = Game(dir.Path());
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitForText(ENTER));
    p.Send(ANSWERS);
    ASSERT_TRUE(p.WaitFor([](const std::string& out) { return !LastFrames(out, 1).empty(); }));
    p.Send("\033[99;5u");
    ASSERT_TRUE(p.WaitForText("\033[<u"));
    p.Send("\033[99;5:3u");
    // The game may ask something after the pop, as it may end.
    if (p.WaitForText(LEAVE + FENCE))
        p.Send(ATTRIBUTES);
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p.UnreadInput(), 0u) << "left for the shell";
    EXPECT_EQ(p.Output().find("99;5:3u"), std::string::npos) << "echoed";
}

TEST(Program, ATerminalThatNeverAnswersGetsPlainHolds)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    PtyOptions o = Game(dir.Path());
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitForText(ENTER));
    std::string still = SteadyFrame(p);
    ASSERT_NE(still, "");
    // Reports walk, and the walk stops without any release.
    EXPECT_TRUE(PictureChangesOn(p, still, "\033[A"));
    EXPECT_NE(SteadyFrame(p), "");
    // The protocol's quit key is understood all the same.
    p.Send("\033[99;5u");
    ASSERT_NO_FATAL_FAILURE(ExpectQuit(p, o));
}

TEST(Program, AResizedPictureIsDrawnOnAClearedScreen)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    // Larger than the cell budget: 208 x 69 cells, then 190 x 76.
    ASSERT_TRUE(p.Start(Game(dir.Path(), {"-term"}, 300, 100)));
    ASSERT_TRUE(p.WaitFor([](const std::string& out) { return LastFrames(out, 3).size() == 3; }));
    p.Resize(250, 100);
    ASSERT_TRUE(p.WaitFor([](const std::string& out) {
        auto f = LastFrames(out, 3);
        return f.size() == 3 && Lines(f[0]) == 76;
    }));
    p.Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    const std::string& out = p.Output();
    const std::string clear = "\033[2J";
    size_t at = out.find(clear);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.find(clear, at + 1), std::string::npos) << "cleared more than once";
    // The frame before the clear has the old size, the one it begins the new.
    std::vector<std::string> before = LastFrames(out.substr(0, at + clear.size()), 1);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(Lines(before[0]), 69);
    EXPECT_EQ(out.substr(at + clear.size(), 3), "\033[H");
    std::vector<std::string> after = CompleteFrames(out.substr(at + clear.size()));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(Lines(after[0]), 76);
}

TEST(Program, TermNeedsATerminalOnStandardOutput)
{
    TempDir dir;
    WriteScene(dir.Path());
    const std::string file = dir.File("frames");
    // Standard output a file, then a pipe; the terminal stays as it was.
    struct Case
    {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"file", "\"$0\" -term > \"$1\"; echo \"[status $?]\""},
        {"pipe", "{ \"$0\" -term; echo \"[status $?]\" >&2; } | cat > \"$1\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PtyProcess p;
        PtyOptions o = Game(dir.Path());
        o.program = "/bin/sh";
        o.args = {"-c", c.script, VORNIC_BIN, file};
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(p.Output(), "vornic: -term needs a terminal on standard output\r\n[status 1]\r\n");
        EXPECT_EQ(ReadFile(file), "");
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
    }
}

// Standard input that is no terminal: nobody would read what the terminal
// sends, so the game asks it for nothing (no queries, no keyboard flags, no
// mouse reports), else the answers would land in the shell.
TEST(Program, WithoutATerminalToReadNothingIsAskedOfIt)
{
    TempDir dir;
    WritePlayerSprite(dir.File("sprites/player.xp"));
    WriteFile(dir.File("vrn/game.vrn"), "");
    PtyProcess p;
    PtyOptions o = Game(dir.Path());
    o.program = "/bin/sh";
    o.args = {"-c", "exec \"$0\" -term </dev/null", VORNIC_BIN};
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(p.Output(), "\033[?1049h\033[H\033[?7l\033[?25l" + LEAVE + "FPS: 0.000000 (-1x-1)\r\n" + EMPTY_GAME_DATA);
    EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
}

// An unknown option, one the chosen mode cannot use, or an argument where
// the mode takes none ends the program at once: a line naming it and the
// usage on standard error, status 2, nothing started. What the modes know
// passes on to them, which then check the values.
TEST(Program, ArgumentsNoModeTakesEndItAtOnce)
{
    TempDir dir;
    std::string usage;
    ASSERT_EQ(RunProgram({VORNIC_BIN, "--help"}, dir.Path(), &usage, nullptr, 10000), 0);
    const std::string none = "unix:" + dir.File("none.sock");
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string said;  // the first line on standard error
        bool usage;        // the usage follows it
    };
    const std::string window = "not with the game in a window";
    const Case cases[] = {
        {{"--term"}, 2, "vornic: unknown option '--term'", true},
        {{"-bogus"}, 2, "vornic: unknown option '-bogus'", true},
        {{"-term", "-bogus"}, 2, "vornic: unknown option '-bogus'", true},
        {{"-serve", "--bogus"}, 2, "vornic: unknown option '--bogus'", true},
        {{"-delta"}, 2, "vornic: option '-delta' goes with -term or -join, " + window, true},
        {{"-colors", "16"}, 2, "vornic: option '-colors' goes with -term or -join, " + window, true},
        {{"-term", "--threads", "2"}, 2, "vornic: option '--threads' goes with -serve, not with -term", true},
        {{"-serve", "-delta"}, 2, "vornic: option '-delta' goes with -term or -join, not with -serve", true},
        {{"-join", "--fps", "10"}, 2, "vornic: option '--fps' goes with -term or -serve, not with -join", true},
        {{"-join", "-term", "-aspect"}, 2, "vornic: option '-aspect' goes with -term, not with -join", true},
        {{"-aspect"}, 2, "vornic: option '-aspect' goes with -term, " + window, true},
        {{"-serve", "-join"}, 2, "vornic: -serve and -join do not go together", true},
        {{"tcp:localhost:7000"}, 2, "vornic: unexpected argument 'tcp:localhost:7000'", true},
        {{"-join", none, none}, 2, "vornic: unexpected argument '" + none + "'", true},
        // Passed on: the modes start and fail for want of a server, content
        // (the given directory holds none) or a terminal, or refuse a value
        // themselves.
        {{"-join", none, "-delta", "-colors", "256"}, 1, "vornic: ", false},
        {{"-join", "-term", "-colors", "16", none}, 1, "vornic: ", false},
        {{"-serve", none, "--threads", "2", "--fps", "10", "--max-players", "3", "-term", "--content", dir.Path()},
         EXIT_MINUS_ONE,
         "vornic: " + dir.File("sprites/player.xp"),
         false},
        {{"-term", "-delta", "-colors", "256"}, 1, "vornic: -term needs a terminal on standard output", false},
        {{"-term", "-colors", "8"}, 2, "vornic: -colors takes 256, 16 or 24, not \"8\"", false},
        {{"--content", dir.Path()},
         EXIT_MINUS_ONE,
         "vornic: " + dir.File("sprites/player.xp") + ": No such file or directory",
         false},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"/usr/bin/env", "DISPLAY=", VORNIC_BIN};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        std::string out, err;
        EXPECT_EQ(RunProgram(args, dir.Path(), &out, &err, 10000), c.status);
        EXPECT_EQ(err.substr(0, c.said.size()), c.said);
        const size_t line = err.find('\n');
        if (c.usage)
        {
            EXPECT_EQ(err, c.said + "\n" + usage);
            EXPECT_EQ(out, "");
        }
        else
            EXPECT_EQ(err.find("Usage:", line), std::string::npos);
    }
}

TEST(Program, HelpPrintsTheUsageWithoutOpeningAnything)
{
    TempDir dir;
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"-h"}, {"-term", "--help"}})
    {
        PtyProcess p;
        PtyOptions o = Game(dir.Path(), args);
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, 0);
        const std::string& out = p.Output();
        EXPECT_EQ(out.rfind("Usage: vornic [-term [-delta] [-colors 256|16|24]]\r\n", 0), 0u) << out;
        for (const char* s : {"-term", "Ctrl-C", "Escape", "F11", "vrn/game.vrn", "sprites/player.xp", "fonts",
                              "--content DIR", "$VORNIC_CONTENT", "$XDG_DATA_DIRS"})
            EXPECT_NE(out.find(s), std::string::npos) << s;
        EXPECT_EQ(out.find("\033"), std::string::npos) << "the terminal was switched";
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
    }
}

TEST(Program, AnswersToTheQueriesNeverReachTheShell)
{
    // A game that ends at once still takes the terminal's answers in, or
    // the shell would read them as typed text.
    TempDir dir;
    WritePlayerSprite(dir.File("sprites/player.xp"));
    WriteFile(dir.File("vrn/game.vrn"), "");
    PtyProcess p;
    PtyOptions o = Game(dir.Path());
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitForText(ENTER));
    p.Send(ANSWERS);
    ASSERT_NO_FATAL_FAILURE(AnswerTheFence(p));
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(p.Output(), ENTER + LEAVE + FENCE + "FPS: 0.000000 (-1x-1)\r\n" + EMPTY_GAME_DATA);
    EXPECT_EQ(p.UnreadInput(), 0u);
}

TEST(Program, PlayStartsTheTerminalGameWhenTheWindowCannotOpen)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyProcess p;
    PtyOptions o = Game(dir.Path(), {VORNIC_BIN});
    o.program = VORNIC_SOURCE_DIR "/tools/launch.sh";
    o.env = {{"DISPLAY", ":none"}, {"TERM", "xterm-256color"}};
    o.attributes = DefaultPtyAttributes();
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitFor([](const std::string& out) { return !LastFrames(out, 1).empty(); }));
    p.Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    // The window game names the missing mesh, then what kept the window from
    // opening; the script says what it does, and the terminal game starts.
    const std::string start = MISSING_MESH +
                              "vornic: the window cannot open: cannot connect to the X display \":none\"; "
                              "-term plays in the terminal instead\r\n"
                              "./play: no window could open (see above): playing in this terminal.\r\n" +
                              ENTER;
    const std::string& out = p.Output();
    EXPECT_EQ(out.substr(0, start.size()), start);
    EXPECT_NE(out.find(LEAVE + Report(out) + MISSING_MESH), std::string::npos);
    EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
}

TEST(Program, UnreadableMeshesAreNamedOnceTheTerminalIsBack)
{
    struct Case
    {
        const char* name;
        std::string ply;  // meshes/box.ply, "-" for a directory in its place
        const char* why;
    };
    const Case cases[] = {
        {"damaged", "ply\nformat binary_little_endian 1.0\nend_header\n", "damaged: not a usable ASCII PLY mesh"},
        {"a directory", "-", "not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteScene(dir.Path());
        const std::string ply = dir.File("meshes/box.ply");
        ASSERT_EQ(unlink(ply.c_str()), 0);
        if (c.ply == "-")
            ASSERT_EQ(mkdir(ply.c_str(), 0755), 0);
        else
            WriteFile(ply, c.ply);
        PtyProcess p;
        ASSERT_TRUE(p.Start(Game(dir.Path())));
        ASSERT_TRUE(p.WaitFor([](const std::string& out) { return !LastFrames(out, 1).empty(); }));
        p.Signal(SIGTERM);
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        // The game plays without the model.
        EXPECT_EQ(status, 0);
        const std::string& out = p.Output();
        const std::string end = LEAVE + Report(out) + "vornic: ./meshes/box.ply: " + c.why + "\r\n" + MISSING_MESH;
        ASSERT_GE(out.size(), end.size());
        EXPECT_EQ(out.substr(out.size() - end.size()), end);
    }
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
        const char* said;
    };
    const Case cases[] = {
        {"sprites/player.xp", EXIT_MINUS_ONE, false, "vornic: ./sprites/player.xp: not a regular file\r\n"},
        {"vrn/game.vrn", 1, false, "vornic: vrn/game.vrn: not a regular file\r\n"},
        {"meshes/box.ply", 0, true, "vornic: ./meshes/box.ply: not a regular file\r\n"},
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
            EXPECT_EQ(p.Output(), c.said);
        else if (!c.frames)
            EXPECT_EQ(p.Output(), ENTER + LEAVE + "FPS: 0.000000 (-1x-1)\r\n" + c.said);
        else
        {
            EXPECT_EQ(Report(p.Output()).substr(Report(p.Output()).find('(')), "(40x12)\r\n");
            EXPECT_NE(p.Output().find(c.said), std::string::npos);
        }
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
    ASSERT_NO_FATAL_FAILURE(ExpectQuit(p, o, "", MISSING_MESH));
    const std::string report = Report(p.Output());
    EXPECT_EQ(report.substr(report.find('(')), "(160x90)\r\n");
}

// Nor does leaving wait for a reader: on a termination signal or a fatal one
// the game ends while nobody reads its terminal at all, the attributes
// restored and the output nobody read dropped, so that the terminal gets
// all of what leaves game mode.
TEST(Program, EndsWhileNobodyReadsTheTerminal)
{
    TempDir dir;
    WriteScene(dir.Path());
    std::string palette = "\033]104";
    for (int i = 16; i <= 231; i++)
        palette += ";" + std::to_string(i);
    palette += "\007";
    struct Case
    {
        const char* name;
        int sig;
        std::vector<std::string> args;
        const char* term;
        bool answers;  // the terminal says it has synchronized output and releases
        int status;
        std::string leave;
        bool edit_mode = false;  // F3 pressed first: the mouse's motion is reported
    };
    const std::string sync = "\033[?2026l";
    const std::string pointer_off = "\033[?1003l";
    const Case cases[] = {
        {"terminated", SIGTERM, {"-term"}, "xterm-256color", false, 0, LEAVE},
        {"interrupted, the palette set",
         SIGINT,
         {"-term", "-colors", "256"},
         "xterm-256color",
         false,
         0,
         palette + LEAVE},
        {"terminated, synchronized output and releases", SIGTERM, {"-term"}, "xterm-256color", true, 0, sync + LEAVE},
        {"a user signal, kitty's mode",
         SIGUSR1,
         {"-term"},
         "xterm-kitty",
         false,
         1000 + SIGUSR1,
         "\033[?2017l" + LEAVE},
        {"an alarm, synchronized output", SIGALRM, {"-term"}, "xterm-256color", true, 1000 + SIGALRM, sync + LEAVE},
        {"terminated in edit mode", SIGTERM, {"-term"}, "xterm-256color", false, 0, pointer_off + LEAVE, true},
        {"a user signal in edit mode, kitty's mode",
         SIGUSR1,
         {"-term"},
         "xterm-kitty",
         false,
         1000 + SIGUSR1,
         "\033[?2017l" + pointer_off + LEAVE,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PtyProcess p;
        PtyOptions o = Game(dir.Path(), c.args, 160, 90);
        o.env = {{"DISPLAY", ""}, {"TERM", c.term}};
        o.attributes = DefaultPtyAttributes();
        ASSERT_TRUE(p.Start(o));
        ASSERT_TRUE(p.WaitForText(ENTER));
        // The game takes the answers before its output stops being read: a
        // synchronized frame shows it has.
        if (c.answers)
        {
            p.Send(ANSWERS);
            ASSERT_TRUE(p.WaitForText("\033[?2026h"));
        }
        if (c.edit_mode)
        {
            p.Send("\033OR");
            ASSERT_TRUE(p.WaitForText("\033[?1003h"));
        }
        // From here on nothing is read.
        ASSERT_TRUE(WaitBlockedWriting(p.Pid())) << "the output never filled up";
        p.Signal(c.sig);
        int status = -1;
        ASSERT_TRUE(p.WaitExitUnread(&status, 10000)) << "the game waits for the terminal to read";
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
        ASSERT_TRUE(p.WaitExit(&status));
        const std::string& out = p.Output();
        EXPECT_NE(out.rfind(c.leave), std::string::npos)
            << "the terminal's last bytes: "
            << testing::PrintToString(out.substr(out.size() - std::min<size_t>(out.size(), 300)));
    }
}
