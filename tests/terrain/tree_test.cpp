// Patches, growth, stitching, neighbour lookup and deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "terrain/terrain.h"
#include "helpers.h"

namespace {

TEST(TerrainCreate, EmptyAndFlat)
{
    // A negative height asks for a terrain with no patch; levels is then -1, whereas 0 means that
    // the root is itself a patch.
    TerrainPtr empty(CreateTerrain(-1));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->levels, -1);
    EXPECT_EQ(empty->root, nullptr);
    EXPECT_EQ(GetTerrainPatches(empty.get()), 0);
    EXPECT_EQ(GetTerrainBytes(empty.get()), 0u);

    // 70000 - 65536 = 4464 is the height that ends up in the samples and in both limits.
    TerrainPtr flat(CreateTerrain(70000));  // stored as 16 bits
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->levels, 0);
    Patch* p = GetTerrainPatch(flat.get(), 0, 0);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(GetTerrainHeightMap(p)[i], uint16_t(70000));
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(GetTerrainVisualMap(p)[i], 0);
    uint16_t lo = 0, hi = 0;
    GetTerrainLimits(p, &lo, &hi);
    EXPECT_EQ(lo, uint16_t(70000));
    EXPECT_EQ(hi, uint16_t(70000));
    // Either limit may be left out by passing null.
    GetTerrainLimits(p, nullptr, nullptr);
    EXPECT_EQ(GetTerrainDiag(p), 0);
    // A lone patch is its own root, so no node adds to the byte count.
    EXPECT_EQ(GetTerrainBytes(flat.get()), sizeof(Patch));
    DeleteTerrain(nullptr);
}

TEST(TerrainAdd, FirstPatchSetsBase)
{
    TerrainPtr t(CreateTerrain(-1));
    Patch* p = AddTerrainPatch(t.get(), 5, -3, 100);
    ASSERT_NE(p, nullptr);
    int base[2];
    // The base is added to a patch coordinate to get its position in the tree. The first patch has
    // to land at tree (0,0), so (5,-3) gives base (-5,3).
    GetTerrainBase(t.get(), base);
    EXPECT_EQ(base[0], -5);
    EXPECT_EQ(base[1], 3);
    EXPECT_EQ(t->levels, 0);
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(p->height[i], 100);
    EXPECT_EQ(p->diag, 0);
    EXPECT_EQ(GetTerrainPatch(t.get(), 5, -3), p);
    EXPECT_EQ(GetTerrainPatch(t.get(), 0, 0), nullptr);
}

TEST(TerrainAdd, ExistingPatchIsUntouched)
{
    TerrainPtr t(CreateTerrain(10));
    Patch* p = GetTerrainPatch(t.get(), 0, 0);
    // Heights, visuals and diagonals each get a value that a fresh patch of height 500 would not
    // have, so rebuilding or refilling the patch would show.
    p->height[7] = 999;
    p->visual[3] = 0x8123;
    SetTerrainDiag(p, 0xBEEF);
    EXPECT_EQ(AddTerrainPatch(t.get(), 0, 0, 500), p);
    EXPECT_EQ(p->height[7], 999);
    EXPECT_EQ(p->visual[3], 0x8123);
    EXPECT_EQ(GetTerrainDiag(p), 0xBEEF);
    // The same check once the root is a node and the lookup has to descend to find the patch.
    Patch* q = AddTerrainPatch(t.get(), 1, 0, 10);
    SetTerrainDiag(q, 0x1234);
    EXPECT_EQ(AddTerrainPatch(t.get(), 1, 0, 77), q);
    EXPECT_EQ(GetTerrainDiag(q), 0x1234);
    EXPECT_EQ(GetTerrainPatches(t.get()), 2);
}

