// Ray hit against the terrain surface and the height at a point.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "terrain/terrain.h"
#include "helpers.h"

namespace {

// x and y are surface coordinates of the patch's low corner, 8 units per patch, not patch indices.
struct Placed
{
    Patch* p;
    int x, y;
};

// cookie must point to a vector of Placed. The border argument is ignored.
void Collect(Patch* p, int x, int y, int, void* cookie)
{
    static_cast<std::vector<Placed>*>(cookie)->push_back({p, x, y});
}

// With no planes nothing is filtered, so all patches come back in walk order.
// WalkMatchesTestingEveryPatch relies on that order.
std::vector<Placed> AllPatches(Terrain* t)
{
    std::vector<Placed> out;
    QueryTerrain(t, 0, nullptr, 0, Collect, &out);
    return out;
}

// Fills line with the cross product p x v, then v, then p, the form HitPatch takes. For p = (1, 2,
// 3) and v = (0, 0, -1) the first three values are (-2, 1, 0).
void MakeLine(const double p[3], const double v[3], double line[9])
{
    line[0] = p[1] * v[2] - p[2] * v[1];
    line[1] = p[2] * v[0] - p[0] * v[2];
    line[2] = p[0] * v[1] - p[1] * v[0];
    for (int i = 0; i < 3; i++)
    {
        line[3 + i] = v[i];
        line[6 + i] = p[i];
    }
}

// Patches added one by one with varied default heights: borders stitched.
TerrainPtr StitchedTerrain(std::mt19937& rng, int patches, int span)
{
    TerrainPtr t(CreateTerrain(-1));
    std::uniform_int_distribution<int> pos(-span, span), height(50, 3000);
    // Positions may repeat, so the terrain can end up with fewer patches than asked for.
    for (int i = 0; i < patches; i++)
        AddTerrainPatch(t.get(), pos(rng), pos(rng), height(rng));
    return t;
}

TEST(TerrainHit, NullOrEmptyTerrainLeavesHitUntouched)
{
    const double p[3] = {1, 2, 3}, v[3] = {0, 0, -1};
    double hit[3] = {7, 7, 7};
    EXPECT_EQ(HitTerrain(nullptr, p, v, hit, nullptr), nullptr);
    TerrainPtr t(CreateTerrain(-1));
    EXPECT_EQ(HitTerrain(t.get(), p, v, hit, nullptr), nullptr);
    EXPECT_EQ(hit[0], 7);
    EXPECT_EQ(hit[2], 7);
}

TEST(TerrainHit, VerticalLineFindsSurfaceHeight)
{
    std::mt19937 rng(7);
    TerrainPtr t = StitchedTerrain(rng, 40, 4);
    const std::vector<Placed> all = AllPatches(t.get());
    std::uniform_real_distribution<double> frac(0, 1);
    for (const Placed& pl : all)
    {
        // Cell interiors, a cell diagonal, sample points and patch borders.
        const double spots[][2] = {{frac(rng), frac(rng)},
                                   {0.125, 0.125},
                                   {0.3, 0.3 + 1e-3},
                                   {0.5, 0.5},
                                   {0, 0.37},
                                   {1, 0.62},
                                   {0.44, 0},
                                   {0.81, 1},
                                   {0, 0},
                                   {1, 1}};
        for (const auto& s : spots)
        {
            // s is a fraction of the patch, which is 8 units wide with cells of 2. So 0.125 is 1
            // unit in, the middle of the first cell and on its diagonal.
            const double x = pl.x + 8 * s[0], y = pl.y + 8 * s[1];
            // The point lies below the surface and v points down: hits are found going back
            // against v, upward from p.
            const double p[3] = {x, y, -1}, v[3] = {0, 0, -1};
            double hit[3], nrm[3];
            Patch* got = HitTerrain(t.get(), p, v, hit, nrm);
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            ASSERT_NE(got, nullptr);
            EXPECT_DOUBLE_EQ(hit[0], x);
            EXPECT_DOUBLE_EQ(hit[1], y);
            // The other overload takes the patch and fractions within it, a separate route to the
            // same height. The tolerance scales with the largest height, 3000.
            EXPECT_NEAR(hit[2], HitTerrain(pl.p, s[0], s[1]), 1e-9 * 3000);
            // The normal is not scaled to length 1. Its z is the product of the two cell sides, 2
            // * 2.
            EXPECT_DOUBLE_EQ(nrm[2], 4);
            // The hit lies in the returned patch (the first of equals on a border).
            bool contains = false;
            for (const Placed& q : all)
                if (q.p == got)
                    contains = x >= q.x && x <= q.x + 8 && y >= q.y && y <= q.y + 8;
            EXPECT_TRUE(contains);
        }
    }
}

TEST(TerrainHit, NoHitAbovePoint)
{
    TerrainPtr t(CreateTerrain(100));
    // One unit above the flat surface at 100, so going up finds nothing. On such a miss hit
    // receives the start point, while nrm keeps its old values.
    const double p[3] = {3, 3, 101}, v[3] = {0, 0, -1};
    double hit[3] = {0, 0, 0}, nrm[3] = {9, 9, 9};
    EXPECT_EQ(HitTerrain(t.get(), p, v, hit, nrm), nullptr);
    EXPECT_EQ(hit[0], 3);
    EXPECT_EQ(hit[1], 3);
    EXPECT_EQ(hit[2], 101);
    EXPECT_EQ(nrm[0], 9);
    EXPECT_EQ(nrm[2], 9);
    // Outside the terrain's square.
    const double q[3] = {-0.5, 3, -1};
    EXPECT_EQ(HitTerrain(t.get(), q, v, hit, nullptr), nullptr);
}

TEST(TerrainHit, SlantedLinesInEverySignCase)
{
    TerrainPtr t(CreateTerrain(100));
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++)
            AddTerrainPatch(t.get(), x, y, 100);
    // The block of patches spans -8 to 16 on both axes. (8, 3) lies on the border between two
    // patches.
    const double targets[][2] = {{4, 4}, {0.5, 7.5}, {8, 3}, {-7.9, -7.9}, {15.9, 15.9}, {-7.3, 12.1}};
    const double dirs[][3] = {{-0.7, -0.4, -1}, {0.7, -0.4, -1}, {-0.7, 0.4, -1}, {0.7, 0.4, -1},
                              {3, 2, -0.01},    {-3, 0, -0.02},  {0, 0, -1},      {0, -5, -0.5}};
    for (const auto& tg : targets)
        for (const auto& d : dirs)
        {
            SCOPED_TRACE(testing::Message() << "target " << tg[0] << "," << tg[1] << " dir " << d[0] << "," << d[1]);
            // The start is three steps along d past the target, so going back against d must meet
            // it. Target (4, 4) with d = (-0.7, -0.4, -1) starts at (1.9, 2.8, 97) and hits at (4,
            // 4, 100).
            const double p[3] = {tg[0] + 3 * d[0], tg[1] + 3 * d[1], 100 + 3 * d[2]};
            double hit[3];
            Patch* got = HitTerrain(t.get(), p, d, hit, nullptr);
            ASSERT_NE(got, nullptr);
            EXPECT_NEAR(hit[0], tg[0], 1e-9);
            EXPECT_NEAR(hit[1], tg[1], 1e-9);
            EXPECT_NEAR(hit[2], 100, 1e-9);
            int px, py;
            GetTerrainPatch(t.get(), got, &px, &py);
            // Bounds are closed at both ends: x = 8 belongs to patch 0 as well as patch 1, and
            // either may be returned.
            EXPECT_GE(tg[0], 8 * px);
            EXPECT_LE(tg[0], 8 * px + 8);
            EXPECT_GE(tg[1], 8 * py);
            EXPECT_LE(tg[1], 8 * py + 8);
        }
}

