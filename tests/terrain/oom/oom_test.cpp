// Running out of memory at every allocation an operation makes: the
// operation fails cleanly and the terrain stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "helpers.h"
#include "terrain/terrain.h"
#include "tests/support/new_from_malloc.inc"

namespace {

// Non-throwing allocations left before they fail; negative: never fail.
int nothrow_budget = -1;

}  // namespace

// Replaces the global non-throwing new for the whole program. A budget of 2 lets two allocations
// succeed and fails the third and those after it; a negative budget is never counted down.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (nothrow_budget == 0)
        return nullptr;
    if (nothrow_budget > 0)
        nothrow_budget--;
    // malloc(0) may return null, which a caller would take for running out of memory.
    return std::malloc(n ? n : 1);
}

// Forwards, so that arrays and single objects draw on the same budget.
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept
{
    return operator new(n, tag);
}

namespace {

TerrainPtr Sample()
{
    TerrainPtr t(CreateTerrain(100));
    AddTerrainPatch(t.get(), 1, 0, 200);
    AddTerrainPatch(t.get(), 0, 1, 300);
    return t;
}

TEST(TerrainOutOfMemory, CreateFailsCleanly)
{
    // Budgets 0 and 1 must fail and 2 must do, so creating a terrain with one patch takes exactly
    // two counted allocations.
    for (int budget = 0; budget < 2; budget++)
    {
        nothrow_budget = budget;
        Terrain* t = CreateTerrain(5);
        // Reset before the checks, so that their own allocations cannot fail.
        nothrow_budget = -1;
        EXPECT_EQ(t, nullptr) << budget;
        DeleteTerrain(t);
    }
    nothrow_budget = 2;
    TerrainPtr t(CreateTerrain(5));
    nothrow_budget = -1;
    EXPECT_TRUE(t);
}

TEST(TerrainOutOfMemory, AddAndAttachLeaveTheTreeAsItWas)
{
    // Far positions need growth steps and new nodes on the way down.
    const int spots[][2] = {{40, 3}, {-37, -2}, {5, -60}, {-9, 44}, {2, 0}};
    for (const auto& s : spots)
    {
        bool added = false;
        // Raises the budget by one until the call succeeds, so each allocation on the way gets its
        // turn to be the first that fails.
        for (int budget = 0; !added; budget++)
        {
            SCOPED_TRACE(testing::Message() << s[0] << "," << s[1] << " budget " << budget);
            // A fresh terrain per budget, as the call under test may change it.
            TerrainPtr t = Sample();
            const std::string before = DumpTree(t.get());
            nothrow_budget = budget;
            Patch* p = AddTerrainPatch(t.get(), s[0], s[1], 50);
            nothrow_budget = -1;
            ASSERT_EQ(CheckTree(t.get()), "");
            if (p)
            {
                added = true;
                EXPECT_EQ(GetTerrainPatch(t.get(), s[0], s[1]), p);
            }
            else
                EXPECT_EQ(DumpTree(t.get()), before);
            // Ends the loop if the call never succeeds.
            ASSERT_LT(budget, 100);
        }
        bool attached = false;
        for (int budget = 0; !attached; budget++)
        {
            SCOPED_TRACE(testing::Message() << s[0] << "," << s[1] << " attach budget " << budget);
            TerrainPtr t = Sample();
            Patch* p = GetTerrainPatch(t.get(), 1, 0);
            TerrainDetach(t.get(), p, nullptr, nullptr);
            // Taken after the detach: a failed attach must restore this state, not the one with
            // three patches.
            const std::string before = DumpTree(t.get());
            nothrow_budget = budget;
            const size_t r = TerrainAttach(t.get(), p, s[0], s[1]);
            nothrow_budget = -1;
            ASSERT_EQ(CheckTree(t.get()), "");
            if (r)
                attached = true;
            else
            {
                EXPECT_EQ(DumpTree(t.get()), before);
                EXPECT_EQ(p->parent, nullptr);
                // After a failed attach the patch still belongs to the caller, who must free it.
                // After a successful one the tree owns it.
                TerrainDispose(p);
            }
            ASSERT_LT(budget, 100);
        }
    }
}

TEST(TerrainOutOfMemory, LoadFreesWhatItBuilt)
{
    TerrainPtr t(CreateTerrain(7));
    // x runs from -7 to 23 in steps of 3 and never meets 0, so with the first patch the file holds
    // 12 records.
    for (int i = 1; i < 12; i++)
        AddTerrainPatch(t.get(), i * 3 - 10, i % 4, 7 * i);
    const std::string path = testing::TempDir() + "terrain_oom_load.vrn";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(SaveTerrain(t.get(), f));
    fclose(f);
    bool loaded = false;
    for (int budget = 0; !loaded; budget++)
    {
        // Reopened for each budget, since a failed load may leave the read position anywhere in
        // the file.
        f = fopen(path.c_str(), "rb");
        nothrow_budget = budget;
        Terrain* back = LoadTerrain(f);
        nothrow_budget = -1;
        fclose(f);
        if (back)
        {
            loaded = true;
            EXPECT_EQ(GetTerrainPatches(back), GetTerrainPatches(t.get()));
            EXPECT_EQ(CheckTree(back), "");
        }
        DeleteTerrain(back);
        ASSERT_LT(budget, 1000);
    }
}

}  // namespace
