// Tests of turning samples into cells: materials, edge lines, the mesh
// table and the shimmer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/game.h"
#include "render/dispatch.h"
#include "render/pipeline.h"

namespace {
const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kNoWater = -1e7f;  // below every sample: no shimmer

// One output cell (1 by 1 cells, 6 by 6 samples) and a material table in
// which entry e of material 1 has glyph 100 + e, foreground (40, 40, 40) and
// background (153, 153, 153).
struct OneCell
{
    Sample grid[36];
    std::vector<Material> mats = std::vector<Material>(256);

    OneCell()
    {
        for (Sample& s : grid)
            s = Sample{CLEAR_VISUAL, CLEAR_SHADE, CLEAR_FLAGS, CLEAR_DEPTH};
        for (int e = 0; e < 64; e++)
        {
            MatCell& m = mats[1].shade[e / 16][e % 16];
            m = MatCell{{40, 40, 40}, (uint8_t)(100 + e), {153, 153, 153}, 0};
        }
    }
    // s0, s1, s2, s3 and the two samples below (b0, b1).
    Sample& S(int i) { return grid[(2 + i / 2) * 6 + 2 + i % 2]; }
    Sample& B(int i) { return grid[6 + 2 + i]; }

    void SetMaterial(uint16_t visual, uint8_t shade, uint8_t kind, float depth)
    {
        for (int i = 0; i < 4; i++)
            S(i) = Sample{visual, shade, kind, depth};
        for (int i = 0; i < 2; i++)
            B(i) = Sample{visual, shade, kind, depth};
    }
    AnsiCell Convert(float water = kNoWater)
    {
        const CellContext ctx = {grid, 6, mats.data(), water, kIdentity, 0.0};
        return ConvertCell(ctx, 0, 0);
    }
};

uint16_t Rgb555(int r, int g, int b)
{
    return (uint16_t)(r | g << 5 | b << 10);
}

void ExpectCell(const AnsiCell& c, int fg, int bg, int gl, int spare)
{
    EXPECT_EQ(c.fg, fg);
    EXPECT_EQ(c.bg, bg);
    EXPECT_EQ(c.gl, gl);
    EXPECT_EQ(c.spare, spare);
}
}  // namespace

TEST(AutoMat, EntriesOfTheExamples)
{
    ASSERT_EQ(auto_mat_result, 1);
    struct Case
    {
        int r, g, b;
        int bg, fg;
        char gl;
    };
    const Case cases[] = {
        {0, 0, 0, 16, 52, ' '},      {31, 31, 31, 231, 231, ' '}, {3, 3, 3, 16, 59, '%'},
        {16, 16, 16, 145, 102, '%'}, {12, 12, 27, 104, 105, ':'}, {0, 31, 0, 46, 82, ' '},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b);
        const unsigned char* e = auto_mat + 3 * (1024 * c.b + 32 * c.g + c.r);
        EXPECT_EQ(e[0], c.bg);
        EXPECT_EQ(e[1], c.fg);
        EXPECT_EQ(e[2], (unsigned char)c.gl);
    }
}

TEST(CellConvert, OpenWaterBeforeTheShimmer)
{
    OneCell cell;
    ExpectCell(cell.Convert(), 105, 104, '.', 255);
    ExpectCell(ClearWaterCell(), 105, 104, '.', 255);
}

