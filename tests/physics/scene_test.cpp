// Whole steps in small scenes: landing, resting, jumping, walls, slopes and
// cliffs.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "physics/physics.h"
#include "scene.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

// Height units between the feet and the ground when standing: the sphere
// stops 0.01 short in the scaled space.
constexpr float kGap = 0.5f;

TEST(Landing, FallsOntoAFlatPatchAndRestsExactlyAtItsHeight)
{
    Terrain* t = MakeTerrain(-1, -1, 1, 1, [](int, int) { return 1000; });
    const float at[3] = {3, 4, 0};
    Physics* phys = CreatePhysics(t, nullptr, at, 0, 45, kStart);
    EXPECT_EQ(phys->pos[2], 1200);
    PhysicsIO io = {};
    RunSteps(phys, &io, 200, Input{});
    EXPECT_GE(io.pos[2], 1000);
    EXPECT_LE(io.pos[2], 1000 + kGap);
    EXPECT_EQ(io.pos[0], 3);
    EXPECT_EQ(io.pos[1], 4);
    EXPECT_EQ(io.anim, -1);

    // At rest nothing creeps, through many bob cycles.
    float rest[3];
    memcpy(rest, phys->pos, sizeof(rest));
    for (int i = 0; i < 3000; i++)
    {
        RunSteps(phys, &io, 1, Input{});
        ASSERT_EQ(memcmp(phys->pos, rest, sizeof(rest)), 0) << i;
        ASSERT_EQ(phys->vel[0], 0);
        ASSERT_EQ(phys->vel[1], 0);
        ASSERT_EQ(phys->vel[2], 0);
    }
    DeletePhysics(phys);
    DeleteTerrain(t);
}

TEST(Jump, TakenOnlyWithContactFromBelow)
{
    Terrain* t = MakeTerrain(-1, -1, 1, 1, [](int, int) { return 1000; });
    const float at[3] = {3, 4, 0};
    Physics* phys = CreatePhysics(t, nullptr, at, 0, 45, kStart);
    PhysicsIO io = {};
    io.water = 55;

    // Falling from 200 units up: no step of these calls touches the ground.
    io.jump = true;
    for (int i = 0; i < 5; i++)
    {
        Animate(phys, phys->time + 2 * kStep, &io);
        EXPECT_TRUE(io.jump) << i;
    }
    EXPECT_LT(phys->vel[2], 0);

    RunSteps(phys, &io, 200, Input{});  // land and rest
    const float ground = phys->pos[2];

    // A call of many steps takes the jump in its first step, once.
    io.jump = true;
    Animate(phys, phys->time + 4 * kStep, &io);
    EXPECT_FALSE(io.jump);
    EXPECT_GT(io.trail[0][2], io.trail[1][2]);
    EXPECT_GT(io.trail[1][2], io.trail[2][2]);
    EXPECT_GT(io.trail[2][2], ground);  // left the ground in the first step
    EXPECT_EQ(io.trail[3][2], ground);

    // In the air the next request waits.
    io.jump = true;
    Animate(phys, phys->time + kStep, &io);
    EXPECT_TRUE(io.jump);

    // And is taken after the landing.
    float top = phys->pos[2];
    for (int i = 0; i < 200 && io.jump; i++)
    {
        Animate(phys, phys->time + kStep, &io);
        top = std::max(top, phys->pos[2]);
    }
    EXPECT_FALSE(io.jump);
    EXPECT_GT(top, ground + 50);  // a jump of about 10 * 0.9 / 0.702 steps up
    DeletePhysics(phys);
    DeleteTerrain(t);
}

// A wall at x = 10 from y = -40 to 80, facing -x, standing on the floor.
Quad Wall()
{
    return Quad{{{10, -40, 900}, {10, -40, 1500}, {10, 80, 1500}, {10, 80, 900}}};
}

TEST(Wall, WalkingIntoSolidFacesSlidesAlong)
{
    TempDir dir;
    Terrain* t = MakeTerrain(-2, -2, 6, 9, [](int, int) { return 1000; });
    struct Case
    {
        int alpha;
        bool solid;
    } cases[] = {{0, true}, {128, true}, {129, false}, {255, false}};
    for (const Case& c : cases)
    {
        World* w = MakeWorld(dir.Path(), {Wall()}, c.alpha);
        ASSERT_NE(w, nullptr);
        PhysicsIO io = {};
        Physics* phys = Land(t, w, 0, 0, 0, &io);
        Input walk;  // at yaw 0, x input walks +x and y input +y
        walk.x = 0.8f;
        walk.y = 0.6f;
        float max_x = phys->pos[0];
        for (int i = 0; i < 100; i++)
        {
            RunSteps(phys, &io, 1, walk);
            max_x = std::max(max_x, phys->pos[0]);
        }
        if (c.solid)
        {
            EXPECT_LE(max_x, 10 - 4.0f / 3) << c.alpha;
            EXPECT_GT(phys->pos[0], 10 - 4.0f / 3 - 0.1f) << c.alpha;  // pressed to it
            EXPECT_GT(phys->pos[1], 20) << c.alpha;                    // and slid along it
        }
        else
            EXPECT_GT(phys->pos[0], 20) << c.alpha;
        EXPECT_GE(phys->pos[2], 1000) << c.alpha;
        EXPECT_LE(phys->pos[2], 1000 + 2) << c.alpha;
        DeletePhysics(phys);
        DeleteWorld(w);
    }
    DeleteTerrain(t);
}

