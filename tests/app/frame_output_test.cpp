// The game's lean frame options on a real pseudo-terminal: synchronized
// output only once the terminal has said yes, and the palette the 256-colour
// mode sets put back however the game ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
// Starts the real program on a pseudo-terminal, plays the terminal's part by sending answers, new
// sizes and signals, and then searches the bytes the program wrote. The output is never cleared
// here, so a position or size noted earlier marks what came before an event and what came after
// it. The synchronized output test finds whole frames by their first bytes and looks at what
// stands directly before them. The palette and option tests let the program end and then check the
// order of the sequences and the exit status.
const std::string ENTER = "\033[?1049h\033[H\033[?7l\033[?25l\033[?1002h";
const std::string LEAVE = "\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l";
const std::string QUERY = "\033[?2026$p";
const std::string SYNC_ON = "\033[?2026h", SYNC_OFF = "\033[?2026l";

// The width of 40 matters to NextWholeFrame, whose first resize goes to 42 and so is a real
// change.
PtyOptions Game(const std::string& dir, std::vector<std::string> args)
{
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = std::move(args);
    o.dir = dir;
    o.columns = 40;
    o.rows = 12;
    o.env = {{"DISPLAY", ""}, {"TERM", "xterm-256color"}};
    return o;
}

// The sequence names each entry of the 6 x 6 x 6 colour cube, 16 to 231, as in ESC ]104;16;17; and
// so on up to 231. Without the numbers a terminal would reset its whole palette, the first sixteen
// colours included.
std::string PaletteReset()
{
    std::string s = "\033]104";
    for (int i = 16; i <= 231; i++)
        s += ";" + std::to_string(i);
    return s + "\007";
}

struct Mode
{
    const char* name;
    std::vector<std::string> args;
    std::string whole;  // how a whole frame starts
};
// Each start runs on into the first colour sequence, so it also pins the colour mode: 38;2 is a
// 24-bit colour, 38;5 an index into the palette.
const Mode kModes[] = {
    {"Print", {"-term"}, "\033[H\033[38;2;"},
    {"delta 256", {"-term", "-delta", "-colors", "256"}, "\033[m\033[2J\033[H\033[38;5;"},
};

// Changes the terminal's size and waits for the whole frame that follows;
// returns where it starts, npos when none came.
size_t NextWholeFrame(PtyProcess& p, const Mode& m, int* flip)
{
    // Taken before the resize, so that a frame already in the output cannot match.
    const size_t from = p.Output().size();
    // The counter goes up first: calls give 42, 40, 42 and so on, never the size already set. It
    // has to be kept between calls on the same process.
    p.Resize(40 + (++*flip % 2) * 2, 12);
    size_t at = std::string::npos;
    p.WaitFor([&](const std::string& out) {
        at = out.find(m.whole, from);
        return at != std::string::npos && out.size() > at + m.whole.size();
    });
    return at;
}

// The opening sequence must end exactly where the frame starts: it is 8 bytes long, so for a frame
// at 100 it fills 92 to 99. The size check keeps the subtraction from wrapping below zero. The
// position must be a found one, since compare throws on npos.
bool Wrapped(const std::string& out, size_t at)
{
    return at >= SYNC_ON.size() && out.compare(at - SYNC_ON.size(), SYNC_ON.size(), SYNC_ON) == 0;
}
}  // namespace

