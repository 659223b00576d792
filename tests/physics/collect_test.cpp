// Gathering terrain patches and mesh faces into collision items.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "physics/physics.h"
#include "scene.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

constexpr float kZ = 0.023197111f;

Physics* Gatherer()
{
    const float at[3] = {0, 0, 0};
    Physics* phys = CreatePhysics(nullptr, nullptr, at, 0, 0, kStart);
    phys->xy_scale = 0.75f;
    phys->z_scale = kZ;
    return phys;
}

TEST(PatchCollect, FlatPatchGivesThirtyTwoUpwardItems)
{
    Terrain* t = CreateTerrain(1000);
    Physics* phys = Gatherer();
    Physics::PatchCollect(GetTerrainPatch(t, 0, 0), 0, 0, 0, phys);
    ASSERT_EQ(phys->count, 32);
    for (int i = 0; i < 32; i++)
    {
        const Physics::Item& it = phys->items[i];
        EXPECT_EQ(it.nrm[0], 0) << i;
        EXPECT_EQ(it.nrm[1], 0) << i;
        EXPECT_EQ(it.nrm[2], 1) << i;
        EXPECT_EQ(it.d, -1000 * kZ) << i;
    }
    // The first cell spans 0..1.5 in x and y; bit clear: (0,0) (1,1) (0,1).
    const Physics::Item& first = phys->items[0];
    const float expect[3][2] = {{0, 0}, {1.5f, 1.5f}, {0, 1.5f}};
    for (int k = 0; k < 3; k++)
    {
        EXPECT_EQ(first.t[k][0], expect[k][0]) << k;
        EXPECT_EQ(first.t[k][1], expect[k][1]) << k;
        EXPECT_EQ(first.t[k][2], 1000 * kZ) << k;
    }
    // The last cell's second item ends at the patch's upper right corner.
    EXPECT_EQ(phys->items[31].t[2][0], 6);
    EXPECT_EQ(phys->items[31].t[2][1], 6);
    DeletePhysics(phys);
    DeleteTerrain(t);
}

TEST(PatchCollect, DiagonalBitsChooseTheSplitAndNormalsPointUp)
{
    // A cell raised at one corner; both splits give upward unit normals and
    // planes through their corners.
    Terrain* t = CreateTerrain(1000);
    Patch* p = GetTerrainPatch(t, 0, 0);
    GetTerrainHeightMap(p)[6] = 1200;  // sample (1, 1)
    Physics* phys = Gatherer();
    for (uint16_t diag : {0x0000, 0xFFFF})
    {
        SetTerrainDiag(p, diag);
        phys->count = 0;
        Physics::PatchCollect(p, 8, -16, 0, phys);
        ASSERT_EQ(phys->count, 32);
        const Physics::Item& it = phys->items[0];
        // First item's corners: bit clear (0,0) (1,1) (0,1), set (0,1) (0,0) (1,0).
        const float x0 = 6, y0 = -12, x1 = 7.5f, y1 = -10.5f;
        const float clear[3][2] = {{x0, y0}, {x1, y1}, {x0, y1}};
        const float set[3][2] = {{x0, y1}, {x0, y0}, {x1, y0}};
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(it.t[k][0], diag ? set[k][0] : clear[k][0]) << diag << " " << k;
            EXPECT_EQ(it.t[k][1], diag ? set[k][1] : clear[k][1]) << diag << " " << k;
        }
        for (int i = 0; i < 32; i++)
        {
            const Physics::Item& c = phys->items[i];
            float len = std::sqrt(c.nrm[0] * c.nrm[0] + c.nrm[1] * c.nrm[1] + c.nrm[2] * c.nrm[2]);
            EXPECT_NEAR(len, 1, 1e-6);
            EXPECT_GT(c.nrm[2], 0);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(c.nrm[0] * c.t[k][0] + c.nrm[1] * c.t[k][1] + c.nrm[2] * c.t[k][2] + c.d, 0, 1e-5);
        }
    }
    DeletePhysics(phys);
    DeleteTerrain(t);
}

TEST(PatchCollect, BufferGrowsByTheRuleAndIsKept)
{
    Terrain* t = CreateTerrain(1000);
    Patch* p = GetTerrainPatch(t, 0, 0);
    Physics* phys = Gatherer();
    // 32 * 1414 / 1000 + 32 = 77, then 140; 140 still holds four patches.
    const int caps[] = {32, 77, 140, 140, 229};
    for (int i = 0; i < 5; i++)
    {
        Physics::PatchCollect(p, 0, 0, 0, phys);
        EXPECT_EQ(phys->capacity, caps[i]) << i;
        EXPECT_EQ(phys->count, 32 * (i + 1));
    }
    // A new step reuses the block.
    Physics::Item* block = phys->items;
    phys->count = 0;
    Physics::PatchCollect(p, 0, 0, 0, phys);
    EXPECT_EQ(phys->items, block);
    EXPECT_EQ(phys->capacity, 229);
    DeletePhysics(phys);
    DeleteTerrain(t);
}

