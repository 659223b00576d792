// Text over the picture: UTF-8 as code page 437 glyphs on a dark band,
// clipped to the grid; the lines' kinds; the compass point of the camera's
// yaw, checked against where the picture shows north; the status line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scene.h"

namespace {
// The grid is kept this small so that the short texts below reach past its left, right, top and
// bottom edges.
constexpr int W = 8, H = 3;
// A cell counts as untouched only while all four of its fields still equal this one. The checks
// below also tell written cells by a glyph other than 'x', so no expected row may show an x.
const AnsiCell kScene = {1, 2, 'x', 7};

// A picture filled with the scene cell, which each case draws on afresh. Cells are stored with the
// bottom row first, while the text functions count rows from the top, so At turns the row over:
// row 0 starts at index 16, row 2 at index 0.
struct Grid
{
    std::vector<AnsiCell> cells = std::vector<AnsiCell>(W * H, kScene);

    // Row counted from the top.
    const AnsiCell& At(int column, int row) const { return cells[(H - 1 - row) * W + column]; }
    // The glyphs of a row, '.' where the scene is untouched.
    std::string Row(int row) const
    {
        std::string s;
        for (int x = 0; x < W; x++)
        {
            const AnsiCell& c = At(x, row);
            const bool scene = c.fg == kScene.fg && c.bg == kScene.bg && c.gl == kScene.gl && c.spare == kScene.spare;
            // Glyphs outside 32 to 126 all become '#', so a row shows where they are but not which
            // they are; the glyphs list in the cases settles that.
            s += scene ? '.' : (c.gl >= 32 && c.gl < 127 ? (char)c.gl : '#');
        }
        return s;
    }
};
}  // namespace

