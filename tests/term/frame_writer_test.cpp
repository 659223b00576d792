// The frame writer: its exact bytes for small grids, and the same picture
// through every writer on a real terminal (tmux panes fed with cat).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "term/term.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {
using Grid = std::vector<AnsiCell>;

AnsiCell C(int fg, int bg, int gl)
{
    return AnsiCell{(uint8_t)fg, (uint8_t)bg, (uint8_t)gl, 0};
}

int Cube(int r, int g, int b)
{
    return 16 + 36 * r + 6 * g + b;
}

struct Writer
{
    FrameWriter* w;
    std::vector<char> buf = std::vector<char>(FRAME_BYTES);
    Writer(ColourMode colours, bool delta, bool sync = false, bool repeat = false)
        : w(CreateFrameWriter(colours, delta))
    {
        w->sync = sync;
        w->repeat = repeat;
    }
    ~Writer() { DeleteFrameWriter(w); }
    std::string Encode(const Grid& cells, int width, int height)
    {
        size_t n = EncodeFrame(w, cells.data(), width, height, buf.data());
        EXPECT_LE(n, FRAME_BYTES);
        return std::string(buf.data(), n);
    }
};

std::string Printed(const Grid& cells, int width, int height)
{
    static char glyphs[256][4];
    BuildGlyphTable(glyphs);
    return CaptureStdout([&] { Print(cells.data(), width, height, glyphs); });
}

// Colours with known places in the 256- and 16-colour modes: cube levels,
// their index, and the standard colour nearest to them.
struct Colour
{
    int r, g, b;
    int standard;
};
const Colour kColours[] = {
    {0, 0, 0, 0}, {5, 5, 5, 15}, {4, 0, 0, 1}, {0, 0, 3, 4}, {2, 2, 2, 8}, {5, 5, 1, 11}, {0, 3, 0, 2},
};
// Glyphs of one, two and three bytes, and the two that print as spaces.
const int kGlyphs[] = {'a', '#', 0, 255, 176, 219, 1, 127, 0x80};

AnsiCell RandomCell(std::mt19937& rng)
{
    const Colour& f = kColours[rng() % 7];
    const Colour& b = kColours[rng() % 7];
    return C(Cube(f.r, f.g, f.b), Cube(b.r, b.g, b.b), kGlyphs[rng() % 9]);
}

// A recorded sequence: a first picture in runs of equal colours, then
// frames with nothing, one cell, a few, whole rows, a tenth, and everything
// changed, in gaps of every length. With runs, the first picture is in
// runs of equal cells too, and each change a run of one cell of up to
// twelve, what the repeat sequence carries.
std::vector<Grid> Sequence(int width, int height, unsigned seed, bool runs = false)
{
    std::mt19937 rng(seed);
    Grid g((size_t)width * height);
    for (size_t i = 0; i < g.size(); i++)
        if (runs)
            g[i] = i && rng() % 6 ? g[i - 1] : RandomCell(rng);
        else
            g[i] = i % 5 && i ? AnsiCell{g[i - 1].fg, g[i - 1].bg, (uint8_t)kGlyphs[rng() % 9], 0} : RandomCell(rng);
    std::vector<Grid> frames = {g};
    const double share[] = {0, 0.002, 0.02, 0.05, 0.1, 0.3, 1.0, 0.01, 0};
    for (double s : share)
    {
        for (size_t i = 0; i < g.size() && runs; i++)
            if (std::uniform_real_distribution<double>(0, 1)(rng) < s)
            {
                const AnsiCell n = RandomCell(rng);
                for (size_t end = std::min(g.size(), i + 1 + rng() % 12); i < end; i++)
                    g[i] = n;
            }
        for (AnsiCell& c : g)
            if (!runs && std::uniform_real_distribution<double>(0, 1)(rng) < s)
            {
                // Now and then only the glyph or only one colour.
                AnsiCell n = RandomCell(rng);
                switch (rng() % 4)
                {
                case 0: c.gl = n.gl; break;
                case 1: c.fg = n.fg; break;
                case 2: c.bg = n.bg; break;
                default: c = n;
                }
            }
        // A whole row.
        if (s > 0.01)
        {
            const int y = (int)(rng() % (unsigned)height);
            for (int x = 0; x < width; x++)
                g[(size_t)y * width + x] = RandomCell(rng);
        }
        frames.push_back(g);
    }
    return frames;
}

