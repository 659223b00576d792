// Plane and circle queries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "terrain/terrain.h"
#include "helpers.h"

namespace {

struct Hit
{
    Patch* p;
    int x, y, border;
    bool operator==(const Hit& o) const { return p == o.p && x == o.x && y == o.y && border == o.border; }
};

void Collect(Patch* p, int x, int y, int border, void* cookie)
{
    static_cast<std::vector<Hit>*>(cookie)->push_back({p, x, y, border});
}

std::vector<Hit> Planes(Terrain* t, int count, const double (*planes)[4], int mask)
{
    std::vector<Hit> out;
    QueryTerrain(t, count, planes, mask, Collect, &out);
    return out;
}

std::vector<Hit> Circle(Terrain* t, double x, double y, double r, int mask)
{
    std::vector<Hit> out;
    QueryTerrain(t, x, y, r, mask, Collect, &out);
    return out;
}

TEST(TerrainQuery, NothingFromNullOrEmptyTerrain)
{
    const double plane[1][4] = {{0, 0, 1, 1}};
    EXPECT_TRUE(Planes(nullptr, 1, plane, 0xAA).empty());
    EXPECT_TRUE(Circle(nullptr, 0, 0, 100, 0xAA).empty());
    TerrainPtr t(CreateTerrain(-1));
    EXPECT_TRUE(Planes(t.get(), 0, nullptr, 0xAA).empty());
    EXPECT_TRUE(Planes(t.get(), 1, plane, 0xAA).empty());
    EXPECT_TRUE(Circle(t.get(), 0, 0, 100, 0xAA).empty());
}

TEST(TerrainQuery, CountZeroReportsEveryPatchInSlotOrder)
{
    TerrainPtr t(CreateTerrain(5));
    AddTerrainPatch(t.get(), 1, 0, 5);  // root slots 2 (0,0) and 3 (1,0)
    AddTerrainPatch(t.get(), -1, -1, 5);
    const std::vector<Hit> all = Planes(t.get(), 0, nullptr, 0xFF);
    ASSERT_EQ(all.size(), 3u);
    // Slot order: (-1,-1) lies in the lower half, then the upper-left, upper-right.
    EXPECT_EQ(all[0].p, GetTerrainPatch(t.get(), -1, -1));
    EXPECT_EQ(all[0].x, -8);
    EXPECT_EQ(all[0].y, -8);
    EXPECT_EQ(all[1].p, GetTerrainPatch(t.get(), 0, 0));
    EXPECT_EQ(all[1].x, 0);
    EXPECT_EQ(all[2].p, GetTerrainPatch(t.get(), 1, 0));
    EXPECT_EQ(all[2].x, 8);
    EXPECT_EQ(all[2].y, 0);
    // Border: mask AND 0xAA with the existing edge neighbours removed.
    EXPECT_EQ(all[1].border, 0xAA & ~(1 << 3));
    EXPECT_EQ(all[2].border, 0xAA & ~(1 << 7));
    EXPECT_EQ(all[0].border, 0xAA);
    EXPECT_EQ(Planes(t.get(), -3, nullptr, 0),
              (std::vector<Hit>{{all[0].p, -8, -8, 0}, {all[1].p, 0, 0, 0}, {all[2].p, 8, 0, 0}}));
}

TEST(TerrainQuery, PlaneTestIsStrictAndBorderReachesGround)
{
    // One flat patch; the plane keeps points below height 10.
    const double below10[1][4] = {{0, 0, -1, 10}};
    struct Case
    {
        int height, mask;
        bool reported;
        int border;
    } cases[] = {
        {10, 0, false, 0},        // box lies in the plane: no corner strictly inside
        {11, 0, false, 0},        // wholly above
        {9, 0, true, 0},          // wholly inside
        {10, 0xAA, true, 0xAA},   // on the border: the box reaches down to 0
        {500, 0x02, true, 0x02},  // one masked side is enough
        {500, 0x01, false, 0},    // bits outside 0xAA do not count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " mask " << c.mask);
        TerrainPtr t(CreateTerrain(c.height));
        const std::vector<Hit> got = Planes(t.get(), 1, below10, c.mask);
        ASSERT_EQ(got.size(), c.reported ? 1u : 0u);
        if (c.reported)
        {
            EXPECT_EQ(got[0].border, c.border);
        }
    }
}

TEST(TerrainQuery, InnerPatchesKeepTheirLimits)
{
    // A 3x3 block at height 500: only the centre has all four edge
    // neighbours, so only it is cut by a plane below its height.
    TerrainPtr t(CreateTerrain(500));
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++)
            AddTerrainPatch(t.get(), x, y, 500);
    const double below10[1][4] = {{0, 0, -1, 10}};
    const std::vector<Hit> got = Planes(t.get(), 1, below10, 0xAA);
    EXPECT_EQ(got.size(), 8u);
    for (const Hit& h : got)
        EXPECT_NE(h.p, GetTerrainPatch(t.get(), 0, 0));
}

TEST(TerrainQuery, TooManyPlanesOrNoCallbackReportNothing)
{
    TerrainPtr t(CreateTerrain(5));
    double planes[7][4];
    for (auto& p : planes)
        p[0] = 0, p[1] = 0, p[2] = 0, p[3] = 1;  // everything inside
    EXPECT_EQ(Planes(t.get(), 6, planes, 0).size(), 1u);
    EXPECT_TRUE(Planes(t.get(), 7, planes, 0).empty());
    QueryTerrain(t.get(), 1, planes, 0, nullptr, nullptr);
    QueryTerrain(t.get(), 0.0, 0.0, 10.0, 0, nullptr, nullptr);
}