TEST(CellConvert, MaterialLevelAndEdgeClass)
{
    // The entry is edge class * 16 + (sum of shades + 34) / 68; the class
    // comes from the raised bits of the row below and of the upper row.
    struct Case
    {
        uint8_t shade;
        bool below_raised, upper_raised;
        int entry;
    };
    const Case cases[] = {
        {0, false, false, 3 * 16 + 0},  {255, false, false, 3 * 16 + 15}, {128, false, false, 3 * 16 + 8},
        {255, true, true, 1 * 16 + 15}, {255, true, false, 0 * 16 + 15},  {255, false, true, 2 * 16 + 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shade " << int(c.shade) << " raised " << c.below_raised << c.upper_raised);
        OneCell cell;
        cell.SetMaterial(1, c.shade, 1, 100);
        for (int i = 0; i < 2; i++)
        {
            if (c.below_raised)
                cell.B(i).visual |= VISUAL_RAISED;
            if (c.upper_raised)
                cell.S(2 + i).visual |= VISUAL_RAISED;
        }
        // Foreground 4 * 40 = 160 -> level 1; background 612 -> level 3.
        ExpectCell(cell.Convert(), 16 + 36 + 6 + 1, 16 + 36 * 3 + 6 * 3 + 3, 100 + c.entry, 255);
    }
}

TEST(CellConvert, MaterialSumsOverTheFourSamples)
{
    // Each sample adds its own material's entry; reflected ones add
    // x * 255 / 400 of each byte. Material 2 is white on black, glyph 150 + e.
    struct Case
    {
        const char* what;
        uint16_t visual[4];  // s0, s1, s2, s3
        uint8_t kind;
        int fg, bg, gl;
    };
    const Case cases[] = {
        // Background 1020 per channel, the largest sum: level 5.
        {"all of material 2", {2, 2, 2, 2}, 1, 16, 231, 150 + 63},
        // Background 2 * 153 + 2 * 255 = 816 -> 4; foreground 80 -> 0.
        {"lower 1, upper 2", {1, 1, 2, 2}, 1, 16, 16 + 36 * 4 + 6 * 4 + 4, 100 + 63},
        // Background 255 + 3 * 153 = 714 -> 4; foreground 120 -> 1; glyph of s0's material.
        {"s0 of material 2", {2, 1, 1, 1}, 1, 16 + 36 + 6 + 1, 16 + 36 * 4 + 6 * 4 + 4, 150 + 63},
        // Background 4 * 97 = 388 -> 2; foreground 4 * 25 = 100 -> 0.
        {"all reflected", {1, 1, 1, 1}, 3, 16, 16 + 36 * 2 + 6 * 2 + 2, 100 + 63},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OneCell cell;
        for (int e = 0; e < 64; e++)
            cell.mats[2].shade[e / 16][e % 16] = MatCell{{0, 0, 0}, (uint8_t)(150 + e), {255, 255, 255}, 0};
        for (int i = 0; i < 4; i++)
            cell.S(i) = Sample{c.visual[i], 255, c.kind, 100};
        ExpectCell(cell.Convert(), c.fg, c.bg, c.gl, 255);
    }
}

TEST(CellConvert, DropsDrawLinesPastSixteenHeightUnits)
{
    // All raised: class 1. inner = (lower pair) - (upper pair), outer = (row
    // below) - (lower pair); the dark foreground is the background one cube
    // step darker.
    const int dark = 16 + 36 * 2 + 6 * 2 + 2;
    struct Case
    {
        float lower, upper, below;
        int gl, fg;
    };
    const Case cases[] = {
        {110, 100, 110, 196, dark},               // inner 20
        {108, 100, 108, 100 + 16 + 15, 16 + 43},  // inner 16 exactly: material glyph
        {100, 100, 110, 95, dark},                // outer 20: underscore
        {100, 100, 108, 100 + 16 + 15, 16 + 43},  // outer 16
        {120, 100, 150, 95, dark},                // inner 40, outer 60: the larger one
        {130, 100, 140, 196, dark},               // inner 60, outer 20
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper << " " << c.below);
        OneCell cell;
        cell.SetMaterial(1 | VISUAL_RAISED, 255, 1, 0);
        cell.S(0).depth = cell.S(1).depth = c.lower;
        cell.S(2).depth = cell.S(3).depth = c.upper;
        cell.B(0).depth = cell.B(1).depth = c.below;
        const AnsiCell out = cell.Convert();
        EXPECT_EQ(out.gl, c.gl);
        EXPECT_EQ(out.fg, c.fg);
        EXPECT_EQ(out.bg, 16 + 36 * 3 + 6 * 3 + 3);
    }
}

TEST(CellConvert, GridLineMarksInClassThree)
{
    struct Case
    {
        int marks;  // bit i: sample s_i
        int gl;
    };
    const Case cases[] = {{0, 100 + 48 + 15}, {1, ','}, {2, ','}, {4, '`'}, {8, '`'}, {9, ';'}, {15, ';'}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.marks);
        OneCell cell;
        cell.SetMaterial(1, 255, 1, 100);
        for (int i = 0; i < 4; i++)
            if (c.marks >> i & 1)
                cell.S(i).flags |= SAMPLE_MARK;
        EXPECT_EQ(cell.Convert().gl, c.gl);
    }
}