// Growth from a single patch at (0, 0) towards each direction: the base it
// leaves and the slot the old root takes in the new root.
TEST(TerrainAdd, GrowthTowardsEachDirection)
{
    // A slot is tree x + 2 * tree y, with tree position = coordinate + base. Towards (-1,0) the
    // base becomes (1,1), so the old patch sits at (1,1), slot 3, and the new one at (0,1), slot
    // 2.
    struct Case
    {
        int px, py;
        int base_x, base_y;
        int old_slot, new_slot;
    } cases[] = {
        {-1, 0, 1, 1, 3, 2},  {0, -1, 1, 1, 3, 1}, {1, 0, 0, 1, 2, 3},  {0, 1, 1, 0, 1, 3},
        {-1, -1, 1, 1, 3, 0}, {1, 1, 0, 0, 0, 3},  {1, -1, 0, 1, 2, 1}, {-1, 1, 1, 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "towards " << c.px << "," << c.py);
        TerrainPtr t(CreateTerrain(50));
        Patch* old = GetTerrainPatch(t.get(), 0, 0);
        Patch* p = AddTerrainPatch(t.get(), c.px, c.py, 50);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(t->levels, 1);
        EXPECT_EQ(t->x, c.base_x);
        EXPECT_EQ(t->y, c.base_y);
        EXPECT_EQ(t->nodes, 1);
        // The cast holds because levels is 1 here: at level 0 the root would be a Patch.
        const Node* root = static_cast<const Node*>(t->root);
        EXPECT_EQ(root->quad[c.old_slot], old);
        EXPECT_EQ(root->quad[c.new_slot], p);
        EXPECT_EQ(GetTerrainPatch(t.get(), 0, 0), old);
        EXPECT_EQ(GetTerrainPatch(t.get(), c.px, c.py), p);
        // Start values that no case expects, so a lookup that writes nothing is noticed.
        int x = 99, y = 99;
        GetTerrainPatch(t.get(), old, &x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        GetTerrainPatch(t.get(), p, &x, &y);
        EXPECT_EQ(x, c.px);
        EXPECT_EQ(y, c.py);
        EXPECT_EQ(CheckTree(t.get()), "");
    }
}

TEST(TerrainAdd, GrowsTwoLevelsToTheLeftKeepingCoordinates)
{
    TerrainPtr t(CreateTerrain(20));
    Patch* a = GetTerrainPatch(t.get(), 0, 0);
    Patch* b = AddTerrainPatch(t.get(), 1, 0, 20);
    ASSERT_EQ(t->levels, 1);
    // The tree is 2 wide with base (0,1). Growing to the left adds the current width to base x
    // each time, 0 + 2 + 4 = 6, so -4 lands at tree x 2 in a tree 8 wide.
    Patch* c = AddTerrainPatch(t.get(), -4, 1, 20);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(t->levels, 3);
    EXPECT_EQ(t->x, 6);  // both steps put the old root in slot 1 (ties extend up)
    EXPECT_EQ(t->y, 1);
    EXPECT_EQ(GetTerrainPatch(t.get(), 0, 0), a);
    EXPECT_EQ(GetTerrainPatch(t.get(), 1, 0), b);
    EXPECT_EQ(GetTerrainPatch(t.get(), -4, 1), c);
    // Memory is counted as patches plus inner nodes, with the terrain header left out.
    EXPECT_EQ(GetTerrainBytes(t.get()), 3 * sizeof(Patch) + size_t(t->nodes) * sizeof(Node));
    EXPECT_EQ(CheckTree(t.get()), "");
}

// Inverse-distance mean of the 16 border samples, as a reference.
uint16_t InnerMean(const uint16_t h[25], int i, int j)
{
    // Callers pass i and j from 1 to 3. An inner sample never coincides with a border sample, so
    // the distance is at least 1 and the division is defined.
    double sw = 0, swh = 0;
    for (int bj = 0; bj < 5; bj++)
        for (int bi = 0; bi < 5; bi++)
            if (bi == 0 || bi == 4 || bj == 0 || bj == 4)
            {
                const double w = 1 / std::hypot(double(i - bi), double(j - bj));
                sw += w;
                swh += w * h[bi + 5 * bj];
            }
    return uint16_t(std::lround(swh / sw));
}

TEST(TerrainAdd, StitchesToNeighbourAndInterpolatesFreeEdges)
{
    TerrainPtr t(CreateTerrain(100));
    Patch* left = GetTerrainPatch(t.get(), 0, 0);
    Patch* p = AddTerrainPatch(t.get(), 1, 0, 300);
    ASSERT_NE(p, nullptr);
    // The left corners are taken from the neighbour (100) and the right ones from the requested
    // height (300); the free lower and upper edges run linearly between them in steps of 50.
    const uint16_t edge[5] = {100, 150, 200, 250, 300};
    // Samples are indexed i + 5 * j, so 5 * k walks up the left column and 20 + k along the upper
    // row.
    for (int k = 0; k < 5; k++)
    {
        EXPECT_EQ(p->height[5 * k], 100) << "shared left column " << k;
        EXPECT_EQ(p->height[4 + 5 * k], 300) << "free right column " << k;
        EXPECT_EQ(p->height[k], edge[k]) << "lower edge " << k;
        EXPECT_EQ(p->height[20 + k], edge[k]) << "upper edge " << k;
    }
    for (int j = 1; j <= 3; j++)
        for (int i = 1; i <= 3; i++)
            EXPECT_EQ(p->height[i + 5 * j], InnerMean(p->height, i, j)) << i << "," << j;
    // Each border sample has a mirror image at the same distance from the centre, and the two add
    // up to 400, which makes the mean exactly 200.
    EXPECT_EQ(p->height[2 + 5 * 2], 200);  // symmetric border
    EXPECT_EQ(p->height[1 + 5 * 1], p->height[1 + 5 * 3]);
    // Sample (1,2) lies nearer to the low left column, so the weighting pulls it below the centre.
    EXPECT_LT(p->height[1 + 5 * 2], p->height[2 + 5 * 2]);
    EXPECT_EQ(p->lo, 100);
    EXPECT_EQ(p->hi, 300);
    // Linking is mutual: the new patch sets bit 7 for its left neighbour, which in turn sets bit 3
    // for its right one.
    EXPECT_EQ(p->flags, 1 << 7);
    EXPECT_EQ(left->flags, 1 << 3);
    // The root's limits have to cover both patches: the low comes from the old one, the high from
    // the new one.
    EXPECT_EQ(t->root->lo, 100);
    EXPECT_EQ(t->root->hi, 300);
    EXPECT_EQ(t->root->flags, 0);
    for (int k = 0; k < 64; k++)
        EXPECT_EQ(p->visual[k], 0);
}

TEST(TerrainAdd, CornersFromDiagonalNeighbours)
{
    // Patches at (0,0) and (2,2) with distinct corners; (1,1) takes its lower
    // left corner from (0,0) and its upper right corner from (2,2).
    TerrainPtr t(CreateTerrain(-1));
    Patch* a = AddTerrainPatch(t.get(), 0, 0, 0);
    // Distinct values show which sample was copied: the upper right corner of this patch is 10 * 4
    // + 4 = 44, and the lower left corner of the other is 1000.
    SetHeights(a, [](int i, int j) { return 10 * i + j; });
    Patch* b = AddTerrainPatch(t.get(), 2, 2, 0);
    SetHeights(b, [](int i, int j) { return 1000 + 10 * i + j; });
    Patch* c = AddTerrainPatch(t.get(), 1, 1, 500);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->height[0], a->height[24]);
    EXPECT_EQ(c->height[24], b->height[0]);
    // No patch touches these two corners, so they keep the requested height.
    EXPECT_EQ(c->height[4], 500);
    EXPECT_EQ(c->height[20], 500);
    // The midpoint of a free edge is the rounded mean of its ends: (88 + 1000 + 2) >> 2 = 272.
    EXPECT_EQ(c->height[2], (2 * c->height[0] + 2 * 500 + 2) >> 2);
    EXPECT_EQ(c->flags, (1 << 0) | (1 << 4));
    EXPECT_EQ(a->flags, 1 << 4);
    EXPECT_EQ(b->flags, 1 << 0);
    EXPECT_EQ(CheckTree(t.get()), "");
}

