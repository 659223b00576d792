// Print's exact bytes for small grids, captured from standard output.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "term/term.h"
#include "tests/support/capture_stdout.h"

namespace {
struct Glyphs
{
    char table[256][4];
    Glyphs() { BuildGlyphTable(table); }
};

// Runs Print on cells held row by row with the bottom row first, and returns the bytes it wrote to
// standard output. The glyph table is built on the first call and reused by later ones.
std::string PrintGrid(const std::vector<AnsiCell>& cells, int w, int h)
{
    static Glyphs g;
    return CaptureStdout([&] { Print(cells.data(), w, h, g.table); });
}

// The casts let callers pass plain ints and chars: glyph 219 is negative where char is signed, and
// the cast to uint8_t brings it back to 219.
AnsiCell C(int fg, int bg, char gl)
{
    return AnsiCell{(uint8_t)fg, (uint8_t)bg, (uint8_t)gl, 0};
}

// Cube index of levels r, g, b (0..5) and its "R;G;B" text.
int Cube(int r, int g, int b)
{
    // Level 5 red gives 16 + 180 = 196; the results run from 16 to 231, and each level stands for
    // 51 in its channel, so 5 is 255.
    return 16 + 36 * r + 6 * g + b;
}
// The costliest cells: both colours change from every cell to the next and
// every glyph takes 3 bytes. Fills cells and gives the bytes Print must make.
std::string AlternatingFrame(int w, int h, std::vector<AnsiCell>* cells)
{
    cells->resize((size_t)w * h);
    for (int i = 0; i < w * h; i++)
        (*cells)[i] = C(i % 2 ? Cube(5, 5, 5) : Cube(4, 4, 4), i % 2 ? Cube(4, 4, 4) : Cube(5, 5, 5), (char)219);
    // Each cell costs 39 bytes: 36 for the colour sequence and 3 for the block glyph in UTF-8.
    const std::string a = "\033[38;2;204;204;204;48;2;255;255;255m\u2588";
    const std::string b = "\033[38;2;255;255;255;48;2;204;204;204m\u2588";
    // One row string serves for all rows, which holds for several rows only when w is even: then
    // cell y * w + x is odd exactly when x is, and the colours also change across the row break.
    std::string row;
    for (int x = 0; x < w; x++)
        row += x % 2 ? b : a;
    std::string expected = "\033[H";
    // Rows go out from the highest index down, with a line feed between rows but none after the
    // last.
    for (int y = h - 1; y >= 0; y--)
        expected += row + (y ? "\n" : "");
    return expected;
}
}  // namespace

