// Border preview, detaching, attaching and disposing patches.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "terrain/terrain.h"
#include "helpers.h"

namespace {

// Index x + 5 * y into a patch's 5 x 5 heights for each step of the ring: from 0 along y = 0 to 4,
// up to 24, back to 20 and down to 5. The corners are ring steps 0, 4, 8 and 12.
constexpr int kRing[16] = {0, 1, 2, 3, 4, 9, 14, 19, 24, 23, 22, 21, 20, 15, 10, 5};

TEST(TerrainGhost, EmptyTerrainGivesDefaultHeight)
{
    TerrainPtr t(CreateTerrain(-1));
    uint16_t ring[16];
    EXPECT_EQ(CalcTerrainGhost(t.get(), 3, 4, 321, ring), nullptr);
    for (uint16_t h : ring)
        EXPECT_EQ(h, 321);
    EXPECT_EQ(CalcTerrainGhost(nullptr, 0, 0, 5, ring), nullptr);
    EXPECT_EQ(ring[7], 5);
}

// The preview is taken before the patch is added and compared with the border the patch then gets.
// Once it is there, the call returns the patch with its own border, and the default 999 plays no
// part.
TEST(TerrainGhost, MatchesTheBorderAddWouldGive)
{
    const int spots[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {2, 0}, {1, -1}};
    for (const auto& s : spots)
    {
        SCOPED_TRACE(testing::Message() << s[0] << "," << s[1]);
        TerrainPtr t(CreateTerrain(100));
        // Spot 1,1 touches both patches, 2,0 only this one and -1,0 only the one at 0,0.
        Patch* other = AddTerrainPatch(t.get(), 2, 1, 700);  // a second, distant neighbour for some spots
        ASSERT_NE(other, nullptr);
        uint16_t ring[16];
        ASSERT_EQ(CalcTerrainGhost(t.get(), s[0], s[1], 300, ring), nullptr);
        Patch* p = AddTerrainPatch(t.get(), s[0], s[1], 300);
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(ring[k], p->height[kRing[k]]) << "ring " << k;
        uint16_t again[16];
        EXPECT_EQ(CalcTerrainGhost(t.get(), s[0], s[1], 999, again), p);
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(again[k], p->height[kRing[k]]);
    }
    // Next to a single patch of 100, default 300: the Part's example border.
    TerrainPtr t(CreateTerrain(100));
    uint16_t ring[16];
    CalcTerrainGhost(t.get(), 1, 0, 300, ring);
    // Steps 0 and 12 to 15 lie on the shared edge x = 0 and take 100; y = 0 climbs from 100 to 300
    // in steps of 50, and y = 4 falls the same way back.
    const uint16_t want[16] = {100, 150, 200, 250, 300, 300, 300, 300, 300, 250, 200, 150, 100, 100, 100, 100};
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(ring[k], want[k]) << k;
}

TEST(TerrainDetach, DetachAndAttachAtTheSamePlaceRestoresTheTree)
{
    TerrainPtr t(CreateTerrain(10));
    const int coords[][2] = {{1, 0}, {0, 1}, {1, 1}, {2, 2}, {-3, 1}, {5, -2}};
    for (const auto& c : coords)
        AddTerrainPatch(t.get(), c[0], c[1], 10 + 40 * c[0]);
    const int all[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}, {-3, 1}, {5, -2}};
    for (const auto& c : all)
    {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
        const std::string before = DumpTree(t.get());
        Patch* p = GetTerrainPatch(t.get(), c[0], c[1]);
        // p is changed in place by the two calls, so the old state is kept by value.
        const Patch copy = *p;
        int x = 99, y = 99;
        EXPECT_EQ(TerrainDetach(t.get(), p, &x, &y), sizeof(Patch));
        EXPECT_EQ(x, c[0]);
        EXPECT_EQ(y, c[1]);
        EXPECT_EQ(p->parent, nullptr);
        EXPECT_EQ(GetTerrainPatch(t.get(), c[0], c[1]), nullptr);
        EXPECT_EQ(CheckTree(t.get()), "");
        for (int n = 0; n < 8; n++)
        {
            // Offsets of flag bits 0 to 7, once round the patch. The opposite of n is (n + 4) & 7:
            // the neighbour at 1,0 is n = 3 and must lose bit 7, which points back at -1,0.
            static const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
            if (Patch* q = GetTerrainPatch(t.get(), c[0] + dx[n], c[1] + dy[n]))
            {
                EXPECT_FALSE(q->flags & (1 << ((n + 4) & 7))) << "neighbour " << n;
            }
        }
        EXPECT_EQ(TerrainAttach(t.get(), p, c[0], c[1]), sizeof(Patch));
        EXPECT_EQ(DumpTree(t.get()), before);
        EXPECT_EQ(memcmp(p->height, copy.height, sizeof copy.height), 0);
        EXPECT_EQ(memcmp(p->visual, copy.visual, sizeof copy.visual), 0);
        EXPECT_EQ(p->diag, copy.diag);
        EXPECT_EQ(p->flags, copy.flags);
        EXPECT_EQ(CheckTree(t.get()), "");
    }
}