TEST(TerrainAdd, FlatTerrainHasNoDiagonals)
{
    // Patch (0,0) exists already, so the loop adds 24 patches around it, growing the tree on
    // different sides while the diagonals are kept up to date.
    TerrainPtr t(CreateTerrain(40));
    for (int y = -2; y <= 2; y++)
        for (int x = -2; x <= 2; x++)
            AddTerrainPatch(t.get(), x, y, 40);
    for (int y = -2; y <= 2; y++)
        for (int x = -2; x <= 2; x++)
            EXPECT_EQ(GetTerrainDiag(GetTerrainPatch(t.get(), x, y)), 0) << x << "," << y;
}

TEST(TerrainDiag, SplitsAlongTheLesserBend)
{
    // A single cell raised at sample (1,1): cells touching it bend least
    // along the diagonal through the raised sample, others keep bit clear.
    TerrainPtr t(CreateTerrain(0));
    Patch* p = GetTerrainPatch(t.get(), 0, 0);
    SetHeights(p, [](int i, int j) { return i == 1 && j == 1 ? 100 : 0; });
    // Cell (0,0) has corners (0,0),(1,0),(0,1),(1,1): the diagonal through
    // (1,1) is (0,0)-(1,1), bit clear. Cell (1,0) has (1,1) at its upper left:
    // the diagonal (1,0)...(0,1) of the cell passes through it, bit set.
    const uint16_t d = GetTerrainDiag(p);
    EXPECT_FALSE(d & (1 << 0));
    EXPECT_TRUE(d & (1 << 1));
    EXPECT_TRUE(d & (1 << 4));
    EXPECT_FALSE(d & (1 << 5));
    // Cell (3,0) is flat and has no neighbour yet. The clear bit here is what makes the last check
    // of this test meaningful.
    EXPECT_FALSE(d & (1 << 3));
    // Changing a neighbour recomputes the cells of this patch that touch it:
    // cell (3,0) sees the neighbour's raised sample (1,1) in its stencil.
    Patch* q = AddTerrainPatch(t.get(), 1, 0, 0);
    // The raised sample of q lies at (5,1) in the coordinates of p, one column beyond the shared
    // edge, so p has to be recomputed although its own heights stay the same.
    SetHeights(q, [](int i, int j) { return i == 1 && j == 1 ? 100 : 0; });
    EXPECT_TRUE(GetTerrainDiag(q) & (1 << 1));
    EXPECT_TRUE(GetTerrainDiag(p) & (1 << 3));
}

