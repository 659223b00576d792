// Building the instance tree: the cost rule on small sets of cubes, the
// shapes it gives, and what a rebuild keeps.
#include <algorithm>
#include <set>

#include "tests/world/world_fixture.h"

namespace {

// Sets up small worlds, rebuilds them and compares the resulting tree with shapes and boxes worked
// out by hand. RebuildWorld moves the instances flagged INST_USE_TREE under w->root and leaves the
// others in the loose list, so the tests read both after it has run. Levels() reduces QueryTree's
// reports to their depths, which lets a plain list of numbers stand for a whole shape.
class TreeBuild : public CubeWorld
{
protected:
    // Parents come before their children and instances are reported too: a root leaf with three
    // cubes gives {1, 2, 2, 2}.
    std::vector<int> Levels()
    {
        std::vector<int> out;
        for (const BspReport& r : QueryTree(w))
            out.push_back(r.level);
        return out;
    }
};

TEST_F(TreeBuild, ThreeCubesInARowFormOneLeaf)
{
    Inst* a = At(0, 0, 0);
    Inst* b = At(2, 0, 0);
    Inst* c = At(4, 0, 0);
    RebuildWorld(w, false);
    ASSERT_NE(w->root, nullptr);
    ASSERT_EQ(w->root->type, BSP::BSP_TYPE_LEAF);
    EXPECT_EQ(Levels(), (std::vector<int>{1, 2, 2, 2}));
    std::vector<Inst*> got = TreeInsts(w);
    EXPECT_EQ(std::set<Inst*>(got.begin(), got.end()), (std::set<Inst*>{a, b, c}));
    // Boxes are stored as min x, max x, min y, max y, min z, max z; the last unit cube starts at x
    // = 4, so the row ends at 5.
    const float want[6] = {0, 5, 0, 1, 0, 1};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(w->root->bbox[k], want[k]);
    // The loose list is empty, since a flagged instance leaves it when it enters the tree.
    EXPECT_EQ(w->head_inst, nullptr);
    EXPECT_TRUE(WorldIsSound(w));
}

TEST_F(TreeBuild, FourCubesSplitAlongXIntoTwoLeaves)
{
    Inst* c00 = At(0, 0, 0);
    Inst* c20 = At(2, 0, 0);
    Inst* c02 = At(0, 2, 0);
    Inst* c22 = At(2, 2, 0);
    RebuildWorld(w, false);
    ASSERT_EQ(w->root->type, BSP::BSP_TYPE_NODE);
    EXPECT_EQ(Levels(), (std::vector<int>{1, 2, 3, 3, 2, 3, 3}));
    BSP_Node* n = static_cast<BSP_Node*>(w->root);
    ASSERT_EQ(n->child[0]->type, BSP::BSP_TYPE_LEAF);
    ASSERT_EQ(n->child[1]->type, BSP::BSP_TYPE_LEAF);
    BSP_Leaf* low = static_cast<BSP_Leaf*>(n->child[0]);
    BSP_Leaf* high = static_cast<BSP_Leaf*>(n->child[1]);
    // The cubes stand symmetrically, so halving along x or y gives boxes of the same size; this
    // pins the choice to x. Sets are compared because the order inside a leaf is not the point
    // here.
    EXPECT_EQ((std::set<Inst*>{low->head, low->tail}), (std::set<Inst*>{c00, c02})) << "x split, not y";
    EXPECT_EQ((std::set<Inst*>{high->head, high->tail}), (std::set<Inst*>{c20, c22}));
    const float lowbox[6] = {0, 1, 0, 3, 0, 1};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(low->bbox[k], lowbox[k]);
    EXPECT_TRUE(WorldIsSound(w));
}

TEST_F(TreeBuild, SmallSetsAndUnflaggedInstances)
{
    Inst* loose1 = At(0, 0, 0, 0);
    RebuildWorld(w, true);
    EXPECT_EQ(w->root, nullptr) << "nothing flagged, no tree";
    EXPECT_EQ(LooseList(w), std::vector<Inst*>{loose1});

    Inst* one = At(9, 9, 9);
    // Flag value 1 does not ask for the tree, so this one must join loose1 and leave the single
    // flagged cube as the root.
    Inst* loose2 = At(1, 0, 0, 1);
    RebuildWorld(w, true);
    EXPECT_TRUE(IsLoneRoot(w, one));
    EXPECT_EQ(LooseList(w), (std::vector<Inst*>{loose1, loose2}));

    // Two with boxes of nonzero cost make a leaf, listed by ascending z centre.
    Inst* low = At(50, 50, -5);
    RebuildWorld(w, true);
    ASSERT_EQ(w->root->type, BSP::BSP_TYPE_LEAF);
    // low was created after one but has its z centre at -4.5 against 9.5, so the order in the leaf
    // cannot come from creation.
    EXPECT_EQ(static_cast<BSP_Leaf*>(w->root)->head, low);
    EXPECT_EQ(static_cast<BSP_Leaf*>(w->root)->tail, one);
    EXPECT_EQ(LooseList(w), (std::vector<Inst*>{loose1, loose2}));
    EXPECT_TRUE(WorldIsSound(w));

    RebuildWorld(nullptr, true);
}

TEST_F(TreeBuild, RebuildingTwiceGivesTheSameShape)
{
    // Scattered but repeatable: k = 5 lands at (24, 9, 3). Every fourth instance stays loose, 8 of
    // the 30.
    for (int k = 0; k < 30; k++)
        At((k * 7) % 23 * 2.0, (k * 5) % 11 * 3.0, (k % 3) * 1.5, (k % 4) ? INST_USE_TREE : 0);
    RebuildWorld(w, true);
    std::vector<BspReport> first = QueryTree(w);
    std::vector<Inst*> loose = LooseList(w);
    // This rebuild starts with 22 instances already in a tree, not in the loose list, and must
    // collect them from there.
    RebuildWorld(w, true);
    std::vector<BspReport> second = QueryTree(w);
    ASSERT_EQ(first.size(), second.size());
    for (size_t k = 0; k < first.size(); k++)
    {
        EXPECT_EQ(first[k].level, second[k].level);
        for (int j = 0; j < 6; j++)
            EXPECT_EQ(first[k].bbox[j], second[k].bbox[j]);
    }
    EXPECT_EQ(LooseList(w), loose);
    EXPECT_TRUE(WorldIsSound(w));
}

TEST_F(TreeBuild, BoxesAreRecomputedOnlyWhenAsked)
{
    Mesh* later = CreateMesh(w, "later");
    Inst* i = CreateInst(later, INST_USE_TREE, Translation(10, 0, 0).data(), nullptr);
    WriteFile(dir.File("big.ply"), BoxPly(0, 0, 0, 4, 4, 4));
    ASSERT_TRUE(UpdateMesh(later, dir.File("big.ply").c_str()));
    RebuildWorld(w, false);
    // The mesh was empty at creation, so the box is the single point x = 10; loading the geometry
    // and rebuilding with false both leave it alone.
    EXPECT_EQ(i->bbox[0], 10.0f);
    EXPECT_EQ(i->bbox[1], 10.0f) << "still the point from creation";
    RebuildWorld(w, true);
    EXPECT_EQ(i->bbox[1], 14.0f);
    EXPECT_EQ(i->bbox[5], 4.0f);
}

TEST_F(TreeBuild, ManyInstancesAtOnePointStayShallow)
{
    // Boxes without extent cost nothing, so every split looks free; the tree
    // still stops at a bounded depth.
    Mesh* empty = CreateMesh(w, "empty");
    for (int k = 0; k < 2000; k++)
        CreateInst(empty, INST_USE_TREE, Translation(k, 0, 0).data(), nullptr);
    RebuildWorld(w, true);
    int deepest = 0;
    for (const BspReport& r : QueryTree(w))
        deepest = std::max(deepest, r.level);
    // Splitting off one instance at a time would reach a depth near 2000, far beyond this limit.
    EXPECT_LE(deepest, 257);
    EXPECT_EQ(Query(w, 0, nullptr).size(), 2000u);
    EXPECT_TRUE(WorldIsSound(w));
}

}  // namespace