// One quad (0,0,0) (4,0,0) (4,4,0) (0,4,0) moved by tm, facing +z.
World* FloorWorld(const TempDir& dir, int alpha)
{
    Quad q = {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}};
    return MakeWorld(dir.Path(), {q}, alpha);
}

TEST(MeshCollect, OnlyFacesWithAlphaUpTo128AreSolid)
{
    TempDir dir;
    struct Case
    {
        int alpha;
        int items;
    } cases[] = {{0, 2}, {128, 2}, {129, 0}, {255, 0}};
    for (const Case& c : cases)
    {
        World* w = FloorWorld(dir, c.alpha);
        ASSERT_NE(w, nullptr);
        Physics* phys = Gatherer();
        QueryWorld(w, 0, nullptr, Physics::MeshCollect, phys);
        EXPECT_EQ(phys->count, c.items) << c.alpha;
        EXPECT_GE(phys->capacity, 2) << c.alpha;  // room is made for every face
        DeletePhysics(phys);
        DeleteWorld(w);
    }
}

TEST(MeshCollect, FacesAreTransformedScaledAndFaceCounterClockwise)
{
    TempDir dir;
    World* w = FloorWorld(dir, 0);
    ASSERT_NE(w, nullptr);
    Physics* phys = Gatherer();
    // Column-major: x' = 2x + 10, y' = y - 4, z' = z + 100.
    double tm[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, -4, 100, 1};
    Physics::MeshCollect(GetFirstMesh(w), tm, phys);
    ASSERT_EQ(phys->count, 2);
    // The quad's triangles are (0,1,2) and (0,2,3).
    const float corners[2][3][2] = {{{10, -4}, {18, -4}, {18, 0}}, {{10, -4}, {18, 0}, {10, 0}}};
    for (int f = 0; f < 2; f++)
    {
        const Physics::Item& it = phys->items[f];
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(it.t[k][0], corners[f][k][0] * 0.75f) << f << k;
            EXPECT_EQ(it.t[k][1], corners[f][k][1] * 0.75f) << f << k;
            EXPECT_EQ(it.t[k][2], 100 * kZ) << f << k;
        }
        EXPECT_EQ(it.nrm[0], 0);
        EXPECT_EQ(it.nrm[1], 0);
        EXPECT_EQ(it.nrm[2], 1);
        EXPECT_EQ(it.d, -100 * kZ);
    }
    EXPECT_EQ(phys->tm, nullptr);  // not kept past the instance
    DeletePhysics(phys);
    DeleteWorld(w);
}

TEST(FaceCollect, DegenerateFacesAreNeverHit)
{
    // A face whose corners coincide and one whose corners lie on a line: the
    // item is kept but its normal is not a number, and a sphere moving
    // straight through a corner does not touch it.
    const float cases[][9] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {0, 0, 0, 1, 1, 1, 2, 2, 2},
        {0, 0, 0, 1e-4f, 0, 0, 1, 0, 1e-9f},
    };
    uint8_t rgba[12] = {};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& tri : cases)
    {
        Physics* phys = Gatherer();
        phys->capacity = 1;
        phys->items = static_cast<Physics::Item*>(calloc(1, sizeof(Physics::Item)));
        phys->tm = identity;
        float corners[9];
        std::copy(tri, tri + 9, corners);
        Physics::FaceCollect(corners, rgba, 0, phys);
        ASSERT_EQ(phys->count, 1);
        EXPECT_TRUE(std::isnan(phys->items[0].nrm[2]));
        const Physics::Item& it = phys->items[0];
        const float q[3] = {it.t[0][0], it.t[0][1], it.t[0][2] + 0.5f};
        const float d[3] = {0, 0, -1};
        float c[3];
        EXPECT_EQ(HitItem(it, q, d, c), 2);
        // No room left: a further face is not written.
        Physics::FaceCollect(corners, rgba, 0, phys);
        EXPECT_EQ(phys->count, 1);
        DeletePhysics(phys);
    }
}

TEST(Gathering, WorldItemsComeBeforeTerrainItems)
{
    // A step over a floor mesh on a terrain: the mesh's two items first.
    TempDir dir;
    World* w = FloorWorld(dir, 0);
    Terrain* t = MakeTerrain(-1, -1, 0, 0, [](int, int) { return 10; });
    const float at[3] = {1, 1, 0};
    Physics* phys = CreatePhysics(t, w, at, 0, 0, kStart);
    PhysicsIO io = {};
    io.water = 55;
    Animate(phys, kStart + kStep, &io);
    ASSERT_EQ(phys->count, 2 + 4 * 32);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(phys->items[i].d, 0) << i;  // the mesh at z 0
    for (int i = 2; i < phys->count; i++)
        EXPECT_EQ(phys->items[i].d, -10 * kZ) << i;
    EXPECT_EQ(phys->xy_scale, 0.75f);
    EXPECT_EQ(phys->z_scale, kZ);
    DeletePhysics(phys);
    DeleteTerrain(t);
    DeleteWorld(w);
}

}  // namespace