TEST(TerrainNeighbor, MatchesLookupByCoordinatesAcrossSeams)
{
    TerrainPtr t(CreateTerrain(0));
    AddTerrainPatch(t.get(), 1, 0, 0);
    AddTerrainPatch(t.get(), -4, 1, 0);  // levels 3, base (6, 1)
    ASSERT_EQ(t->levels, 3);
    ASSERT_EQ(t->x, 6);
    // Tree x 3 and 4 lie on either side of the root's vertical seam.
    Patch* west = AddTerrainPatch(t.get(), -3, 1, 0);
    Patch* east = AddTerrainPatch(t.get(), -2, 1, 0);
    ASSERT_EQ(t->levels, 3);
    EXPECT_EQ(GetTerrainNeighbor(west, 1, 0), east);
    EXPECT_EQ(GetTerrainNeighbor(east, -1, 0), west);
    EXPECT_EQ(GetTerrainNeighbor(west, 0, 0), west);
    EXPECT_NE(west->parent, east->parent);

    // Lookup by coordinates serves as the reference. Offsets up to 9 exceed the tree's width of 8,
    // so steps that leave the tree on each side are covered as well as steps to empty positions
    // inside it.
    const int coords[][2] = {{0, 0}, {1, 0}, {-4, 1}, {-3, 1}, {-2, 1}};
    for (const auto& from : coords)
        for (int dy = -9; dy <= 9; dy++)
            for (int dx = -9; dx <= 9; dx++)
            {
                Patch* p = GetTerrainPatch(t.get(), from[0], from[1]);
                EXPECT_EQ(GetTerrainNeighbor(p, dx, dy), GetTerrainPatch(t.get(), from[0] + dx, from[1] + dy))
                    << from[0] << "," << from[1] << " + " << dx << "," << dy;
            }
    Patch* any = GetTerrainPatch(t.get(), 0, 0);
    // Huge offsets must give null instead of wrapping around to a position inside the tree.
    EXPECT_EQ(GetTerrainNeighbor(any, 2000000000, 0), nullptr);
    EXPECT_EQ(GetTerrainNeighbor(any, -2000000000, -2000000000), nullptr);
    EXPECT_EQ(GetTerrainNeighbor(nullptr, 0, 0), nullptr);
}