// The tree walk skips subtrees only when no patch below could be hit: it
// ends with the same hit and patch as testing every patch in walk order.
TEST(TerrainHit, WalkMatchesTestingEveryPatch)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> pos(-50, 50), dir(-1, 1), down(0.001, 1), z(-100, 3500);
    for (int round = 0; round < 30; round++)
    {
        TerrainPtr t = StitchedTerrain(rng, 50, 5);
        const std::vector<Placed> all = AllPatches(t.get());
        for (int k = 0; k < 40; k++)
        {
            const double p[3] = {pos(rng), pos(rng), z(rng)};
            // z stays strictly negative. Every fourth line is nearly horizontal and so can pass
            // over many patches.
            const double v[3] = {dir(rng), dir(rng), -down(rng) * (k % 4 == 0 ? 0.01 : 1)};
            double line[9];
            MakeLine(p, v, line);
            double want_hit[3] = {p[0], p[1], p[2]}, want_nrm[3] = {0, 0, 0};
            Patch* want = nullptr;
            // want_hit carries over from patch to patch, so the last patch that reports a hit is
            // the answer. Going in walk order makes equal hits resolve the same way as in the tree
            // walk.
            for (const Placed& pl : all)
                if (HitPatch(pl.p, pl.x, pl.y, line, want_hit, want_nrm))
                    want = pl.p;
            double hit[3], nrm[3] = {0, 0, 0};
            ASSERT_EQ(HitTerrain(t.get(), p, v, hit, nrm), want) << "round " << round << " line " << k;
            for (int i = 0; i < 3; i++)
            {
                // Compared exactly, so a mere rounding difference between MakeLine and the line
                // used by the walk would show here.
                EXPECT_EQ(hit[i], want_hit[i]);
                EXPECT_EQ(nrm[i], want_nrm[i]);
            }
        }
    }
}