TEST(CellConvert, HalfSplitsOfRgbCells)
{
    const uint16_t black = Rgb555(0, 0, 0), white = Rgb555(31, 31, 31);
    struct Case
    {
        const char* what;
        uint16_t v[4];  // s0, s1, s2, s3
        int fg, bg, gl, spare;
    };
    const Case cases[] = {
        {"lower black, upper white", {black, black, white, white}, 231, 16, 223, 0},
        {"left black, right white", {black, white, black, white}, 231, 16, 222, 0},
        {"flat", {white, white, white, white}, 188, 231, '.', 255},  // levels (30, 30, 30)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OneCell cell;
        for (int i = 0; i < 4; i++)
            cell.S(i) = Sample{c.v[i], 255, SAMPLE_RGB | 1, 100};
        ExpectCell(cell.Convert(), c.fg, c.bg, c.gl, c.spare);
    }
}

TEST(CellConvert, ReflectionMixedWithParityOneTerrainTakesTheRgbPath)
{
    // One reflected terrain sample (kind 3, no RGB flag) with three terrain
    // samples: parity 2 stays on the material path, parity 1 does not.
    for (int kind : {2, 1})
    {
        SCOPED_TRACE(kind);
        OneCell cell;
        cell.SetMaterial(1, 255, (uint8_t)kind, 100);
        cell.S(3).flags = 3;
        const AnsiCell out = cell.Convert();
        if (kind == 2)
        {
            EXPECT_EQ(out.gl, 100 + 48 + 15);
            // Background 3 * 153 + 153 * 255 / 400 = 556 -> level 3.
            EXPECT_EQ(out.bg, 16 + 36 * 3 + 6 * 3 + 3);
        }
        else
        {
            // Average of 3 * 153 + 97 = 556 per channel: levels 16, 16, 16.
            const unsigned char* a = auto_mat + 3 * (1024 * 16 + 32 * 16 + 16);
            ExpectCell(out, a[1], a[0], a[2], 255);
        }
    }
}

TEST(CellConvert, MaterialSamplesInRgbCells)
{
    // RGB black samples beside samples of material 1 (background 153, or
    // 153 * 255 / 400 = 97 where reflected) at the given places.
    const uint16_t black = Rgb555(0, 0, 0);
    const auto entry = [](int level) { return auto_mat + 3 * (1024 * level + 32 * level + level); };
    struct Case
    {
        const char* what;
        int material;  // bit i: s_i is of material 1
        uint8_t kind;  // of the material samples
        int fg, bg, gl, spare;
    };
    const Case cases[] = {
        // Right half 4 * 153 = 612 per channel: level 18.
        {"right column", 0xA, 1, entry(18)[0], entry(0)[0], 222, 0},
        // Right half 4 * 97 = 388: level 11.
        {"right column reflected", 0xA, 3, entry(11)[0], entry(0)[0], 222, 0},
        // Upper half 612 against a black lower half.
        {"upper row", 0xC, 1, entry(18)[0], entry(0)[0], 223, 0},
        // Diagonal: no split; the total 2 * 153 = 306 per channel gives level 9.
        {"diagonal", 0x9, 1, entry(9)[1], entry(9)[0], entry(9)[2], 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OneCell cell;
        for (int i = 0; i < 4; i++)
            cell.S(i) = c.material >> i & 1 ? Sample{1, 255, c.kind, 100} : Sample{black, 255, SAMPLE_RGB | 1, 100};
        ExpectCell(cell.Convert(), c.fg, c.bg, c.gl, c.spare);
    }
}

TEST(CellConvert, ShimmerOnlyMovesTheForegroundOfSubmergedCells)
{
    // Over a stretch of water surface, cells wholly under water keep
    // background and glyph; the foreground moves at most one step in red and
    // green (42 or 43 indices) and does move somewhere.
    OneCell cell;
    const AnsiCell still = cell.Convert();
    bool moved = false;
    for (int i = 0; i < 64; i++)
    {
        const double tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7.0 * i, 3.0 * i, 0, 1};
        const CellContext ctx = {cell.grid, 6, cell.mats.data(), 49.0f, tm, 0.37 * i};
        const AnsiCell c = ConvertCell(ctx, 0, 0);
        EXPECT_EQ(c.bg, still.bg);
        EXPECT_EQ(c.gl, still.gl);
        const int d = c.fg - still.fg;
        EXPECT_TRUE(d == 0 || d == 42 || d == 43 || d == -42 || d == -43) << d;
        moved |= d != 0;
    }
    EXPECT_TRUE(moved);
    // A cell with one sample above the water is left alone.
    cell.S(1).depth = 60;
    const CellContext ctx = {cell.grid, 6, cell.mats.data(), 49.0f, kIdentity, 0.0};
    EXPECT_EQ(ConvertCell(ctx, 0, 0).fg,
              ConvertCell(CellContext{cell.grid, 6, cell.mats.data(), kNoWater, kIdentity, 0.0}, 0, 0).fg);
}

