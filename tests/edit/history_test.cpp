// Undo and redo over random edit sequences give back the exact patches and
// instances of every step; another author's edit since is never
// overwritten; the same edits on the same content give the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/edit_fixture.h"

namespace {

struct Snapshot
{
    std::string terrain, world;
};

Snapshot Take(EditScene& s)
{
    return {DescribeTerrain(s.game.terrain), DescribeWorld(s.game.state)};
}

TEST(History, UndoAndRedoWalkBackAndForthThroughExactStates)
{
    for (unsigned seed = 1; seed <= 12; seed++)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        EditScene scene(4);
        EditState* st = scene.game.state;
        // states[i]: after the i-th kept edit; at: where undo and redo stand.
        std::vector<Snapshot> states{Take(scene)};
        size_t at = 0;
        // Fewer kept edits than the history holds.
        for (int step = 0; step < EDIT_HISTORY_EDITS - 4; step++)
        {
            const int roll = std::uniform_int_distribution<int>(0, 9)(rng);
            std::string why;
            if (roll <= 2)
            {
                const bool undo = roll < 2;
                const bool ok = ApplyEdit(st, "anna", EditOf(undo ? EditKind::Undo : EditKind::Redo), &why);
                ASSERT_EQ(ok, undo ? at > 0 : at + 1 < states.size()) << why;
                if (ok)
                    at = undo ? at - 1 : at + 1;
            }
            else
            {
                const int before = CountUndo(st, "anna");
                if (!ApplyEdit(st, "anna", RandomEdit(rng, st, scene.size, false), &why))
                    continue;
                if (CountUndo(st, "anna") == before)
                {
                    // Changed nothing, so nothing was kept.
                    ASSERT_TRUE(SameBytes(Take(scene).terrain, states[at].terrain)) << "step " << step;
                    ASSERT_TRUE(SameBytes(Take(scene).world, states[at].world)) << "step " << step;
                    continue;
                }
                states.resize(at + 1);
                states.push_back(Take(scene));
                at++;
                ASSERT_EQ(CountRedo(st, "anna"), 0);
            }
            const Snapshot now = Take(scene);
            ASSERT_TRUE(SameBytes(now.terrain, states[at].terrain)) << "step " << step;
            ASSERT_TRUE(SameBytes(now.world, states[at].world)) << "step " << step;
            ASSERT_EQ(CountUndo(st, "anna"), int(at));
        }
    }
}

Edit Raise(int x, int y, int radius)
{
    Edit e;
    e.kind = EditKind::Raise;
    e.x = x * 16;
    e.y = y * 16;
    e.radius = uint16_t(radius);
    e.strength = 300;
    return e;
}

TEST(History, AnEditOfAnotherAuthorSinceIsNeverUndone)
{
    EditScene scene(4);
    EditState* st = scene.game.state;
    const Snapshot start = Take(scene);
    std::string why;
    ASSERT_TRUE(ApplyEdit(st, "anna", Raise(0, 0, 6), &why));
    const Snapshot after_anna = Take(scene);
    ASSERT_TRUE(ApplyEdit(st, "ben", Raise(3, 0, 6), &why));
    // Ben's hill overlaps Anna's: her undo would flatten it too.
    EXPECT_FALSE(ApplyEdit(st, "anna", EditOf(EditKind::Undo), &why));
    EXPECT_EQ(why, "cannot undo: another edit changed the same place since");
    EXPECT_FALSE(CheckEdit(st, "carl", EditOf(EditKind::Undo), &why));
    EXPECT_EQ(why, "nothing to undo");
    ASSERT_TRUE(ApplyEdit(st, "ben", EditOf(EditKind::Undo), &why)) << why;
    EXPECT_TRUE(SameBytes(Take(scene).terrain, after_anna.terrain));
    ASSERT_TRUE(ApplyEdit(st, "anna", EditOf(EditKind::Undo), &why)) << why;
    EXPECT_TRUE(SameBytes(Take(scene).terrain, start.terrain));
    // Now Ben's redo finds the land he raised on gone.
    EXPECT_FALSE(ApplyEdit(st, "ben", EditOf(EditKind::Redo), &why));
    EXPECT_EQ(why, "cannot redo: another edit changed the same place since");

    // Elsewhere the two do not meet.
    ASSERT_TRUE(ApplyEdit(st, "anna", Raise(-10, -10, 3), &why));
    ASSERT_TRUE(ApplyEdit(st, "ben", Raise(10, 10, 3), &why));
    EXPECT_TRUE(ApplyEdit(st, "anna", EditOf(EditKind::Undo), &why)) << why;
}

TEST(History, KeepsTheNewestEditsWithinItsBound)
{
    EditScene scene(4);
    EditState* st = scene.game.state;
    std::string why;
    for (int k = 0; k < EDIT_HISTORY_EDITS + 10; k++)
        ASSERT_TRUE(ApplyEdit(st, "anna", Raise(k % 5, 0, 2), &why)) << why;
    EXPECT_EQ(CountUndo(st, "anna"), EDIT_HISTORY_EDITS);
    for (int k = 0; k < EDIT_HISTORY_EDITS; k++)
        ASSERT_TRUE(ApplyEdit(st, "anna", EditOf(EditKind::Undo), &why)) << why;
    EXPECT_FALSE(ApplyEdit(st, "anna", EditOf(EditKind::Undo), &why));
    EXPECT_EQ(CountRedo(st, "anna"), EDIT_HISTORY_EDITS);
}

// The same edits on the same content in the same order: the same bytes,
// here and on every machine (the hash pins the brushes' arithmetic and the
// transforms, which a journal replayed elsewhere relies on).
TEST(Determinism, TheSameEditsGiveTheSameBytes)
{
    EditScene a(4), b(4);
    std::mt19937 ra(99), rb(99);
    for (int k = 0; k < 150; k++)
    {
        std::string why_a, why_b;
        const Edit ea = RandomEdit(ra, a.game.state, a.size, true);
        const Edit eb = RandomEdit(rb, b.game.state, b.size, true);
        const bool ok_a = ApplyEdit(a.game.state, k % 3 ? "anna" : "ben", ea, &why_a);
        const bool ok_b = ApplyEdit(b.game.state, k % 3 ? "anna" : "ben", eb, &why_b);
        ASSERT_EQ(ok_a, ok_b);
        ASSERT_EQ(why_a, why_b);
    }
    const std::string bytes = GameDataBytes(a.game.state, a.game.materials);
    ASSERT_TRUE(SameBytes(bytes, GameDataBytes(b.game.state, b.game.materials)));
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3ull;
    EXPECT_EQ(h, 0xd4b26f6fd652499eu) << std::hex << h;
}

}  // namespace