// Heights that vary only along x: the surface is a profile, whatever the
// diagonals, and the crossings of a line at y = 4 can be solved directly.
TEST(TerrainHit, NearlyHorizontalLineTakesTheHighestCrossing)
{
    const int profile[17] = {300, 250, 200, 150, 100, 150, 200, 250, 200, 150, 100, 150, 200, 250, 300, 350, 400};
    TerrainPtr t(CreateTerrain(-1));
    // Neighbouring patches share a sample: patch 0 takes profile entries 0 to 4, patch 1 takes 4
    // to 8. The borders already agree, so stitching has nothing to alter.
    for (int k = 0; k < 4; k++)
        SetHeights(AddTerrainPatch(t.get(), k, 0, 0), [&](int i, int) { return profile[4 * k + i]; });
    struct Case
    {
        double p[3], v[3];
    } cases[] = {
        {{30, 4, 120}, {1, 0, -0.1}},
        {{2, 4, 120}, {-1, 0, -0.1}},
        {{21, 4, 90}, {1, 0, -2}},
        {{20, 4, 50}, {-1, 0, -40}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from x " << c.p[0] << " slope " << c.v[2] / c.v[0]);
        double best = -1e300, best_x = 0;
        for (int g = 0; g < 16; g++)
        {
            // Surface on [2g, 2g+2]: h = a + s (x - 2g); line: z = p2 + k (x - p0).
            const double a = profile[g], s = (profile[g + 1] - profile[g]) / 2.0, k = c.v[2] / c.v[0];
            // Parallel to this stretch, so there is no single crossing and the division below
            // would be by zero.
            if (s == k)
                continue;
            const double x = (c.p[2] - k * c.p[0] - a + s * 2 * g) / (s - k);
            const double zx = c.p[2] + k * (x - c.p[0]);
            // Keeps crossings on this stretch and above the start, and of these the highest. The
            // first case meets the stretch from 6 to 8 at x = 177 / 24.9, about 7.11, where z is
            // about 122.29.
            if (x >= 2 * g && x <= 2 * g + 2 && zx > c.p[2] && zx > best)
            {
                best = zx;
                best_x = x;
            }
        }
        ASSERT_GT(best, c.p[2]);
        double hit[3];
        ASSERT_NE(HitTerrain(t.get(), c.p, c.v, hit, nullptr), nullptr);
        EXPECT_NEAR(hit[2], best, 1e-9);
        EXPECT_NEAR(hit[0], best_x, 1e-9);
        EXPECT_NEAR(hit[1], 4, 1e-12);
    }
}

TEST(TerrainHit, EdgeOnTrianglesAreNeverHit)
{
    // A plane z = 100 + 5x over one patch; a line lying in it is edge-on to
    // every triangle.
    TerrainPtr t(CreateTerrain(0));
    Patch* p = GetTerrainPatch(t.get(), 0, 0);
    // Samples are 2 units apart, so 10 per sample is a slope of 5.
    SetHeights(p, [](int i, int) { return 100 + 10 * i; });
    // The plane's height at x = 4 is 120, so the start lies in the plane and the direction, with
    // slope 5, stays in it.
    const double in_plane[3] = {-1, 0, -5}, o[3] = {4, 4, 120};
    double hit[3];
    EXPECT_EQ(HitTerrain(t.get(), o, in_plane, hit, nullptr), nullptr);
    EXPECT_EQ(hit[2], 120);
    const double steeper[3] = {1, 0, -6};
    const double below[3] = {4, 4, 110};
    double nrm[3];
    // Going back t steps gives x = 4 - t and z = 110 + 6t, which meets 120 - 5t at t = 10/11: x is
    // about 3.09 and z about 115.45.
    ASSERT_EQ(HitTerrain(t.get(), below, steeper, hit, nrm), p);
    EXPECT_NEAR(hit[2], 100 + 5 * hit[0], 1e-9);
    // The cross product of the cell edges (2, 0, 10) and (0, 2, 0) is (-20, 0, 4).
    EXPECT_DOUBLE_EQ(nrm[0], -20);
    EXPECT_DOUBLE_EQ(nrm[1], 0);
    EXPECT_DOUBLE_EQ(nrm[2], 4);
}

TEST(TerrainHeightAt, SamplesEdgesAndBothSplits)
{
    TerrainPtr t(CreateTerrain(0));
    Patch* p = GetTerrainPatch(t.get(), 0, 0);
    for (int k = 0; k < 25; k++)
        p->height[k] = uint16_t(1000 + 7 * k);
    // Corners of the first cell: 0 and 8 along u, 4 and 20 above them. A clear bit splits it from
    // the 0 corner to the 20 corner, a set bit from 8 to 4. A quarter in on both axes the height
    // is 5 if clear, 3 if set.
    p->height[0] = 0, p->height[1] = 8, p->height[5] = 4, p->height[6] = 20;
    // u and w are fractions of the patch from 0 to 1, both ends included. Anything outside, NaN
    // too, must give -1.
    struct Case
    {
        double u, w;
        uint16_t diag;
        double want;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 1, 0, double(p->height[24])},
        {1, 0.5, 0, double(p->height[14])},
        {0.25, 0.75, 0, double(p->height[1 + 5 * 3])},
        {0.75 / 4, 0.25 / 4, 0, 8 - 2 + 3},                     // bit clear, below the diagonal
        {0.25 / 4, 0.75 / 4, 0, 4 + 0.25 * 16 + 0.25 * -4},     // bit clear, above it
        {0.25 / 4, 0.25 / 4, 1, 0 + 2 + 1},                     // bit set, lower-left triangle
        {0.75 / 4, 0.75 / 4, 1, 20 + 0.25 * -12 + 0.25 * -16},  // bit set, upper-right triangle
        {-0.01, 0, 0, -1},
        {0, 1.01, 0, -1},
        {std::nan(""), 0.5, 0, -1},
    };
    for (const Case& c : cases)
    {
        // Bit 0 belongs to the first cell, so the value 1 flips that cell's split and no other.
        SetTerrainDiag(p, c.diag);
        EXPECT_DOUBLE_EQ(HitTerrain(p, c.u, c.w), c.want) << c.u << "," << c.w << " diag " << c.diag;
    }
    EXPECT_EQ(HitTerrain(static_cast<Patch*>(nullptr), 0.5, 0.5), -1);
}

}  // namespace