TEST(TerrainDetach, AttachElsewhereSetsBitsOnBothSides)
{
    TerrainPtr t(CreateTerrain(10));
    AddTerrainPatch(t.get(), 1, 0, 10);
    Patch* p = AddTerrainPatch(t.get(), 5, 5, 10);
    ASSERT_EQ(p->flags, 0);
    int x, y;
    TerrainDetach(t.get(), p, &x, &y);
    ASSERT_EQ(TerrainAttach(t.get(), p, 0, 1), sizeof(Patch));
    // Bits 1 and 2 stand for 0,-1 and 1,-1, the patches at 0,0 and 1,0; those carry bits 5 and 6
    // back to p and bits 3 and 7 to each other.
    EXPECT_EQ(p->flags, (1 << 1) | (1 << 2));
    EXPECT_EQ(GetTerrainPatch(t.get(), 0, 0)->flags, (1 << 3) | (1 << 5));
    EXPECT_EQ(GetTerrainPatch(t.get(), 1, 0)->flags, (1 << 7) | (1 << 6));
    EXPECT_EQ(GetTerrainPatch(t.get(), 0, 1), p);
    EXPECT_EQ(CheckTree(t.get()), "");
}

TEST(TerrainDetach, AttachToAnOccupiedPlaceFails)
{
    TerrainPtr t(CreateTerrain(10));
    AddTerrainPatch(t.get(), 1, 0, 10);
    Patch* p = AddTerrainPatch(t.get(), 3, 0, 10);
    TerrainDetach(t.get(), p, nullptr, nullptr);
    // A refused attach or detach returns 0 and must leave the tree as it was; this dump serves for
    // all refusals below.
    const std::string before = DumpTree(t.get());
    EXPECT_EQ(TerrainAttach(t.get(), p, 1, 0), 0u);
    EXPECT_EQ(TerrainAttach(t.get(), p, 0, 0), 0u);
    EXPECT_EQ(DumpTree(t.get()), before);
    EXPECT_EQ(p->parent, nullptr);
    // A linked patch cannot be attached again, nor detached from another terrain.
    Patch* linked = GetTerrainPatch(t.get(), 1, 0);
    EXPECT_EQ(TerrainAttach(t.get(), linked, 7, 7), 0u);
    TerrainPtr other(CreateTerrain(0));
    EXPECT_EQ(TerrainDetach(other.get(), linked, nullptr, nullptr), 0u);
    EXPECT_EQ(TerrainDetach(t.get(), p, nullptr, nullptr), 0u);  // already detached
    EXPECT_EQ(DumpTree(t.get()), before);
    EXPECT_EQ(TerrainDispose(p), sizeof(Patch));
}

TEST(TerrainDetach, OnlyPatchLeavesEmptyTerrainAndAttachesAnywhere)
{
    TerrainPtr t(CreateTerrain(10));
    Patch* p = GetTerrainPatch(t.get(), 0, 0);
    p->height[12] = 77;
    int x = 5, y = 5;
    // x starts at 5 to show that it is written; the null leaves out the other coordinate, so y
    // keeps its 5.
    EXPECT_EQ(TerrainDetach(t.get(), p, &x, nullptr), sizeof(Patch));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(t->levels, -1);
    EXPECT_EQ(t->root, nullptr);
    EXPECT_EQ(GetTerrainPatches(t.get()), 0);
    EXPECT_EQ(TerrainAttach(t.get(), p, -9, 4), sizeof(Patch));
    EXPECT_EQ(t->root, p);
    EXPECT_EQ(t->levels, 0);
    // The origin is the negated place of the lone patch, so it sits at 0,0 in the tree: -9 + 9 and
    // 4 - 4.
    EXPECT_EQ(t->x, 9);
    EXPECT_EQ(t->y, -4);
    EXPECT_EQ(GetTerrainPatch(t.get(), -9, 4), p);
    EXPECT_EQ(p->height[12], 77);
    EXPECT_EQ(GetTerrainPatches(t.get()), 1);
}

TEST(TerrainDetach, DisposedAndDeletedRecordsAreFreed)
{
    // Runs under the leak checker: a detached patch belongs to the caller,
    // linked ones to the terrain.
    TerrainPtr t(CreateTerrain(10));
    for (int i = 1; i < 6; i++)
        AddTerrainPatch(t.get(), i, i % 2, 10);
    Patch* a = GetTerrainPatch(t.get(), 3, 1);
    Patch* b = GetTerrainPatch(t.get(), 5, 1);
    TerrainDetach(t.get(), a, nullptr, nullptr);
    TerrainDetach(t.get(), b, nullptr, nullptr);
    TerrainAttach(t.get(), b, -2, -2);
    EXPECT_EQ(TerrainDispose(a), sizeof(Patch));
    // One first patch and five added make 6; a is gone and b is back, which leaves 5.
    EXPECT_EQ(GetTerrainPatches(t.get()), 5);
    EXPECT_EQ(TerrainDetach(nullptr, b, nullptr, nullptr), 0u);
    EXPECT_EQ(TerrainAttach(t.get(), nullptr, 0, 0), 0u);
}

}  // namespace