TEST(TerrainDelete, ClearsNeighbourBitsAndCollapses)
{
    TerrainPtr t(CreateTerrain(-1));
    // The first four form a block in which each touches the other three. The last two are far away
    // and touch none of them; they make the tree deep enough for the collapse to have levels to
    // remove.
    const int coords[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-5, 3}, {6, -7}};
    for (const auto& c : coords)
        ASSERT_NE(AddTerrainPatch(t.get(), c[0], c[1], 30), nullptr);
    Patch* keep = GetTerrainPatch(t.get(), 1, 1);
    // Seen from (1,1), patch (0,0) is direction 0, (1,0) is direction 1 and (0,1) is direction 7.
    ASSERT_EQ(keep->flags, (1 << 0) | (1 << 1) | (1 << 7));
    EXPECT_TRUE(DelTerrainPatch(t.get(), 0, 0));
    EXPECT_FALSE(DelTerrainPatch(t.get(), 0, 0));
    EXPECT_EQ(GetTerrainPatch(t.get(), 0, 0), nullptr);
    // Bit 0 alone disappears, since the other two neighbours are still there.
    EXPECT_EQ(keep->flags, (1 << 1) | (1 << 7));
    EXPECT_EQ(GetTerrainPatch(t.get(), 1, 0)->flags, (1 << 5) | (1 << 6));
    EXPECT_EQ(GetTerrainPatch(t.get(), 0, 1)->flags, (1 << 2) | (1 << 3));
    EXPECT_EQ(CheckTree(t.get()), "");

    // Position (0,0) is already empty and comes up again here; deleting it a second time just
    // returns false.
    for (const auto& c : coords)
        if (c[0] != 1 || c[1] != 1)
            DelTerrainPatch(t.get(), c[0], c[1]);
    // With one patch left the nodes are gone and the patch is the root at tree (0,0). Its
    // coordinates must still be (1,1), so the base has become (-1,-1).
    EXPECT_EQ(t->levels, 0);
    EXPECT_EQ(t->nodes, 0);
    EXPECT_EQ(t->root, keep);
    EXPECT_EQ(keep->parent, nullptr);
    EXPECT_EQ(keep->flags, 0);
    EXPECT_EQ(GetTerrainPatch(t.get(), 1, 1), keep);
    EXPECT_EQ(t->x, -1);
    EXPECT_EQ(t->y, -1);

    // Deleting the last patch returns the terrain to the state of an empty one, except for the
    // base.
    EXPECT_TRUE(DelTerrainPatch(t.get(), 1, 1));
    EXPECT_EQ(t->levels, -1);
    EXPECT_EQ(t->root, nullptr);
    EXPECT_EQ(GetTerrainPatches(t.get()), 0);
    EXPECT_EQ(t->x, -1);  // the base stays
    EXPECT_FALSE(DelTerrainPatch(t.get(), 1, 1));
    EXPECT_FALSE(DelTerrainPatch(nullptr, 0, 0));
}