TEST(Print, ColourSequencesOnlyWhereAnIndexChanges)
{
    const int red = Cube(5, 0, 0), blue = Cube(0, 0, 5), grey = Cube(2, 2, 2);
    struct Case
    {
        const char* name;
        std::vector<AnsiCell> cells;
        int w, h;
        std::string expected;
    };
    // In the first case cells a, b form row 0 and c, d row 1, so the output reads cd, then ab. The
    // last two cases still pass one cell, which must not be printed.
    const Case cases[] = {
        {"one colour pair: a single sequence, then glyphs and line feeds",
         {C(red, blue, 'a'), C(red, blue, 'b'), C(red, blue, 'c'), C(red, blue, 'd')},
         2,
         2,
         "\033[H\033[38;2;255;0;0;48;2;0;0;255mcd\nab"},
        {"foreground change only",
         {C(red, blue, 'a'), C(grey, blue, 'b')},
         2,
         1,
         "\033[H\033[38;2;255;0;0;48;2;0;0;255ma\033[38;2;102;102;102mb"},
        {"background change only",
         {C(red, blue, 'a'), C(red, grey, 'b')},
         2,
         1,
         "\033[H\033[38;2;255;0;0;48;2;0;0;255ma\033[48;2;102;102;102mb"},
        {"swapped colours compare each index with its own predecessor",
         {C(red, blue, 'a'), C(blue, red, 'b')},
         2,
         1,
         "\033[H\033[38;2;255;0;0;48;2;0;0;255ma\033[38;2;0;0;255;48;2;255;0;0mb"},
        {"colours carry over from the end of one row to the next",
         {C(grey, blue, 'x'), C(red, blue, 'y')},
         1,
         2,
         "\033[H\033[38;2;255;0;0;48;2;0;0;255my\n\033[38;2;102;102;102mx"},
        {"indices are compared, not colours: 0 and 232 are both black",
         {C(0, 0, 'a'), C(232, 255, 'b'), C(15, 16, 'c')},
         3,
         1,
         "\033[H\033[38;2;0;0;0;48;2;0;0;0ma\033[38;2;0;0;0;48;2;0;0;0mb\033[38;2;0;0;0;48;2;0;0;0mc"},
        {"the top row goes out first",
         {C(red, red, '0'), C(red, red, '1'), C(red, red, '2')},
         1,
         3,
         "\033[H\033[38;2;255;0;0;48;2;255;0;0m2\n1\n0"},
        {"no rows: only the cursor home", {C(red, red, 'a')}, 1, 0, "\033[H"},
        {"negative height", {C(red, red, 'a')}, 1, -3, "\033[H"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintGrid(c.cells, c.w, c.h), c.expected) << c.name;
}

// Printing the same grid twice would show any colour state kept between calls: the second frame
// would then lack its sequence.
TEST(Print, EveryFrameStartsWithBothColours)
{
    std::vector<AnsiCell> cells = {C(Cube(1, 2, 3), Cube(3, 2, 1), 'q')};
    std::string first = PrintGrid(cells, 1, 1);
    EXPECT_EQ(first, "\033[H\033[38;2;51;102;153;48;2;153;102;51mq");
    EXPECT_EQ(PrintGrid(cells, 1, 1), first);
}

TEST(Print, PaletteEndsAreBlackAndTheCubeIsExact)
{
    for (int i = 0; i < 256; i++)
    {
        std::string expected;
        if (i >= 16 && i <= 231)
        {
            // Index 110 gives v = 94, so the levels are 2, 3 and 4 and the text is 102;153;204.
            int v = i - 16;
            expected = std::to_string(51 * (v / 36)) + ";" + std::to_string(51 * (v / 6 % 6)) + ";" +
                       std::to_string(51 * (v % 6));
        }
        else
            expected = "0;0;0";
        std::vector<AnsiCell> cells = {C(i, 16, 'x')};
        EXPECT_EQ(PrintGrid(cells, 1, 1), "\033[H\033[38;2;" + expected + ";48;2;0;0;0mx") << "index " << i;
    }
}

TEST(Print, GlyphsAreNeverControlCharacters)
{
    struct Case
    {
        int glyph;
        std::string text;
    };
    // Codes 10 and 27 must come out as pictures, since a raw line feed or escape would move the
    // cursor or start a sequence. Codes 0 and 255 become spaces.
    const Case cases[] = {
        {0, " "},        {1, "\u263A"},   {7, "\u2022"},   {10, "\u25D9"}, {13, "\u266A"},  {27, "\u2190"},
        {31, "\u25BC"},  {32, " "},       {65, "A"},       {126, "~"},     {127, "\u2302"}, {128, "\u00C7"},
        {176, "\u2591"}, {219, "\u2588"}, {254, "\u25A0"}, {255, " "},
    };
    for (const Case& c : cases)
    {
        std::vector<AnsiCell> cells = {C(16, 16, (char)c.glyph), C(16, 16, (char)c.glyph)};
        EXPECT_EQ(PrintGrid(cells, 2, 1), "\033[H\033[38;2;0;0;0;48;2;0;0;0m" + c.text + c.text) << "glyph " << c.glyph;
    }
}

TEST(Print, CostliestBudgetFrameArrivesWhole)
{
    // Rows have an even width, so each starts on the same colours.
    std::vector<AnsiCell> cells;
    std::string expected = AlternatingFrame(160, 90, &cells);
    std::string out = PrintGrid(cells, 160, 90);
    // Sizes are compared first, and the contents through EXPECT_TRUE, so a failure doesn't dump
    // over half a megabyte of escape sequences.
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}

TEST(Print, AFrameOfTheBudgetLeavesInOneWrite)
{
    // Each write on a sequenced-packet socket arrives as one message.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    const int w = 160, h = 90;
    std::vector<AnsiCell> cells(w * h);
    // Only the foreground changes, at most once every ten cells, which keeps this frame far
    // smaller than the costliest one. Nothing reads the socket while Print writes.
    for (int i = 0; i < w * h; i++)
        cells[i] = C(Cube(i / 10 % 6, 1, 2), Cube(3, 2, 1), 'a' + i % 26);
    std::string expected = PrintGrid(cells, w, h);

    static Glyphs g;
    // Text already buffered in stdout must leave before descriptor 1 is switched, or it could end
    // up in the socket.
    std::fflush(stdout);
    int saved = dup(1);
    dup2(sv[0], 1);
    Print(cells.data(), w, h, g.table);
    // Standard output is restored before the first check, so that failure messages reach the real
    // output.
    dup2(saved, 1);
    close(saved);

    // The buffer has to exceed the frame, because recv drops whatever part of a packet doesn't
    // fit.
    std::vector<char> buf(4 << 20);
    ssize_t n = recv(sv[1], buf.data(), buf.size(), MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(std::string(buf.data(), (size_t)n) == expected);
    // With sv[0] still open, an empty socket makes recv return -1 at once. Closing sv[0] earlier
    // would give 0, end of file, and fail this check.
    EXPECT_LT(recv(sv[1], buf.data(), buf.size(), MSG_DONTWAIT), 0) << "a second write";
    close(sv[0]);
    close(sv[1]);
}

TEST(Print, FramesBeyondTheBufferArriveWhole)
{
    // Far more than the budget: the buffer is flushed on the way and every
    // byte still arrives in order.
    std::vector<AnsiCell> cells;
    std::string expected = AlternatingFrame(1000, 80, &cells);
    // 80000 cells of 39 bytes, the cursor home and 79 line feeds make 3120082 bytes. A smaller
    // grid could stop exercising the flush, so the test ends here if the size falls short.
    ASSERT_GT(expected.size(), 2304184u);
    std::string out = PrintGrid(cells, 1000, 80);
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}
