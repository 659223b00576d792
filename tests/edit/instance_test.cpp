// Model edits: placing a mesh where a ray then finds it, turning, scaling
// and moving by number with exact transforms, deleting, and the numbers a
// save and a load give back.
#include <gtest/gtest.h>

#include "tests/support/edit_fixture.h"
#include "world/mesh.h"

namespace {

// Takes world units and stores sixteenths. Angle and scale keep their defaults.
Edit Place(const char* mesh, double x, double y, double z)
{
    Edit e;
    e.kind = EditKind::Place;
    e.mesh = mesh;
    e.x = int32_t(x * 16);
    e.y = int32_t(y * 16);
    e.z = int32_t(z * 16);
    return e;
}

// An edit of an existing instance; the caller fills in the angle, scale or position that the kind
// needs.
Edit On(EditKind kind, uint32_t id)
{
    Edit e;
    e.kind = kind;
    e.id = id;
    return e;
}

// The instance a ray straight down at (x, y) meets first.
Inst* Below(World* w, double x, double y)
{
    // The ray starts far above the models, which stand near height 1000, and the initial hit lies
    // far below them on the same line.
    const double from[3] = {x, y, 60000}, down[3] = {0, 0, -1};
    double hit[3] = {x, y, -1e9};
    return HitWorld(w, from, down, hit, nullptr, true);
}

TEST(Instances, PlacedWhereARayFindsThemAndNumberedInTurn)
{
    EditScene scene;
    EditState* st = scene.game.state;
    // The scene starts with instances 0, 1 and 2, so the first one placed gets 3.
    ASSERT_EQ(GetNextInstanceId(st), 3u);
    EXPECT_EQ(Below(scene.game.world, -12, 12), nullptr);
    std::string why;
    ASSERT_TRUE(ApplyEdit(st, "", Place("tall.ply", -12, 12, 1000), &why)) << why;
    EXPECT_EQ(GetNextInstanceId(st), 4u);
    Inst* placed = GetInstance(st, 3);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(GetInstanceId(st, placed), 3u);
    EXPECT_EQ(Below(scene.game.world, -12, 12), placed);
    EXPECT_FALSE(ApplyEdit(st, "", Place("none.ply", 0, 0, 0), &why));
    EXPECT_EQ(why, "no mesh is named none.ply");

    ASSERT_TRUE(ApplyEdit(st, "", On(EditKind::Delete, 3), &why)) << why;
    EXPECT_EQ(GetInstance(st, 3), nullptr);
    EXPECT_EQ(Below(scene.game.world, -12, 12), nullptr);
    EXPECT_FALSE(ApplyEdit(st, "", On(EditKind::Delete, 3), &why));
    EXPECT_EQ(why, "no instance has the number 3");
    // Numbers are not reused: an undone deletion brings 3 back.
    ASSERT_TRUE(ApplyEdit(st, "", Place("box.ply", 5, 5, 1000), &why)) << why;
    // The box gets 4: the refused placement used up no number, and the deleted 3 is not given out
    // again.
    EXPECT_NE(GetInstance(st, 4), nullptr);
    // The first undo takes back the box and the second the deletion. The refused edits in between
    // left nothing in the history, or these two would not reach it.
    ASSERT_TRUE(ApplyEdit(st, "", EditOf(EditKind::Undo), &why)) << why;
    ASSERT_TRUE(ApplyEdit(st, "", EditOf(EditKind::Undo), &why)) << why;
    EXPECT_EQ(GetInstance(st, 4), nullptr);
    // Looks instance 3 up again, because the pointer taken before the deletion may no longer be
    // valid.
    EXPECT_EQ(Below(scene.game.world, -12, 12), GetInstance(st, 3));
}

TEST(Instances, TurnScaleAndMoveGiveExactTransforms)
{
    EditScene scene;
    EditState* st = scene.game.state;
    std::string why;
    Edit turn = On(EditKind::Turn, 0);
    // A full circle is 65536 steps.
    turn.angle = 16384;  // a quarter turn
    ASSERT_TRUE(ApplyEdit(st, "", turn, &why)) << why;
    double tm[16];
    GetInstTM(GetInstance(st, 0), tm);
    // The rows are the images of the axes, then the position: x now points along y, y along -x,
    // and the instance stays at (3, 5, 1000). The comparison is exact, so a cosine that came out
    // as nearly 0 would fail.
    const double quarter[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 5, 1000, 1};
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(tm[k], quarter[k]) << k;
    // Four quarter turns bring it back bit for bit.
    for (int k = 0; k < 3; k++)
        ASSERT_TRUE(ApplyEdit(st, "", turn, &why)) << why;
    GetInstTM(GetInstance(st, 0), tm);
    EXPECT_EQ(tm[0], 1.0);
    EXPECT_EQ(tm[1], 0.0);

    Edit move = On(EditKind::Move, 2);
    // -115 sixteenths is -7.1875. A double holds sixteenths exactly, so the checks below need no
    // tolerance.
    move.x = -7 * 16 - 3;
    move.y = 2 * 16;
    move.z = 1234 * 16 + 8;
    ASSERT_TRUE(ApplyEdit(st, "", move, &why)) << why;
    GetInstTM(GetInstance(st, 2), tm);
    EXPECT_EQ(tm[12], -7.1875);
    EXPECT_EQ(tm[13], 2.0);
    EXPECT_EQ(tm[14], 1234.5);
    EXPECT_EQ(Below(scene.game.world, -7.1875, 2), GetInstance(st, 2));

    Edit scale = On(EditKind::Scale, 0);
    // 256 keeps the size, so 512 doubles it. Scaling multiplies what is there: twice gives 4.
    scale.scale = 512;
    ASSERT_TRUE(ApplyEdit(st, "", scale, &why)) << why;
    ASSERT_TRUE(ApplyEdit(st, "", scale, &why)) << why;
    GetInstTM(GetInstance(st, 0), tm);
    EXPECT_EQ(tm[0], 4.0);
    EXPECT_EQ(tm[10], 4.0);
    // Within 64 times the mesh: 4 x 16 is the most.
    scale.scale = 4096;
    // 4096 / 256 = 16, and 4 x 16 = 64 is just allowed; the same edit again would give 1024.
    ASSERT_TRUE(ApplyEdit(st, "", scale, &why)) << why;
    EXPECT_FALSE(ApplyEdit(st, "", scale, &why));
    EXPECT_EQ(why, "the instance would be too large or too small");
}

TEST(Instances, ASaveLoadsWithTheSameNumbersOnceGapsClose)
{
    EditScene scene;
    EditState* st = scene.game.state;
    std::string why;
    ASSERT_TRUE(ApplyEdit(st, "", Place("tall.ply", 1, 1, 1000), &why)) << why;   // 3
    ASSERT_TRUE(ApplyEdit(st, "", Place("box.ply", -3, -3, 1000), &why)) << why;  // 4
    // Leaves 0, 2, 3 and 4, a gap for the renumbering to close.
    ASSERT_TRUE(ApplyEdit(st, "", On(EditKind::Delete, 1), &why)) << why;
    ASSERT_TRUE(SaveGameData(scene.GamePath(), st, scene.game.materials.data(), &why)) << why;
    // The live state becomes 0 to 3, as the loaded file numbers them, and its undo history is
    // emptied.
    RenumberInstances(st);
    EXPECT_EQ(CountUndo(st, ""), 0);
    LoadedGame again;
    ASSERT_TRUE(again.Load(scene.GamePath(), scene.MeshDir(), &why)) << why;
    // Four instances remain, numbered 0 to 3, so the next is 4 and not 5.
    EXPECT_EQ(GetNextInstanceId(again.state), 4u);
    EXPECT_TRUE(SameBytes(DescribeWorld(again.state), DescribeWorld(st)));
}

}  // namespace