// Box of a patch as the query sees it.
bool PatchOutside(const Hit& h, const double pl[4], int mask)
{
    const double z0 = (mask & 0xAA & ~h.p->flags) ? 0 : h.p->lo;
    for (int k = 0; k < 8; k++)
    {
        const double x = h.x + (k & 1 ? 8 : 0), y = h.y + (k & 2 ? 8 : 0), z = k & 4 ? h.p->hi : z0;
        if (pl[0] * x + pl[1] * y + pl[2] * z + pl[3] > 0)
            return false;
    }
    return true;
}

TerrainPtr RandomTerrain(std::mt19937& rng, int patches)
{
    TerrainPtr t(CreateTerrain(-1));
    std::uniform_int_distribution<int> pos(-12, 12), height(0, 2000);
    for (int i = 0; i < patches; i++)
    {
        Patch* p = AddTerrainPatch(t.get(), pos(rng), pos(rng), height(rng));
        const int base = height(rng);
        SetHeights(p, [&](int, int) { return base + height(rng) / 10; });
    }
    return t;
}

// The walk with plane dropping reports exactly the patches not wholly
// outside a plane, in the order of the full walk.
TEST(TerrainQuery, PlanesMatchPerPatchTest)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; round++)
    {
        TerrainPtr t = RandomTerrain(rng, 60);
        const int mask = round % 3 == 0 ? 0 : 0xAA;
        const std::vector<Hit> all = Planes(t.get(), 0, nullptr, mask);
        // Planes around a common point, so that their intersection cuts
        // the terrain rather than missing it.
        std::uniform_real_distribution<double> dir(-1, 1), xy(-90, 90), z(0, 2200), margin(5, 60);
        const double cx = xy(rng), cy = xy(rng), cz = z(rng);
        const int count = 1 + round % 6;
        double planes[6][4];
        for (int i = 0; i < count; i++)
        {
            planes[i][0] = dir(rng);
            planes[i][1] = dir(rng);
            planes[i][2] = dir(rng) / 20;
            planes[i][3] = margin(rng) - planes[i][0] * cx - planes[i][1] * cy - planes[i][2] * cz;
        }
        std::vector<Hit> want;
        for (const Hit& h : all)
        {
            bool outside = false;
            for (int i = 0; i < count && !outside; i++)
                outside = PatchOutside(h, planes[i], mask);
            if (!outside)
                want.push_back(h);
        }
        EXPECT_EQ(Planes(t.get(), count, planes, mask), want) << "round " << round;
    }
}

TEST(TerrainQuery, CircleInsideOnePatchReportsIt)
{
    TerrainPtr t(CreateTerrain(0));
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++)
            AddTerrainPatch(t.get(), x, y, 0);
    const std::vector<Hit> got = Circle(t.get(), 4, 4, 1.5, 0xAA);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].p, GetTerrainPatch(t.get(), 0, 0));
    EXPECT_EQ(got[0].border, 0);
    EXPECT_TRUE(Circle(t.get(), 4, 4, 0, 0xAA).empty());
    EXPECT_TRUE(Circle(t.get(), 4, 4, -1, 0xAA).empty());
    // A disc touching the patch edge x = 8 from outside meets both sides.
    EXPECT_EQ(Circle(t.get(), 10, 4, 2, 0).size(), 2u);
    // A corner exactly at distance r is not inside.
    EXPECT_EQ(Circle(t.get(), 19, 20, 5, 0).size(), 0u);
    EXPECT_EQ(Circle(t.get(), 19, 20, 5.0001, 0).size(), 1u);
}

bool SquareMeetsDisc(int X, int Y, double x, double y, double r)
{
    for (int k = 0; k < 4; k++)
    {
        const double dx = X + (k & 1 ? 8 : 0) - x, dy = Y + (k & 2 ? 8 : 0) - y;
        if (dx * dx + dy * dy < r * r)
            return true;
    }
    return (x >= X && x <= X + 8 && y >= Y - r && y <= Y + 8 + r) ||
           (y >= Y && y <= Y + 8 && x >= X - r && x <= X + 8 + r);
}

TEST(TerrainQuery, CircleMatchesPerPatchTest)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 60; round++)
    {
        TerrainPtr t = RandomTerrain(rng, 50);
        const std::vector<Hit> all = Planes(t.get(), 0, nullptr, 0xAA);
        std::uniform_real_distribution<double> c(-110, 110), rad(0.1, 60);
        // Integer centres and radii hit the closed boundary cases too.
        const bool exact = round % 2 == 0;
        const double x = exact ? std::round(c(rng)) : c(rng), y = exact ? std::round(c(rng)) : c(rng);
        const double r = exact ? std::round(rad(rng)) + 1 : rad(rng);
        std::vector<Hit> want;
        for (const Hit& h : all)
            if (SquareMeetsDisc(h.x, h.y, x, y, r))
                want.push_back(h);
        EXPECT_EQ(Circle(t.get(), x, y, r, 0xAA), want) << "round " << round;
    }
}

}  // namespace
