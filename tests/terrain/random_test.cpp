// Random sequences of additions, deletions, detaches and attaches checked
// against a plain map of coordinates after every step.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "terrain/terrain.h"
#include "helpers.h"

namespace {

using Coord = std::pair<int, int>;

// Index n doubles as the bit number in Patch::flags, going around from the lower left: 0 is
// (-1,-1), 3 is (1,0), 7 is (-1,0). The opposite direction is (n + 4) % 8.
const int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
const int kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

void CollectCorner(Patch* p, int x, int y, int, void* cookie)
{
    static_cast<std::map<Patch*, Coord>*>(cookie)->emplace(p, Coord{x, y});
}

// The assertions return from this function alone, so a caller that must stop has to test
// HasFatalFailure() itself.
void ExpectMatches(Terrain* t, const std::map<Coord, Patch*>& model, int step)
{
    SCOPED_TRACE(testing::Message() << "after step " << step);
    ASSERT_EQ(CheckTree(t), "");
    ASSERT_EQ(GetTerrainPatches(t), int(model.size()));
    std::map<Patch*, Coord> reported;
    // With zero planes nothing is culled, so the query has to report as many patches as the model
    // holds.
    QueryTerrain(t, 0, nullptr, 0, CollectCorner, &reported);
    ASSERT_EQ(reported.size(), model.size());
    for (const auto& [c, p] : model)
    {
        ASSERT_EQ(GetTerrainPatch(t, c.first, c.second), p) << c.first << "," << c.second;
        int x, y;
        GetTerrainPatch(t, p, &x, &y);
        EXPECT_EQ(Coord(x, y), c);
        // Corners come in units of 8 per patch: patch (-3,2) is reported at (-24,16).
        EXPECT_EQ(reported[p], Coord(8 * c.first, 8 * c.second));
        // The expected flags are rebuilt from the model alone. A patch with just a left and a
        // right neighbour needs bits 7 and 3, that is 136.
        uint16_t flags = 0;
        for (int n = 0; n < 8; n++)
        {
            const auto it = model.find({c.first + kDx[n], c.second + kDy[n]});
            Patch* want = it == model.end() ? nullptr : it->second;
            if (want)
                flags |= uint16_t(1 << n);
            EXPECT_EQ(GetTerrainNeighbor(p, kDx[n], kDy[n]), want) << "direction " << n;
        }
        EXPECT_EQ(p->flags, flags) << c.first << "," << c.second;
    }
}

TEST(TerrainRandom, TreeAgreesWithModelThroughAddsDeletesDetachesAndAttaches)
{
    std::mt19937 rng(20261221);
    // The near range spans 19 x 19 = 361 positions, few enough that 400 steps often hit occupied
    // ones.
    std::uniform_int_distribution<int> near(-9, 9), far(-300, 300), op(0, 99), height(0, 4000);
    for (int run = 0; run < 6; run++)
    {
        SCOPED_TRACE(testing::Message() << "run " << run);
        // Odd runs start with no root, even runs with one flat patch at (0,0).
        TerrainPtr t(CreateTerrain(run % 2 ? -1 : 100));
        std::map<Coord, Patch*> model;
        if (t->root)
            model[{0, 0}] = GetTerrainPatch(t.get(), 0, 0);
        std::vector<Patch*> detached;
        for (int step = 0; step < 400; step++)
        {
            const int o = op(rng);
            // From run 4 on, about one step in ten uses the far range, which forces deep trees and
            // long collapses.
            const bool wide = run >= 4 && op(rng) < 10;
            const Coord c{wide ? far(rng) : near(rng), wide ? far(rng) : near(rng)};
            if (o < 55)
            {
                Patch* p = AddTerrainPatch(t.get(), c.first, c.second, height(rng));
                ASSERT_NE(p, nullptr);
                const auto it = model.find(c);
                if (it != model.end())
                {
                    EXPECT_EQ(p, it->second);
                }
                model[c] = p;
            }
            else if (o < 80)
            {
                EXPECT_EQ(DelTerrainPatch(t.get(), c.first, c.second), model.erase(c) == 1);
            }
            else if (o < 90 && !model.empty())
            {
                // Take out an existing patch; put it back at once or keep it.
                auto it = model.begin();
                std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
                Patch* p = it->second;
                // Copied because erasing the model entry invalidates the iterator, while the
                // coordinates are still needed to attach again.
                const Coord at = it->first;
                int x, y;
                ASSERT_EQ(TerrainDetach(t.get(), p, &x, &y), sizeof(Patch));
                EXPECT_EQ(Coord(x, y), at);
                model.erase(it);
                // Checked while the patch is out, as attaching it again below would hide a wrong
                // intermediate state.
                ExpectMatches(t.get(), model, step);
                if (op(rng) < 50)
                {
                    ASSERT_EQ(TerrainAttach(t.get(), p, at.first, at.second), sizeof(Patch));
                    model[at] = p;
                }
                else
                    detached.push_back(p);
            }
            else if (!detached.empty())
            {
                Patch* p = detached.back();
                const bool taken = model.count(c) != 0;
                // A refused attach returns 0 and leaves the patch with the test, so it stays in
                // the list for a later step.
                const size_t r = TerrainAttach(t.get(), p, c.first, c.second);
                EXPECT_EQ(r, taken ? 0u : sizeof(Patch));
                if (r)
                {
                    model[c] = p;
                    detached.pop_back();
                }
            }
            ExpectMatches(t.get(), model, step);
            if (HasFatalFailure())
                return;
        }
        // Patches still outside the tree are not released with the terrain and have to be disposed
        // of one by one.
        for (Patch* p : detached)
            TerrainDispose(p);
    }
}

}  // namespace
