// Plane queries: report order, rejection, dropping planes a box lies inside,
// the caller's planes, deletions, and the tree report.
#include <cstring>

#include "tests/world/world_fixture.h"

namespace {

class Queries : public CubeWorld
{
};

TEST_F(Queries, LooseInstancesInListOrderWithoutPlanes)
{
    // The final 0 leaves out INST_USE_TREE, so these instances stay in the loose list.
    Inst* a = At(0, 0, 0, 0);
    Inst* b = At(5, 0, 0, 0);
    Inst* c = At(-5, 0, 0, 0);
    EXPECT_EQ(Query(w, 0, nullptr), (std::vector<Inst*>{a, b, c}));
    EXPECT_EQ(bsp_insts, 3);
    EXPECT_EQ(bsp_tests, 0);
    EXPECT_EQ(bsp_nodes, 0);
    // A negative plane count acts like zero: everything is reported.
    EXPECT_EQ(Query(w, -1, nullptr), (std::vector<Inst*>{a, b, c}));
}

TEST_F(Queries, TreeDepthFirstThenLoose)
{
    // Created first but expected last: the tree is walked before the loose list, whatever the
    // order of creation.
    Inst* loose = At(50, 50, 0, 0);
    At(0, 0, 0);
    At(2, 0, 0);
    At(0, 2, 0);
    At(2, 2, 0);
    RebuildWorld(w, false);
    // The expected order is read from the tree itself, so the test does not depend on how the
    // builder splits the cubes.
    std::vector<Inst*> want = TreeInsts(w);
    want.push_back(loose);
    EXPECT_EQ(Query(w, 0, nullptr), want);
    EXPECT_EQ(bsp_nodes, 3);
    EXPECT_EQ(bsp_insts, 5);
}

TEST_F(Queries, PlaneRejectsBoxesOnOrBelowIt)
{
    // Cubes reaching z = 10 (all corners at most on the plane) and z = 10.5.
    Inst* below = At(0, 0, 9, 0);
    Inst* above = At(3, 0, 9.5, 0);
    // A point is inside when z - 10 is greater than 0. The lower cube's top gives 10 - 10 = 0 and
    // is rejected, the other's gives 0.5 and is kept.
    const double planes[1][4] = {{0, 0, 1, -10}};
    EXPECT_EQ(Query(w, 1, planes), std::vector<Inst*>{above});
    (void)below;
    // Both boxes are tested, but bsp_insts counts only the one reported.
    EXPECT_EQ(bsp_tests, 2);
    EXPECT_EQ(bsp_insts, 1);
}

TEST_F(Queries, PlanesAroundTheWholeTreeAreDroppedAtTheRoot)
{
    for (int k = 0; k < 12; k++)
        At((k % 4) * 2, (k / 4) * 2, 0);
    Inst* loose1 = At(100, 100, 0, 0);
    Inst* loose2 = At(-100, -100, 0, 0);
    RebuildWorld(w, false);
    // With a single leaf as root there would be no levels below it to show that the planes were
    // dropped.
    ASSERT_EQ(w->root->type, BSP::BSP_TYPE_NODE);
    // A generous box: six planes all far outside the content.
    double planes[6][4] = {{1, 0, 0, 1000},  {-1, 0, 0, 1000}, {0, 1, 0, 1000},
                           {0, -1, 0, 1000}, {0, 0, 1, 1000},  {0, 0, -1, 1000}};
    double copy[6][4];
    memcpy(copy, planes, sizeof planes);
    std::vector<Inst*> want = TreeInsts(w);
    want.push_back(loose1);
    want.push_back(loose2);
    EXPECT_EQ(Query(w, 6, planes), want);
    // 1 for the root plus 2 loose. Planes kept past the root would add tests further down, while
    // the loose instances start again with the full set.
    EXPECT_EQ(bsp_tests, 3) << "one test for the tree, one per loose instance";
    EXPECT_EQ(bsp_insts, 14);
    EXPECT_EQ(memcmp(copy, planes, sizeof planes), 0) << "the caller's planes are left as they were";
}

TEST_F(Queries, ClippedReportsMatchEachInstanceBoxAgainstThePlanes)
{
    // Every sixth instance is loose, so both the tree and the list are clipped.
    for (int k = 0; k < 40; k++)
        At((k * 7) % 13 * 2.0, (k * 3) % 7 * 2.0, (k % 5) * 1.0, (k % 6) ? INST_USE_TREE : 0);
    RebuildWorld(w, false);
    // Each planes set in turn; the reports are exactly the instances whose
    // own box has a corner strictly inside every plane, in walk order.
    const double sets[][3][4] = {
        {{1, 0, 0, -5}, {0, 1, 0, -3}, {0, 0, 1, -2}},
        {{-1, 0, 0, 9}, {0, -1, 1, 4}, {1, 1, 0, -6}},
        {{1, 0, 0, -40}, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {{0.5, -1, 0.25, 3}, {-1, 0, 0, 14.5}, {0, 0, -1, 3.5}},
    };
    // The third set asks for x above 40, while the cubes end at 12 * 2 + 1 = 25, so an empty
    // report is compared as well.
    for (const auto& planes : sets)
        EXPECT_EQ(Query(w, 3, planes), InsideAllPlanes(w, 3, planes));
}

TEST_F(Queries, MoreThanSixPlanesReportNothing)
{
    At(0, 0, 0);
    At(3, 0, 0, 0);
    RebuildWorld(w, false);
    // With a zero normal and a constant of 1 each plane yields 1 for any point. No box can be
    // rejected by position, so the empty reports below come from the count alone.
    double planes[7][4] = {};
    for (auto& p : planes)
        p[3] = 1;  // every point inside
    EXPECT_EQ(Query(w, 6, planes).size(), 2u);
    EXPECT_TRUE(Query(w, 7, planes).empty());
    // The array holds seven planes, so the count has to be refused before any plane is read.
    EXPECT_TRUE(Query(w, 1000, planes).empty());
    QueryWorld(
        nullptr, 0, nullptr, [](Mesh*, double*, void*) { ADD_FAILURE(); }, nullptr);
}

TEST_F(Queries, EmptyLeavesAndNullSlotsAreSkipped)
{
    // Two cubes side by side and one far away make the builder split, which the check on the root
    // confirms.
    Inst* pair[2] = {At(0, 0, 0), At(2, 0, 0)};
    Inst* lone = At(100, 0, 0);
    RebuildWorld(w, false);
    ASSERT_EQ(w->root->type, BSP::BSP_TYPE_NODE);
    // No rebuild follows the deletions, so the queries walk the old tree with its emptied places.
    DeleteInst(lone);
    DeleteInst(pair[0]);
    DeleteInst(pair[1]);
    const double planes[1][4] = {{1, 0, 0, 1000}};
    EXPECT_TRUE(Query(w, 0, nullptr).empty());
    EXPECT_TRUE(Query(w, 1, planes).empty());
    // The counters cover the latest query alone, not the sum of both.
    EXPECT_EQ(bsp_nodes, 2) << "the node and its empty leaf";
    EXPECT_EQ(bsp_tests, 1) << "the plane was dropped at the root";
    double hit[3] = {0, 0, -1000};
    const double p[3] = {0.5, 0.5, 50}, v[3] = {0, 0, -1};
    EXPECT_EQ(HitWorld(w, p, v, hit, nullptr, true), nullptr);
    std::vector<BspReport> tree = QueryTree(w);
    ASSERT_EQ(tree.size(), 2u) << "node and its empty leaf";
    EXPECT_EQ(tree[1].level, 2);
}

TEST_F(Queries, QuadrilateralGivesTwoTrianglesInFileOrder)
{
    // The red values 1 to 4 number the corners, so the colours alone tell which vertices make up a
    // triangle.
    WriteFile(dir.File("quad.ply"), PlyHeader(7, 4, 1) +
                                        "0 0 0 1 0 0 255\n1 0 0 2 0 0 255\n1 1 0 3 0 0 255\n0 1 0 4 0 0 255\n"
                                        "4 0 1 2 3\n");
    Mesh* quad = LoadMesh(w, dir.File("quad.ply").c_str(), "quad");
    ASSERT_NE(quad, nullptr);
    std::vector<std::vector<int>> reds;
    QueryMesh(
        quad,
        [](float*, uint8_t* rgba, uint32_t, void* cookie) {
            // Red is the first of four bytes per corner, hence the offsets 0, 4 and 8.
            static_cast<std::vector<std::vector<int>>*>(cookie)->push_back({rgba[0], rgba[4], rgba[8]});
        },
        &reds);
    EXPECT_EQ(reds, (std::vector<std::vector<int>>{{1, 2, 3}, {1, 3, 4}}));
    EXPECT_EQ(GetMeshFaces(quad), 2);
}

TEST_F(Queries, TreeReportWithoutTree)
{
    // One loose instance and no rebuild: the world has content but no tree to report.
    At(0, 0, 0, 0);
    EXPECT_TRUE(QueryTree(w).empty());
    QueryWorldBSP(
        nullptr, 0, nullptr, [](int, const float*, void*) { ADD_FAILURE(); }, nullptr);
}

}  // namespace