// What tmux panes of width x height show after cat of each stream, as
// capture-pane -e gives it. The frames start as in game mode, without wrap.
std::vector<std::string> Screens(const std::vector<std::string>& streams, int width, int height)
{
    TempDir dir;
    const std::string sock = dir.File("tmux");
    std::vector<std::string> screens;
    for (size_t i = 0; i < streams.size(); i++)
    {
        const std::string file = dir.File("f" + std::to_string(i));
        WriteFile(file, "\033[?7l" + streams[i]);
        const std::string cmd = "cat '" + file + "'; tmux wait-for -S d" + std::to_string(i) + "; exec cat";
        std::vector<std::string> args = {"/usr/bin/tmux", "-S", sock, "-f", "/dev/null"};
        if (i == 0)
            args.insert(args.end(),
                        {"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), cmd});
        else
            args.insert(args.end(), {"new-window", "-d", cmd});
        EXPECT_EQ(RunProgram(args, dir.Path(), nullptr, nullptr), 0);
    }
    for (size_t i = 0; i < streams.size(); i++)
    {
        // The guard against a pane that never finishes.
        EXPECT_EQ(
            RunProgram({"/usr/bin/timeout", "60", "/usr/bin/tmux", "-S", sock, "wait-for", "d" + std::to_string(i)},
                       dir.Path(), nullptr, nullptr),
            0);
        std::string screen;
        EXPECT_EQ(RunProgram({"/usr/bin/tmux", "-S", sock, "capture-pane", "-p", "-e", "-t", ":" + std::to_string(i)},
                             dir.Path(), &screen, nullptr),
                  0);
        screens.push_back(screen);
    }
    RunProgram({"/usr/bin/tmux", "-S", sock, "kill-server"}, dir.Path(), nullptr, nullptr);
    return screens;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The 24-bit screen with each colour as the other modes promise to write
// it: its cube index, or the nearest standard colour.
std::string AsMode(const std::string& screen, ColourMode mode)
{
    std::string out = screen;
    for (const Colour& c :
         mode == COLOURS_24BIT ? std::vector<Colour>{} : std::vector<Colour>(std::begin(kColours), std::end(kColours)))
    {
        const std::string rgb =
            std::to_string(51 * c.r) + ";" + std::to_string(51 * c.g) + ";" + std::to_string(51 * c.b) + "m";
        const int k = c.standard;
        const std::string fg = mode == COLOURS_256 ? "38;5;" + std::to_string(Cube(c.r, c.g, c.b)) + "m"
                                                   : std::to_string(k < 8 ? 30 + k : 90 + k - 8) + "m";
        const std::string bg = mode == COLOURS_256 ? "48;5;" + std::to_string(Cube(c.r, c.g, c.b)) + "m"
                                                   : std::to_string(k < 8 ? 40 + k : 100 + k - 8) + "m";
        out = ReplaceAll(out, "\033[38;2;" + rgb, "\033[" + fg);
        out = ReplaceAll(out, "\033[48;2;" + rgb, "\033[" + bg);
    }
    return out;
}

struct Config
{
    const char* name;
    ColourMode colours;
    bool delta, sync, repeat;
};
const Config kConfigs[] = {
    {"24-bit", COLOURS_24BIT, false, false, false},
    {"24-bit sync", COLOURS_24BIT, false, true, false},
    {"24-bit delta", COLOURS_24BIT, true, false, false},
    {"24-bit delta sync", COLOURS_24BIT, true, true, false},
    {"256", COLOURS_256, false, false, false},
    {"256 delta sync", COLOURS_256, true, true, false},
    {"16", COLOURS_16, false, false, false},
    {"16 delta", COLOURS_16, true, false, false},
    {"24-bit delta repeat", COLOURS_24BIT, true, false, true},
    {"256 repeat", COLOURS_256, false, false, true},
    {"256 delta sync repeat", COLOURS_256, true, true, true},
    {"16 delta repeat", COLOURS_16, true, false, true},
};
}  // namespace

TEST(FrameWriter, WholeFramesIn24BitAreThoseOfPrint)
{
    struct Case
    {
        int width, height;
    };
    const Case cases[] = {{7, 5}, {1, 1}, {160, 90}, {3, 0}, {0, 3}, {-2, 2}};
    for (const Case& c : cases)
    {
        Grid g = Sequence(c.width > 0 ? c.width : 1, c.height > 0 ? c.height : 1, 7).back();
        Writer w(COLOURS_24BIT, false);
        const std::string expected = Printed(g, c.width, c.height);
        // Every frame alike: nothing is kept from the one before.
        EXPECT_TRUE(w.Encode(g, c.width, c.height) == expected) << c.width << "x" << c.height;
        EXPECT_TRUE(w.Encode(g, c.width, c.height) == expected) << c.width << "x" << c.height;
    }
}

TEST(FrameWriter, ChangedCellsOnlyWithTheShorterMove)
{
    const int red = Cube(5, 0, 0), blue = Cube(0, 0, 5), grey = Cube(2, 2, 2);
    const std::string red_blue = "\033[38;2;255;0;0;48;2;0;0;255m";
    // 20 x 3 of red 'a' on blue; each case changes cells of it.
    const Grid base(60, C(red, blue, 'a'));
    struct Change
    {
        int x, y;  // y: row in memory, 0 the bottom one
        AnsiCell cell;
    };
    struct Case
    {
        const char* name;
        std::vector<Change> changes;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing changed: nothing written", {}, ""},
        {"one cell: its absolute position, the colours as they were", {{3, 2, C(red, blue, 'b')}}, "\033[1;4Hb"},
        {"the first column of a row has no column number", {{0, 1, C(red, blue, 'b')}}, "\033[2Hb"},
        {"a gap written again when its glyphs are shorter than a move",
         {{3, 0, C(red, blue, 'b')}, {5, 0, C(red, blue, 'c')}},
         "\033[3;4Hbac"},
        {"a gap of other colours is moved over",
         {{3, 0, C(grey, blue, 'b')}, {5, 0, C(grey, blue, 'c')}},
         "\033[3;4H\033[38;2;102;102;102mb\033[Cc"},
        {"cursor forward with a count",
         {{1, 0, C(grey, blue, 'b')}, {12, 0, C(grey, blue, 'c')}},
         "\033[3;2H\033[38;2;102;102;102mb\033[10Cc"},
        {"the colour state carries over the skips and the rows",
         {{1, 2, C(grey, blue, 'b')}, {4, 1, C(grey, grey, 'c')}, {9, 1, C(red, grey, 'd')}},
         "\033[1;2H\033[38;2;102;102;102mb\033[2;5H\033[48;2;102;102;102mc\033[4C\033[38;2;255;0;0md"},
    };
    for (const Case& c : cases)
    {
        Writer w(COLOURS_24BIT, true);
        const std::string first = w.Encode(base, 20, 3);
        std::string rows;
        for (int y = 0; y < 3; y++)
            rows += (y ? "\n" : "") + std::string(20, 'a');
        EXPECT_EQ(first, "\033[m\033[2J\033[H" + red_blue + rows) << c.name;
        Grid g = base;
        for (const Change& ch : c.changes)
            g[(size_t)ch.y * 20 + ch.x] = ch.cell;
        EXPECT_EQ(w.Encode(g, 20, 3), c.expected) << c.name;
        // Shown now: the same frame again writes nothing.
        EXPECT_EQ(w.Encode(g, 20, 3), "") << c.name;
    }
}

TEST(FrameWriter, TheCursorTakesTheShortestWay)
{
    const int red = Cube(5, 0, 0), blue = Cube(0, 0, 5);
    // 20 x 4 of red 'a' on blue; each case changes cells of it (y: the row
    // in memory, 0 the bottom one).
    const Grid base(80, C(red, blue, 'a'));
    struct Change
    {
        int x, y;
    };
    struct Case
    {
        const char* name;
        std::vector<Change> changes;
        std::string expected;
    };
    const Case cases[] = {
        {"the row below in the same column", {{10, 3}, {11, 2}}, "\033[1;11Hb\033[Bb"},
        {"the start of the next row", {{18, 3}, {0, 2}}, "\033[1;19Hb\r\nb"},
        {"two rows down at the start: the position is as short", {{18, 3}, {0, 1}}, "\033[1;19Hb\033[3Hb"},
        {"far down: the position", {{2, 3}, {12, 0}}, "\033[1;3Hb\033[4;13Hb"},
        {"the first cell of the frame", {{0, 3}}, "\033[Hb"},
    };
    for (const Case& c : cases)
    {
        Writer w(COLOURS_24BIT, true);
        w.Encode(base, 20, 4);
        Grid g = base;
        for (const Change& ch : c.changes)
            g[(size_t)ch.y * 20 + ch.x].gl = 'b';
        EXPECT_EQ(w.Encode(g, 20, 4), c.expected) << c.name;
    }
}

TEST(FrameWriter, RunsOfOneCellRepeatWhereTheTerminalHasIt)
{
    const int red = Cube(5, 0, 0), blue = Cube(0, 0, 5);
    struct Case
    {
        const char* name;
        int glyph, count;
        bool repeat;
        std::string expected;
    };
    const Case cases[] = {
        {"seven more of one byte", 'c', 8, true, "\033[1;3Hc\033[7b"},
        {"one more: the glyph is shorter", 'c', 2, true, "\033[1;3Hcc"},
        {"four more: as long as the glyphs", 'c', 5, true, "\033[1;3Hccccc"},
        {"five more", 'c', 6, true, "\033[1;3Hc\033[5b"},
        // tmux repeats no glyph of more than one byte.
        {"glyphs of three bytes go out as they are", 219, 8, true,
         "\033[1;3H\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"},
        {"without the terminal's word", 'c', 8, false, "\033[1;3Hcccccccc"},
    };
    for (const Case& c : cases)
    {
        Writer w(COLOURS_24BIT, true, false, c.repeat);
        const Grid base(40, C(red, blue, 'a'));
        w.Encode(base, 20, 2);
        Grid g = base;
        for (int x = 2; x < 2 + c.count; x++)
            g[20 + x].gl = (uint8_t)c.glyph;
        EXPECT_EQ(w.Encode(g, 20, 2), c.expected) << c.name;
    }
    // A whole frame too: a row of one cell is the glyph and a repeat.
    Writer w(COLOURS_256, true, false, true);
    EXPECT_EQ(w.Encode(Grid(10, C(red, blue, 'x')), 10, 1), "\033[m\033[2J\033[H\033[38;5;196;48;5;21mx\033[9b");
}

TEST(FrameWriter, ColoursThatChangeBackAndForthArePaintedInLayers)
{
    // Every cell of a row changes its glyph, and every third one is red
    // where the others are grey: the grey ones with those in between
    // painted over, then the red ones over them.
    const int red = Cube(5, 0, 0), blue = Cube(0, 0, 5), grey = Cube(2, 2, 2);
    for (bool repeat : {false, true})
    {
        Writer w(COLOURS_24BIT, true, false, repeat);
        w.Encode(Grid(12, C(red, blue, 'a')), 12, 1);
        Grid g(12);
        for (int x = 0; x < 12; x++)
            g[x] = C(x % 3 == 2 ? red : grey, blue, 'b');
        const std::string grey_cells = repeat ? "b\033[10b" : "bbbbbbbbbbb";
        EXPECT_EQ(w.Encode(g, 12, 1),
                  "\033[H\033[38;2;102;102;102m" + grey_cells + "\033[9D\033[38;2;255;0;0mb\033[2Cb\033[2Cb\033[2Cb")
            << repeat;
        // The colours in force after the last pass are kept.
        g[0].gl = 'c';
        EXPECT_EQ(w.Encode(g, 12, 1), "\033[H\033[38;2;102;102;102mc") << repeat;
    }
}

TEST(FrameWriter, TheTerminalsWordTurnsOnWhatItHas)
{
    struct Case
    {
        const char* name;
        ColourMode colours;
        bool delta;
        Answer synchronized, repeat;
        bool sync, repeats;
    };
    const Answer Y = Answer::Yes, N = Answer::No, U = Answer::Unknown;
    const Case cases[] = {
        {"delta", COLOURS_24BIT, true, Y, Y, true, true},
        {"256 colours", COLOURS_256, false, N, Y, false, true},
        {"16 colours, delta", COLOURS_16, true, U, Y, false, true},
        // The default frames stay Print's, in synchronized output at most.
        {"the default frames", COLOURS_24BIT, false, Y, Y, true, false},
        {"no repeat", COLOURS_256, true, Y, N, true, false},
        {"not answered yet", COLOURS_256, true, U, U, false, false},
    };
    for (const Case& c : cases)
    {
        Writer w(c.colours, c.delta);
        TerminalAnswers a = {};
        a.synchronized = c.synchronized;
        a.repeat = c.repeat;
        TakeAnswers(w.w, a);
        EXPECT_EQ(w.w->sync, c.sync) << c.name;
        EXPECT_EQ(w.w->repeat, c.repeats) << c.name;
    }
}

TEST(FrameWriter, ColoursLeftByOneFrameAreKeptInTheNext)
{
    const int red = Cube(5, 0, 0), blue = Cube(0, 0, 5);
    Writer w(COLOURS_256, true);
    Grid g(8, C(blue, red, 'b'));
    g[0] = C(red, blue, 'a');
    EXPECT_EQ(w.Encode(g, 8, 1), "\033[m\033[2J\033[H\033[38;5;196;48;5;21ma\033[38;5;21;48;5;196mbbbbbbb");
    g[0].gl = 'c';
    EXPECT_EQ(w.Encode(g, 8, 1), "\033[H\033[38;5;196;48;5;21mc");
    g[7].gl = 'd';
    EXPECT_EQ(w.Encode(g, 8, 1), "\033[1;8H\033[38;5;21;48;5;196md");
}

TEST(FrameWriter, RowsChangedNearlyEverywhereAreWrittenWhole)
{
    const int red = Cube(5, 0, 0), blue = Cube(0, 0, 5);
    Writer w(COLOURS_256, true);
    Grid g(16, C(red, blue, 'a'));
    w.Encode(g, 8, 2);
    // Twelve of the sixteen cells: both rows from their first column, the
    // second one from the line below the first.
    for (int x : {0, 1, 2, 4, 5, 7})
        g[x].gl = g[8 + x].gl = 'b';
    EXPECT_EQ(w.Encode(g, 8, 2), "\033[Hbbbabbab\r\nbbbabbab");
}

TEST(FrameWriter, ColourCodesOfEachMode)
{
    struct Case
    {
        ColourMode mode;
        int fg, bg;
        std::string expected;
    };
    const Case cases[] = {
        {COLOURS_24BIT, Cube(1, 2, 3), 232, "\033[38;2;51;102;153;48;2;0;0;0m"},
        {COLOURS_256, Cube(1, 2, 3), Cube(5, 5, 5), "\033[38;5;67;48;5;231m"},
        // Outside the cube everything is black, the cube's first entry.
        {COLOURS_256, 3, 250, "\033[38;5;16;48;5;16m"},
        {COLOURS_16, Cube(4, 0, 0), Cube(0, 0, 3), "\033[31;44m"},
        {COLOURS_16, Cube(5, 5, 1), Cube(2, 2, 2), "\033[93;100m"},
        {COLOURS_16, Cube(5, 5, 5), 0, "\033[97;40m"},
    };
    for (const Case& c : cases)
    {
        Writer w(c.mode, false);
        EXPECT_EQ(w.Encode({C(c.fg, c.bg, 'x')}, 1, 1), "\033[H" + c.expected + "x") << c.mode;
    }
}

TEST(FrameWriter, ColoursThatLookTheSameAreNoChange)
{
    // In 16 colours two cube greys meet in one standard grey: the glyph is
    // all that changes.
    const int a = Cube(2, 2, 2), b = Cube(1, 1, 1);
    Writer w(COLOURS_16, true);
    Grid g(8, C(a, a, 'x'));
    g[1] = C(b, b, 'y');
    EXPECT_EQ(w.Encode(g, 8, 1), "\033[m\033[2J\033[H\033[90;100mxyxxxxxx");
    g[0] = C(b, b, 'x');
    g[5].gl = 'z';
    EXPECT_EQ(w.Encode(g, 8, 1), "\033[1;6Hz");
}

TEST(FrameWriter, SynchronizedOutputWrapsEveryFrameThatWritesAnything)
{
    const int red = Cube(5, 0, 0);
    for (bool delta : {false, true})
    {
        Writer w(COLOURS_256, delta, true);
        const Grid g = {C(red, red, 'a')};
        const std::string first = w.Encode(g, 1, 1);
        EXPECT_EQ(first, std::string("\033[?2026h") + (delta ? "\033[m\033[2J" : "") +
                             "\033[H\033[38;5;196;48;5;196ma\033[?2026l");
        EXPECT_EQ(w.Encode(g, 1, 1), delta ? "" : first);
    }
}

TEST(FrameWriter, ASizeChangeClearsAndWritesAWholeFrameThenChangesAgain)
{
    const std::vector<Grid> big = Sequence(30, 10, 3), small = Sequence(12, 5, 4);
    Writer w(COLOURS_24BIT, true);
    std::string stream, reference;
    auto add = [&](const Grid& g, int width, int height) {
        const std::string bytes = w.Encode(g, width, height);
        stream += bytes;
        return bytes;
    };
    for (int i = 0; i < 3; i++)
        add(big[i], 30, 10);
    const std::string resized = add(small[0], 12, 5);
    EXPECT_EQ(resized, "\033[m\033[2J" + Printed(small[0], 12, 5)) << "a clear and a whole frame";
    for (size_t i = 1; i < small.size(); i++)
    {
        const std::string bytes = add(small[i], 12, 5);
        EXPECT_EQ(bytes.find("\033[2J"), std::string::npos) << "frame " << i;
        // At most a line end per row more than Print, when all changed.
        EXPECT_LE(bytes.size(), Printed(small[i], 12, 5).size() + 5) << "frame " << i;
    }
    // Back to the larger size: whole again.
    EXPECT_EQ(add(big[4], 30, 10), "\033[m\033[2J" + Printed(big[4], 30, 10));
    add(big[5], 30, 10);
    // The screen is that of the last frame written whole after a clear.
    const std::vector<std::string> screens = Screens({stream, "\033[2J" + Printed(big[5], 30, 10)}, 30, 10);
    EXPECT_EQ(screens[0], screens[1]);
}

TEST(FrameWriter, OversizedFramesGiveNothingAndTheNextIsWhole)
{
    Writer w(COLOURS_24BIT, true);
    const Grid small = {C(16, 16, 'a')};
    const Grid big((size_t)CELL_BUDGET + 1, C(16, 16, 'a'));
    w.Encode(small, 1, 1);
    EXPECT_EQ(w.Encode(big, CELL_BUDGET + 1, 1), "");
    EXPECT_EQ(w.Encode(small, 1, 1), "\033[m\033[2J" + Printed(small, 1, 1));
    EXPECT_EQ(w.Encode(small, 1, CELL_BUDGET + 1), "");
    EXPECT_EQ(w.Encode(small, 1 << 30, 1 << 30), "");
}

TEST(FrameWriter, TheCostliestFramesFitTheBuffer)
{
    // Every other cell changes, in both colours, with three-byte glyphs, at
    // the widest size whose positions take the most digits.
    struct Case
    {
        int width, height;
    };
    for (const Case& c : {Case{160, 90}, Case{14400, 1}, Case{1, 14400}, Case{120, 120}})
    {
        for (ColourMode mode : {COLOURS_24BIT, COLOURS_256, COLOURS_16})
        {
            Writer w(mode, true, true);
            Grid a((size_t)c.width * c.height), b(a.size());
            for (size_t i = 0; i < a.size(); i++)
            {
                a[i] = C(Cube(5, 5, 5), Cube(4, 4, 4), 219);
                b[i] =
                    i % 2 ? a[i] : C(i % 4 ? Cube(5, 5, 4) : Cube(4, 5, 5), i % 4 ? Cube(4, 4, 5) : Cube(5, 4, 4), 1);
            }
            EXPECT_GT(w.Encode(a, c.width, c.height).size(), 0u);
            EXPECT_GT(w.Encode(b, c.width, c.height).size(), 0u);
        }
    }
}

TEST(FrameWriter, AFrameLeavesInOneWrite)
{
    // Each write on a sequenced-packet socket arrives as one message.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    const std::vector<Grid> frames = Sequence(160, 90, 5);
    FrameWriter* w = CreateFrameWriter(COLOURS_256, true);
    w->sync = true;
    std::vector<char> buf(FRAME_BYTES), expected(FRAME_BYTES);
    FrameWriter* twin = CreateFrameWriter(COLOURS_256, true);
    twin->sync = true;
    std::vector<char> got(4 << 20);
    for (size_t i = 0; i < 3; i++)
    {
        const size_t n = EncodeFrame(twin, frames[i].data(), 160, 90, expected.data());
        std::fflush(stdout);
        int saved = dup(1);
        dup2(sv[0], 1);
        const bool written = WriteFrame(w, frames[i].data(), 160, 90, buf.data());
        dup2(saved, 1);
        close(saved);
        EXPECT_TRUE(written);
        if (n == 0)
            continue;
        ssize_t r = recv(sv[1], got.data(), got.size(), MSG_DONTWAIT);
        ASSERT_EQ(r, (ssize_t)n) << "frame " << i;
        EXPECT_EQ(std::string(got.data(), n), std::string(expected.data(), n)) << "frame " << i;
        EXPECT_LT(recv(sv[1], got.data(), got.size(), MSG_DONTWAIT), 0) << "a second write";
    }
    DeleteFrameWriter(w);
    DeleteFrameWriter(twin);
    close(sv[0]);
    close(sv[1]);
}

TEST(FrameWriter, EveryWriterShowsThePictureOfPrint)
{
    const int width = 40, height = 12;
    // Random sequences: cells of random colours and glyphs, and cells in
    // runs of one.
    for (bool runs : {false, true})
    {
        SCOPED_TRACE(runs ? "runs" : "random cells");
        const std::vector<Grid> frames = Sequence(width, height, runs ? 12 : 11, runs);
        // The screens after the first frame, a few, and all of them.
        const size_t ends[] = {1, 4, frames.size()};
        std::vector<std::string> streams;
        for (size_t end : ends)
        {
            std::string s;
            for (size_t i = 0; i < end; i++)
                s += Printed(frames[i], width, height);
            streams.push_back(s);
        }
        for (const Config& c : kConfigs)
            for (size_t end : ends)
            {
                Writer w(c.colours, c.delta, c.sync, c.repeat);
                std::string s;
                for (size_t i = 0; i < end; i++)
                    s += w.Encode(frames[i], width, height);
                streams.push_back(s);
            }
        const std::vector<std::string> screens = Screens(streams, width, height);
        ASSERT_EQ(screens.size(), streams.size());
        const size_t n = std::size(ends);
        for (size_t k = 0; k < std::size(kConfigs); k++)
            for (size_t e = 0; e < n; e++)
            {
                const std::string expected = AsMode(screens[e], kConfigs[k].colours);
                EXPECT_TRUE(screens[n + k * n + e] == expected)
                    << kConfigs[k].name << " after " << ends[e] << " frames:\n"
                    << screens[n + k * n + e] << "\nnot\n"
                    << expected;
            }
        // The picture is not blank: the colours are there to compare.
        EXPECT_NE(screens[0].find("\033[38;2;"), std::string::npos);
    }
}