TEST(TerrainDelete, RefreshesSummaries)
{
    TerrainPtr t(CreateTerrain(10));
    AddTerrainPatch(t.get(), 1, 0, 10);
    AddTerrainPatch(t.get(), 2, 0, 10);
    // This patch and the one at (2,0) keep the tree spread over more than one quadrant after (3,3)
    // is gone, so its depth stays the same.
    AddTerrainPatch(t.get(), 0, 3, 10);
    Patch* high = AddTerrainPatch(t.get(), 3, 3, 10);
    SetHeights(high, [](int, int) { return 5000; });
    ASSERT_EQ(t->root->hi, 5000);
    const int levels = t->levels;
    DelTerrainPatch(t.get(), 3, 3);
    ASSERT_EQ(t->levels, levels);  // no collapse: the ancestors themselves are refreshed
    // The 5000 came from the deleted patch alone, so every ancestor on its path has to recompute
    // its limits from the children that remain.
    EXPECT_EQ(t->root->hi, 10);
    DelTerrainPatch(t.get(), 1, 0);
    EXPECT_EQ(CheckTree(t.get()), "");
    EXPECT_EQ(t->root->flags, 0);
}

TEST(TerrainBase, SetMovesEveryPatch)
{
    TerrainPtr t(CreateTerrain(0));
    Patch* a = GetTerrainPatch(t.get(), 0, 0);
    Patch* b = AddTerrainPatch(t.get(), 1, 0, 0);
    int base[2];
    GetTerrainBase(t.get(), base);
    // Tree positions stay put and coordinates are tree position minus base, so a base x lower by
    // 10 moves the patches to x + 10, and a base y higher by 4 moves them to y - 4.
    const int moved[2] = {base[0] - 10, base[1] + 4};
    SetTerrainBase(t.get(), moved);
    EXPECT_EQ(GetTerrainPatch(t.get(), 10, -4), a);
    EXPECT_EQ(GetTerrainPatch(t.get(), 11, -4), b);
    int x, y;
    GetTerrainPatch(t.get(), b, &x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, -4);
    // Only the first output pointer decides whether anything is written.
    x = 123;
    GetTerrainPatch(t.get(), b, nullptr, &x);
    EXPECT_EQ(x, 123);
}

TEST(TerrainAdd, RefusesPositionsBeyondTheCoordinateRange)
{
    TerrainPtr t(CreateTerrain(0));
    // The dump taken beforehand shows that a refused add leaves no partly grown tree behind.
    const std::string before = DumpTree(t.get());
    EXPECT_EQ(AddTerrainPatch(t.get(), 2147483647, 0, 0), nullptr);
    EXPECT_EQ(AddTerrainPatch(t.get(), 0, -2147483647 - 1, 0), nullptr);
    EXPECT_EQ(DumpTree(t.get()), before);
    // The far ends of the supported range fit in one tree.
    const int far = 1 << 24;
    ASSERT_NE(AddTerrainPatch(t.get(), -far, -far, 0), nullptr);
    ASSERT_NE(AddTerrainPatch(t.get(), far, far, 0), nullptr);
    ASSERT_NE(AddTerrainPatch(t.get(), -far, far, 0), nullptr);
    ASSERT_NE(AddTerrainPatch(t.get(), far, -far, 0), nullptr);
    EXPECT_EQ(CheckTree(t.get()), "");
    // The four far corners plus the patch at (0,0) from creation.
    EXPECT_EQ(GetTerrainPatches(t.get()), 5);

    // An empty terrain takes its base from the negated coordinate, and the lowest int has no
    // positive counterpart, so this case needs refusing too.
    TerrainPtr e(CreateTerrain(-1));
    EXPECT_EQ(AddTerrainPatch(e.get(), -2147483647 - 1, 0, 0), nullptr);
    EXPECT_EQ(e->root, nullptr);
    EXPECT_EQ(AddTerrainPatch(nullptr, 0, 0, 0), nullptr);
}

}  // namespace