TEST(SyncOutput, FramesAreWrappedOnlyOnceTheTerminalSaidYes)
{
    TempDir dir;
    WriteScene(dir.Path());
    struct Answer
    {
        const char* name;
        std::string bytes;  // "" never answers
        bool yes;
    };
    // The digit before $y is the mode's state. Both 1 and 2 mean that the terminal knows the mode
    // and can switch it, so even "reset" is a yes; 0 and 4 mean that it cannot be switched on.
    const Answer answers[] = {
        {"set", "\033[?2026;1$y", true},
        {"reset", "\033[?2026;2$y", true},
        {"not recognised", "\033[?2026;0$y", false},
        {"permanently reset", "\033[?2026;4$y", false},
        {"never", "", false},
        // Among keys and split over two reads is still the answer.
        {"among keys", "\033[Aa\033[?2026;2$y\033[B", true},
    };
    for (const Mode& m : kModes)
        for (const Answer& a : answers)
        {
            SCOPED_TRACE(std::string(m.name) + ", " + a.name);
            PtyProcess p;
            ASSERT_TRUE(p.Start(Game(dir.Path(), m.args)));
            // A missing query fails here as well, because npos is not less than the frame's
            // position.
            ASSERT_TRUE(p.WaitFor([&](const std::string& out) {
                const size_t at = out.find(m.whole);
                return at != std::string::npos && out.find(QUERY) < at;
            })) << "no query before the first frame";
            const size_t answered = p.Output().size();
            // The cut falls inside the answer: a plain one breaks just before its state digit, the
            // one among keys after its "2". The program has to keep the unfinished part until the
            // rest arrives.
            if (a.bytes.size() > 8)
            {
                p.Send(a.bytes.substr(0, 8));
                p.Send(a.bytes.substr(8));
            }
            else
                p.Send(a.bytes);
            int flip = 0;
            size_t at = std::string::npos;
            if (a.yes)
            {
                // Frames made before the answer was read are not wrapped;
                // each resize makes another whole frame until one is.
                for (int i = 0; i < 200; i++)
                {
                    at = NextWholeFrame(p, m, &flip);
                    ASSERT_NE(at, std::string::npos);
                    if (Wrapped(p.Output(), at))
                        break;
                }
                ASSERT_TRUE(Wrapped(p.Output(), at)) << "never wrapped";
                // The first opening anywhere in the output is checked, not just that of the frame
                // found above.
                EXPECT_GE(p.Output().find(SYNC_ON), answered) << "wrapped before the answer";
            }
            // Two more whole frames: the answer has surely been read by now.
            for (int i = 0; i < 2; i++)
            {
                at = NextWholeFrame(p, m, &flip);
                ASSERT_NE(at, std::string::npos);
                EXPECT_EQ(Wrapped(p.Output(), at), a.yes);
            }
            p.Signal(SIGTERM);
            int status = -1;
            ASSERT_TRUE(p.WaitExit(&status));
            EXPECT_EQ(status, 0);
            const std::string& out = p.Output();
            if (!a.yes)
                EXPECT_EQ(out.find(SYNC_ON), std::string::npos);
            else
            {
                // Every frame opened is closed, before the next one opens.
                size_t on = out.find(SYNC_ON);
                // Each opening needs a closing before the next opening. The last one needs it too,
                // so a frame under way when SIGTERM came may not leave the terminal holding back
                // its picture.
                while (on != std::string::npos)
                {
                    const size_t off = out.find(SYNC_OFF, on), next = out.find(SYNC_ON, on + 1);
                    ASSERT_NE(off, std::string::npos);
                    EXPECT_TRUE(next == std::string::npos || off < next);
                    on = next;
                }
            }
        }
}

TEST(CubePalette, SetOnEntryAndResetOnEveryWayOut)
{
    TempDir with, without;
    WriteScene(with.Path());
    WriteScene(without.Path());
    WriteFile(without.Path() + "/vrn/game.vrn", "");  // there, but unusable
    struct Case
    {
        const char* name;
        const TempDir& dir;
        int signal;  // 0: the game ends by itself
        bool palette;
        int status;
    };
    const Case cases[] = {
        {"SIGTERM", with, SIGTERM, true, 0},
        {"SIGINT", with, SIGINT, true, 0},
        {"SIGHUP", with, SIGHUP, true, 0},
        {"no game data", without, 0, true, 1},
        {"24-bit colours touch no palette", with, SIGTERM, false, 0},
    };
    const std::string reset = PaletteReset();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-term", "-delta"};
        if (c.palette)
            args.insert(args.end(), {"-colors", "256"});
        PtyProcess p;
        ASSERT_TRUE(p.Start(Game(c.dir.Path(), args)));
        if (c.signal)
        {
            // Waits for the first cleared screen, so the signal meets a game that is already
            // drawing and has a terminal to restore.
            ASSERT_TRUE(p.WaitForText("\033[2J\033[H"));
            p.Signal(c.signal);
        }
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, c.status);
        const std::string& out = p.Output();
        // Entry 17 is one step of blue, 33 in hex, above the black of entry 16, which fixes the
        // order of the cube.
        const size_t enter = out.find(ENTER), set = out.find("\033]4;16;rgb:00/00/00;17;rgb:00/00/33;");
        const size_t leave = out.rfind(LEAVE);
        ASSERT_NE(leave, std::string::npos);
        if (!c.palette)
        {
            EXPECT_EQ(out.find("\033]4;"), std::string::npos);
            EXPECT_EQ(out.find("\033]104"), std::string::npos);
            continue;
        }
        // If the entering sequence is missing, enter is npos and no position is greater, so this
        // fails then too.
        EXPECT_TRUE(set != std::string::npos && set > enter) << "palette not set after entering";
        EXPECT_NE(out.find(";231;rgb:ff/ff/ff\007", set), std::string::npos);
        ASSERT_GE(leave, reset.size());
        // The reset has to end at the very byte where the leaving sequence begins.
        EXPECT_EQ(out.substr(leave - reset.size(), reset.size()), reset) << "not reset just before leaving";
    }
}

TEST(TerminalOptions, AnUnknownColourCountIsRefused)
{
    TempDir dir;
    WriteScene(dir.Path());
    for (const char* n : {"8", "", "256x"})
    {
        PtyOptions o = Game(dir.Path(), {"-term", "-colors"});
        // The empty string stands for no value at all: -colors is then the last argument. "8" is a
        // number that is not offered, "256x" a valid one with text behind it.
        if (*n)
            o.args.push_back(n);
        PtyProcess p;
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        // Status 2 tells a refused option from the 1 that unusable game data gives.
        EXPECT_EQ(status, 2) << n;
        EXPECT_NE(p.Output().find("-colors takes 256, 16 or 24"), std::string::npos) << p.Output();
        EXPECT_EQ(p.Output().find(ENTER), std::string::npos) << "the terminal was touched";
    }
}