TEST(DrawText, GlyphsOfCodePage437ClippedToTheGrid)
{
    const struct
    {
        const char* text;
        int column, row;
        // The length of the whole text in cells, not bytes, and not reduced by clipping: "abcd" at
        // column -2 shows only "cd" but still gives 4, and a text on row -1 or 3 gives its full
        // length while drawing nothing.
        int cells;
        std::vector<std::string> rows;  // top first
        std::vector<uint8_t> glyphs;    // of the top row's written cells, when given
    } cases[] = {
        {"Ab", 1, 0, 2, {".Ab.....", "........", "........"}, {}},
        {"Pier", 2, 2, 4, {"........", "........", "..Pier.."}, {}},
        {"Caf\u00e9\u00b7\u2302\u263a",
         0,
         0,
         7,
         {"Caf####.", "........", "........"},
         {'C', 'a', 'f', 130, 250, 127, 1}},
        {"\u4e2d\xff\x1b\u202eZ", 0, 0, 5, {"????Z...", "........", "........"}, {}},
        {"abcd", -2, 1, 4, {"........", "cd......", "........"}, {}},
        {"abcd", 6, 1, 4, {"........", "......ab", "........"}, {}},
        {"a long line of text", 0, 0, 19, {"a long l", "........", "........"}, {}},
        {"above", 0, -1, 5, {"........", "........", "........"}, {}},
        {"below", 0, 3, 5, {"........", "........", "........"}, {}},
        {"", 0, 0, 0, {"........", "........", "........"}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Grid g;
        EXPECT_EQ(DrawText(g.cells.data(), W, H, c.column, c.row, c.text), c.cells);
        EXPECT_EQ(TextCells(c.text), c.cells);
        for (int row = 0; row < H; row++)
            EXPECT_EQ(g.Row(row), c.rows[row]) << "row " << row;
        for (size_t i = 0; i < c.glyphs.size(); i++)
            EXPECT_EQ(g.At((int)i, 0).gl, c.glyphs[i]) << i;
        for (const AnsiCell& cell : g.cells)
        {
            if (cell.gl != kScene.gl)
            {
                EXPECT_EQ(cell.fg, TEXT_FG);
                EXPECT_EQ(cell.bg, TEXT_BG);
            }
        }
    }
}

TEST(DrawTextLine, ABannerCentredOnItsBandAndAStatusLineAcrossTheRow)
{
    // A banner has a blank at each end and is centred with the odd cell left over on the right:
    // "Bay" takes 5 of 8 cells, so it starts at column 1 and leaves two free after it. "The
    // lighthouse" takes 16, starts at column -4 and loses both ends. A status line starts with a
    // blank at column 0, fills the row and is cut on the right only.
    const struct
    {
        TextLine kind;
        const char* text;
        int row;
        std::string want;  // the row; the band's blanks are ' '
    } cases[] = {
        {TextLine::banner, "Pier", 1, ". Pier ."}, {TextLine::banner, "Lake", 0, ". Lake ."},
        {TextLine::banner, "Bay", 2, ". Bay .."},  {TextLine::banner, "The lighthouse", 0, " lightho"},
        {TextLine::status, "N 1", 2, " N 1    "},  {TextLine::status, "heading NW", 0, " heading"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Grid g;
        DrawTextLine(g.cells.data(), W, H, c.row, c.text, c.kind);
        for (int row = 0; row < H; row++)
            EXPECT_EQ(g.Row(row), row == c.row ? c.want : "........") << "row " << row;
        for (int x = 0; x < W; x++)
        {
            // Untouched cells hold 'x', so a blank here was written by the band and must have its
            // background.
            if (g.At(x, c.row).gl == ' ')
            {
                EXPECT_EQ(g.At(x, c.row).bg, TEXT_BG);
            }
        }
    }
}

TEST(CompassPoint, TheWayTheCameraLooks)
{
    // Yaw turns counter-clockwise, so 45 is north west. Each point covers 45 degrees around its
    // own direction, which puts the border between N and NW at 22.5. Yaws outside 0 to 360 wrap:
    // -1e9 leaves -280, which is 80 and so W. NAN gives N.
    const struct
    {
        float yaw;
        const char* point;
    } cases[] = {
        {0, "N"},    {45, "NW"},  {90, "W"}, {135, "SW"}, {180, "S"}, {225, "SE"},  {270, "E"},
        {315, "NE"}, {-45, "NE"}, {22, "N"}, {23, "NW"},  {720, "N"}, {-1e9f, "W"}, {NAN, "N"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CompassPoint(c.yaw), c.point) << c.yaw;
}

TEST(CompassPoint, NorthIsWhereThePictureShowsIt)
{
    // Flat land and a pyramid 12 units north of the player: the cells it
    // changes lie up the picture when the camera looks north, to the right
    // when it looks west, down looking south, to the left looking east.
    scene::FillMaterials();
    Terrain* t = scene::MakeTerrain(-4, -4, 8, 8, [](int, int) { return 100; });
    World* w = CreateWorld();
    scene::PlacePyramid(w, 0, 12, 100);
    // Both contents share the terrain and differ only in the world, so cells that differ between
    // the two pictures come from the pyramid.
    const auto with = scene::SceneContent(t, w, nullptr), without = scene::SceneContent(t, nullptr, nullptr);
    const struct
    {
        float yaw;
        int dx, dy;  // where north shows: right and up
    } cases[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {270, -1, 0}};
    constexpr int cw = 60, ch = 40;
    Renderer* r = CreateRenderer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(CompassPoint(c.yaw));
        const float pos[3] = {0, 0, 100};
        std::vector<AnsiCell> a(cw * ch), b(cw * ch);
        RenderView(r, *with, scene::SceneCamera(pos, c.yaw), ViewerPose{0, -1, 0}, nullptr, 0, a.data(), cw, ch);
        RenderView(r, *without, scene::SceneCamera(pos, c.yaw), ViewerPose{0, -1, 0}, nullptr, 0, b.data(), cw, ch);
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < ch; y++)
            for (int x = 0; x < cw; x++)
                if (std::memcmp(&a[y * cw + x], &b[y * cw + x], sizeof(AnsiCell)) != 0)
                {
                    sx += x - cw / 2;
                    // Row 0 of the picture is the bottom one, so a positive sum means up.
                    sy += y - ch / 2;
                    n++;
                }
        // Without a changed cell there is no mean position, and the divisions below would be by
        // zero.
        ASSERT_GT(n, 0);
        sx /= n;
        sy /= n;
        // Only the longer of the two mean offsets decides the direction, as the pyramid need not
        // lie exactly on the axis.
        const bool across = std::fabs(sx) > std::fabs(sy);
        EXPECT_EQ(across ? (sx > 0 ? 1 : -1) : 0, c.dx) << sx << ", " << sy;
        EXPECT_EQ(across ? 0 : (sy > 0 ? 1 : -1), c.dy) << sx << ", " << sy;
    }
    DestroyRenderer(r);
    DeleteWorld(w);
    DeleteTerrain(t);
}

TEST(StatusLine, PlaceHeadingPositionAndPlayers)
{
    // Positions are rounded to whole units, -33.6 to -34, and -0.4 gives 0 without a minus sign;
    // NAN and 1e30 also give 0. A null place leaves the heading first, and a count of -1 leaves
    // the players out, while 0 is still shown.
    const struct
    {
        const char* place;
        float yaw;
        float pos[2];
        int players;
        const char* want;
    } cases[] = {
        {"Bay village", 45, {12.4f, -33.6f}, 3, "Bay village \u00b7 heading NW \u00b7 at 12, -34 \u00b7 3 players"},
        {nullptr, 0, {0, 0}, -1, "heading N \u00b7 at 0, 0"},
        {"", 180, {-0.4f, 0.4f}, 1, "heading S \u00b7 at 0, 0 \u00b7 1 player"},
        {"The open sea", 270, {NAN, 1e30f}, 0, "The open sea \u00b7 heading E \u00b7 at 0, 0 \u00b7 0 players"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeStatusLine(c.place, c.yaw, c.pos, c.players), c.want);
}
