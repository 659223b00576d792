// The ray hit: the forward and backward contracts, stacked faces, the four
// sign cases of the box test, rays in a triangle's plane.
#include <cmath>
#include <random>

#include "tests/world/world_fixture.h"

namespace {

// Adds one flat square mesh to the inherited world. It is loaded but not placed, so each test
// chooses the height and the flags of its instances.
class RayHit : public CubeWorld
{
protected:
    void SetUp() override
    {
        CubeWorld::SetUp();
        WriteFile(dir.File("sq.ply"), SquarePly(0, 0, 2, 2, 0));
        square = LoadMesh(w, dir.File("sq.ply").c_str(), "sq");
        ASSERT_NE(square, nullptr);
    }

    Mesh* square = nullptr;
};

const double kDown[3] = {0, 0, -1};

TEST_F(RayHit, WithoutTreeNothingIsHit)
{
    At(0, 0, 5, INST_USE_TREE, square);  // loose until a rebuild
    const double p[3] = {1, 1, 10};
    // The 7s and 3s are markers that the miss must leave in place. The -1000 is different: going
    // forward, hit[2] is also read, as the floor a hit has to lie above.
    double hit[3] = {7, 7, -1000}, nrm[3] = {3, 3, 3};
    EXPECT_EQ(HitWorld(w, p, kDown, hit, nrm, true), nullptr);
    EXPECT_EQ(hit[0], 7);
    EXPECT_EQ(nrm[0], 3);
    RebuildWorld(w, true);
    // Same ray, same arrays: only the rebuild has changed, so the tree is what makes the square
    // reachable.
    EXPECT_NE(HitWorld(w, p, kDown, hit, nrm, true), nullptr);
    EXPECT_EQ(HitWorld(nullptr, p, kDown, hit, nrm, true), nullptr);
}

TEST_F(RayHit, ForwardFindsTheSquareAboveTheFloor)
{
    Inst* s = At(0, 0, 5, INST_USE_TREE, square);
    RebuildWorld(w, true);
    // x and y differ so that a swap of the two would show. The values are exact in binary, which
    // lets the checks below use plain equality.
    const double p[3] = {0.5, 1.5, 20};
    double hit[3] = {0, 0, -1000}, nrm[3] = {0, 0, 0};
    EXPECT_EQ(HitWorld(w, p, kDown, hit, nrm, true), s);
    EXPECT_EQ(hit[0], 0.5);
    EXPECT_EQ(hit[1], 1.5);
    EXPECT_EQ(hit[2], 5.0);
    EXPECT_EQ(nrm[0], 0.0);
    EXPECT_EQ(nrm[1], 0.0);
    EXPECT_GT(nrm[2], 0.0) << "corners counter-clockwise seen from above";

    // A floor above the square: nothing, and nothing written.
    double high[3] = {9, 9, 6}, keep[3] = {4, 4, 4};
    // The square at z = 5 lies under the preset hit[2] of 6, so it is rejected even though the ray
    // passes through it.
    EXPECT_EQ(HitWorld(w, p, kDown, high, keep, true), nullptr);
    EXPECT_EQ(high[2], 6.0);
    EXPECT_EQ(high[0], 9.0);
    EXPECT_EQ(keep[2], 4.0);

    // Behind the origin does not count going forward.
    const double under[3] = {0.5, 1.5, 4};
    double h2[3] = {0, 0, -1000};
    // The origin is at z = 4 and the ray goes down, so the square at z = 5 could only be met by
    // running the ray in reverse. A null normal pointer is accepted here.
    EXPECT_EQ(HitWorld(w, under, kDown, h2, nullptr, true), nullptr);
}

TEST_F(RayHit, BackwardFindsWhatLiesAboveTheOrigin)
{
    Inst* s = At(0, 0, 5, INST_USE_TREE, square);
    RebuildWorld(w, true);
    const double below[3] = {1, 1, 2};
    // Taken as a floor, 1e9 would reject the square at z = 5. The backward search starts from the
    // origin instead, so the square is still found.
    double hit[3] = {0, 0, 1e9};
    EXPECT_EQ(HitWorld(w, below, kDown, hit, nullptr, false), s) << "the preset is ignored";
    EXPECT_EQ(hit[2], 5.0);

    const double above[3] = {1, 1, 8};
    double h2[3] = {0, 0, 0};
    // From z = 8 the square at 5 lies ahead, not behind, so nothing is found. Unlike a forward
    // miss, a backward miss does write hit: the zeros become the origin.
    EXPECT_EQ(HitWorld(w, above, kDown, h2, nullptr, false), nullptr);
    EXPECT_EQ(h2[0], 1.0);
    EXPECT_EQ(h2[1], 1.0);
    EXPECT_EQ(h2[2], 8.0) << "hit is the origin";
}

TEST_F(RayHit, StackedSquaresGiveTheUpperOneInEitherOrder)
{
    for (int order = 0; order < 2; order++)
    {
        SCOPED_TRACE(order);
        // Each order gets its own world, so the squares of the first pass cannot take part in the
        // second.
        World* v = CreateWorld();
        Mesh* m = LoadMesh(v, dir.File("sq.ply").c_str(), "sq");
        Inst* lowest = nullptr;
        Inst* upper = nullptr;
        if (order == 0)
        {
            lowest = At(0, 0, 1, INST_USE_TREE, m);
            upper = At(0, 0, 3, INST_USE_TREE, m);
        }
        else
        {
            upper = At(0, 0, 3, INST_USE_TREE, m);
            lowest = At(0, 0, 1, INST_USE_TREE, m);
        }
        RebuildWorld(v, true);
        const double p[3] = {1, 1, 10};
        double hit[3] = {0, 0, -1000};
        EXPECT_EQ(HitWorld(v, p, kDown, hit, nullptr, true), upper);
        EXPECT_EQ(hit[2], 3.0);
        // Backward from between them finds the upper one too, from below both
        // the highest.
        const double mid[3] = {1, 1, 2}, low[3] = {1, 1, 0};
        // hit still holds the result of the call before, which is harmless because going backward
        // the preset is not used. From z = 2 only the square at 3 lies behind the origin; from z =
        // 0 both do, and the farther one wins.
        EXPECT_EQ(HitWorld(v, mid, kDown, hit, nullptr, false), upper);
        EXPECT_EQ(HitWorld(v, low, kDown, hit, nullptr, false), upper);
        (void)lowest;
        DeleteWorld(v);
    }
}

TEST_F(RayHit, RayInTheTrianglePlaneNeverHits)
{
    // The wall stands in the plane x = 0.5 and the ray runs down at x = 0.5, so the direction is
    // at right angles to the face normal.
    WriteFile(dir.File("wall.ply"), PlyHeader(3, 3, 1) + "0.5 0 0\n0.5 2 0\n0.5 1 2\n3 0 1 2\n");
    Mesh* wall = LoadMesh(w, dir.File("wall.ply").c_str(), "wall");
    At(0, 0, 0, INST_USE_TREE, wall);
    RebuildWorld(w, true);
    const double p[3] = {0.5, 1, 10};
    double hit[3] = {0, 0, -1000};
    EXPECT_EQ(HitWorld(w, p, kDown, hit, nullptr, true), nullptr);
    // The x part stays 0, so this ray also remains in the plane x = 0.5 while its y changes.
    const double slant[3] = {0, 0.3, -1};
    EXPECT_EQ(HitWorld(w, p, slant, hit, nullptr, true), nullptr);
}

// The tree walk skips only boxes the line misses: its result is the one
// found by testing every instance's faces directly, for all four sign cases
// of the horizontal direction, including rays that graze the top edges.
TEST_F(RayHit, TreeWalkAgreesWithTestingEveryInstance)
{
    std::vector<Inst*> all;
    for (int k = 0; k < 25; k++)
        all.push_back(At((k % 5) * 1.5, (k / 5) * 1.5, (k % 3) * 0.7));
    RebuildWorld(w, true);

    // The fixed seed repeats the same rays on each run with a given library, so a failing ray
    // number can be looked up again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-1, 8.5), dir(-1, 1), down(0.05, 1);
    int found[4] = {};
    for (int n = 0; n < 4000; n++)
    {
        // Bit 0 picks the sign of x and bit 1 that of y: n = 6 gives sign 2, x falling and y
        // rising. Even n, the edge rays below, therefore have falling x.
        int sign = n % 4;
        double v[3] = {std::fabs(dir(rng)) * ((sign & 1) ? 1 : -1), std::fabs(dir(rng)) * ((sign & 2) ? 1 : -1),
                       -down(rng)};
        // Aim at a point just inside a top edge at max x of a random box.
        Inst* target = all[rng() % all.size()];
        // The box is stored as min and max for x, then y, then z, so [1] is max x, [2] min y and
        // [5] the top.
        double aim[3] = {target->bbox[1] - 0.001, target->bbox[2] + 0.5, target->bbox[5]};
        if (n % 2)
            aim[0] = pos(rng), aim[1] = pos(rng), aim[2] = 0.5;
        // The ray reaches the aim point after 10 steps of v. As v[2] is at most -0.05, the origin
        // lies at least half a unit above it.
        double p[3] = {aim[0] - 10 * v[0], aim[1] - 10 * v[1], aim[2] - 10 * v[2]};
        for (bool forward : {true, false})
        {
            double hit[3] = {0, 0, -1000}, nrm[3] = {};
            Inst* got = HitWorld(w, p, v, hit, nrm, forward);

            // The layout HitFace takes: the cross product of p and v, then the direction, then the
            // origin.
            double ray[9] = {p[1] * v[2] - p[2] * v[1],
                             p[2] * v[0] - p[0] * v[2],
                             p[0] * v[1] - p[1] * v[0],
                             v[0],
                             v[1],
                             v[2],
                             p[0],
                             p[1],
                             p[2]};
            double rhit[3] = {0, 0, -1000}, rnrm[3] = {};
            // Matches HitWorld, which starts a backward search from the origin and not from the
            // preset.
            if (!forward)
                rhit[0] = p[0], rhit[1] = p[1], rhit[2] = p[2];
            Inst* want = nullptr;
            // rhit carries the best hit so far from one instance to the next, so the last one to
            // return true is the winner.
            for (Inst* i : TreeInsts(w))
                if (i->HitFace(ray, rhit, rnrm, forward))
                    want = i;
            ASSERT_EQ(got != nullptr, want != nullptr) << "ray " << n << " forward " << forward;
            if (got)
            {
                EXPECT_EQ(hit[2], rhit[2]);
                EXPECT_EQ(hit[0], rhit[0]);
                found[sign] += forward;
            }
        }
    }
    // Without this, a sign case whose rays all missed would pass with nothing compared. Only
    // forward hits are counted.
    for (int s = 0; s < 4; s++)
        EXPECT_GT(found[s], 0) << "sign case " << s << " was exercised";
}

}  // namespace