TEST(CellConvert, EveryCellOfAFrameAsConvertCellMakesIt)
{
    // Random grids, cell by cell against ConvertCell: looks drawn from a
    // small set so that neighbours often repeat (the batch reuses a cell's
    // base), random flags, kinds, marks, raised bits, shades and materials,
    // depths around the water so that the shimmer runs on some cells, with
    // the AVX2 paths allowed and not. The second view's water points span
    // more than the shimmer's field, so its cells take the noise directly.
    std::mt19937 rng(20240611);
    std::vector<Material> mats(256);
    for (Material& m : mats)
        for (auto& row : m.shade)
            for (MatCell& e : row)
                e = MatCell{{(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng()},
                            (uint8_t)rng(),
                            {(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng()},
                            (uint8_t)rng()};
    const double near_view[16] = {0.61, 0.2, 0, 0, -0.35, 1.13, 0, 0, 0, 0.09, 1, 0, 12.5, -40.25, 0, 1};
    const double wide_view[16] = {61, 20, 0, 0, -35, 113, 0, 0, 0, 9, 1, 0, 1250, -4025, 0, 1};
    struct Case
    {
        int w, h;
        float water;
        const double* inv_view;
        double noise_time;
    };
    const Case cases[] = {
        {37, 23, 49.26722f, near_view, 0.0},
        {80, 24, 120.5f, near_view, 3.75},
        {16, 9, 49.26722f, wide_view, 1234.5},
        {1, 1, 60.0f, near_view, 0.5},
    };
    auto shimmer = std::make_unique<Shimmer>();
    for (const Case& c : cases)
    {
        const int sw = 2 * c.w + 4, sh = 2 * c.h + 4;
        std::vector<Sample> grid((size_t)sw * sh);
        for (int round = 0; round < 3; round++)
        {
            // The set of looks and depths the grid is made of.
            std::vector<Sample> set(4 + round * 6);
            for (Sample& s : set)
            {
                const uint8_t flags = (uint8_t)(rng() & (SAMPLE_KIND | SAMPLE_MARK | SAMPLE_RGB | SAMPLE_KEPT));
                const uint16_t visual =
                    (flags & SAMPLE_RGB) ? (uint16_t)(rng() & 0x7FFF) : (uint16_t)((rng() & 0x8000) | (rng() % 6));
                s = Sample{visual, (uint8_t)rng(), flags, c.water + (float)((int)(rng() % 81) - 40) * 0.5f};
            }
            for (Sample& s : grid)
                s = rng() % 4 ? set[rng() % set.size()] : grid[&s - grid.data() > 0 ? &s - grid.data() - 1 : 0];
            for (int wide = 0; wide < 2; wide++)
            {
                SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " round " << round << " wide " << wide);
                render_allow_avx2 = wide != 0;
                const CellContext ctx = {grid.data(), sw, mats.data(), c.water, c.inv_view, c.noise_time};
                std::vector<AnsiCell> batch((size_t)c.w * c.h);
                ConvertCells(ctx, c.w, c.h, batch.data(), shimmer.get());
                int differ = 0, shimmered = 0;
                for (int cy = 0; cy < c.h; cy++)
                    for (int cx = 0; cx < c.w; cx++)
                    {
                        const AnsiCell one = ConvertCell(ctx, cx, cy);
                        const AnsiCell& b = batch[(size_t)cy * c.w + cx];
                        differ += std::memcmp(&one, &b, sizeof(one)) != 0;
                        CellContext dry = ctx;
                        dry.water = -1e30f;
                        const AnsiCell unshimmered = ConvertCell(dry, cx, cy);
                        shimmered += std::memcmp(&one, &unshimmered, sizeof(one)) != 0;
                    }
                EXPECT_EQ(differ, 0);
                if (c.w * c.h > 1)
                {
                    EXPECT_GT(shimmered, 0) << "some cells lie under water and shimmer";
                }
            }
        }
    }
    render_allow_avx2 = true;
}