TEST(Wall, BackFacesDoNotStopThePlayer)
{
    // The same wall seen from behind: it faces away from the player.
    TempDir dir;
    Terrain* t = MakeTerrain(-2, -2, 4, 2, [](int, int) { return 1000; });
    Quad back = Wall();
    std::swap(back.v[1], back.v[3]);
    World* w = MakeWorld(dir.Path(), {back}, 0);
    PhysicsIO io = {};
    Physics* phys = Land(t, w, 0, 0, 0, &io);
    Input walk;
    walk.x = 1;
    RunSteps(phys, &io, 60, walk);
    EXPECT_GT(phys->pos[0], 20);
    DeletePhysics(phys);
    DeleteWorld(w);
    DeleteTerrain(t);
}

TEST(Ground, GentleSlopeIsClimbedACliffStops)
{
    struct Case
    {
        const char* name;
        int (*height)(int x, int y);
        bool passes;
    } cases[] = {
        // 4 height units per world unit uphill from x = 8.
        {"gentle slope", [](int x, int) { return 1000 + 4 * std::max(0, x - 8); }, true},
        // 500 height units within the cell from x = 14 to 16.
        {"cliff", [](int x, int) { return x >= 16 ? 1500 : 1000; }, false},
    };
    for (const Case& c : cases)
    {
        Terrain* t = MakeTerrain(-2, -2, 6, 2, c.height);
        PhysicsIO io = {};
        Physics* phys = Land(t, nullptr, 0, 0, 0, &io);
        Input walk;
        walk.x = 1;
        RunSteps(phys, &io, 80, walk);
        if (c.passes)
        {
            EXPECT_GT(phys->pos[0], 30) << c.name;
            float ground = (float)c.height((int)phys->pos[0], 0);
            EXPECT_NEAR(phys->pos[2], ground, 8) << c.name;
        }
        else
        {
            EXPECT_LT(phys->pos[0], 16 - 1) << c.name;
            EXPECT_GT(phys->pos[0], 12) << c.name;
            EXPECT_LT(phys->pos[2], 1000 + 20) << c.name;
        }
        DeletePhysics(phys);
        DeleteTerrain(t);
    }
}

TEST(Ground, FarFromTheOriginStepsStaySound)
{
    // Near x = 16000 a float holds positions to about 1/1000 of a unit:
    // contacts must still lie on the sphere, so the player walks and jumps
    // over bumpy ground there as near the origin.
    const int base = 2000;
    Terrain* t =
        MakeTerrain(base, base, base + 3, base + 3, [](int x, int y) { return 1000 + 37 * ((x * 7 + y * 3) % 11); });
    const float lo = base * 8 + 6, hi = base * 8 + 26;
    PhysicsIO io = {};
    Physics* phys = Land(t, nullptr, lo + 7, lo + 7, 0, &io);
    Input walk;
    for (int i = 0; i < 400; i++)
    {
        float a = i * 2.4f;
        walk.x = cosf(a);
        walk.y = sinf(a);
        if (phys->pos[0] < lo || phys->pos[0] > hi)
            walk.x = phys->pos[0] < lo ? 1 : -1;
        if (phys->pos[1] < lo || phys->pos[1] > hi)
            walk.y = phys->pos[1] < lo ? 1 : -1;
        walk.jump = i % 7 == 0;
        RunSteps(phys, &io, 3, walk);
        ASSERT_GT(phys->pos[2], 990) << i;  // never through the ground
    }
    RunSteps(phys, &io, 100, Input{});
    float rest[3];
    memcpy(rest, phys->pos, sizeof(rest));
    RunSteps(phys, &io, 100, Input{});
    EXPECT_EQ(memcmp(phys->pos, rest, sizeof(rest)), 0);
    DeletePhysics(phys);
    DeleteTerrain(t);
}

}  // namespace

TEST(Edge, TheOpenEdgeHoldsThePlayerBackWithoutLettingItSink)
{
    // Walking into the terrain's open edge, on dry land and on a sea floor
    // deep under the water, where the player is pressed to the ground: the
    // edge holds it on the terrain, and never under the surface.
    for (int floor : {1000, 10, 5, 2})
    {
        Terrain* t = MakeTerrain(-1, -1, 1, 1, [floor](int x, int y) { return floor + (x + y) % 3; });
        PhysicsIO io = {};
        Physics* phys = Land(t, nullptr, 0, 0, 0, &io);
        Input walk;
        walk.x = 1;
        for (int i = 0; i < 300; i++)
        {
            RunSteps(phys, &io, 1, walk);
            const int px = (int)std::floor(phys->pos[0] / 8), py = (int)std::floor(phys->pos[1] / 8);
            Patch* p = GetTerrainPatch(t, px, py);
            ASSERT_TRUE(p) << "floor " << floor << ", step " << i;
            double ground = HitTerrain(p, (phys->pos[0] - 8.0 * px) / 8, (phys->pos[1] - 8.0 * py) / 8);
            ASSERT_GE(phys->pos[2], ground - 0.05) << "floor " << floor << ", step " << i << " at x " << phys->pos[0];
        }
        EXPECT_GT(phys->pos[0], 12) << floor;
        EXPECT_LT(phys->pos[0], 16) << floor;
        DeletePhysics(phys);
        DeleteTerrain(t);
    }
}
