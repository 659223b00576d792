// Fixed 15000 us steps, the values Animate reports, and the trail.
#include <cstring>

#include <gtest/gtest.h>

#include "physics/physics.h"
#include "scene.h"
#include "terrain/terrain.h"

namespace {

// Builds a flat terrain 1000 high with one player on it, then calls Animate at chosen times and
// checks what it reports. Animate measures from phys->time, the moment of the last whole step, not
// from the previous call. Steps therefore advance that time by multiples of kStep, and what is
// left over counts toward the next one. Each test gets a fresh player and terrain from the
// fixture.
const float kFrom[3] = {4, 4, 0};

class Timing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terrain = MakeTerrain(-1, -1, 1, 1, [](int, int) { return 1000; });
        // The height 0 in kFrom is not used over terrain: the player starts at 1200, 200 above the
        // ground.
        phys = CreatePhysics(terrain, nullptr, kFrom, 30, 45, kStart);
        ASSERT_NE(phys, nullptr);
    }
    void TearDown() override
    {
        DeletePhysics(phys);
        DeleteTerrain(terrain);
    }

    // Null from the start, so TearDown has defined pointers even when SetUp stops early.
    Terrain* terrain = nullptr;
    Physics* phys = nullptr;
};

TEST_F(Timing, CreateStartsAboveTheGround)
{
    EXPECT_FLOAT_EQ(phys->pos[0], 4);
    EXPECT_FLOAT_EQ(phys->pos[1], 4);
    EXPECT_FLOAT_EQ(phys->pos[2], 1200);
    EXPECT_EQ(phys->time, kStart);
    EXPECT_EQ(phys->anim, -1);
    EXPECT_EQ(phys->player_dir, 30);
    EXPECT_EQ(phys->yaw, 45);
    EXPECT_EQ(phys->count, 0);
    EXPECT_EQ(phys->capacity, 0);
}

TEST_F(Timing, StartOutsideTheTerrainKeepsTheGivenHeight)
{
    const float far[3] = {500, -300, 77};
    Physics* p = CreatePhysics(terrain, nullptr, far, 0, 45, kStart);
    EXPECT_EQ(p->pos[2], 77);
    DeletePhysics(p);
    // Having no terrain at all behaves like standing outside it: 77 is kept.
    Physics* q = CreatePhysics(nullptr, nullptr, far, 0, 45, kStart);
    EXPECT_EQ(q->pos[2], 77);
    DeletePhysics(q);
}

TEST_F(Timing, NoStepBeforeAWholePeriod)
{
    PhysicsIO io = {};
    io.water = 55;
    // Every entry gets its own number, so a shift by even one place would show.
    for (int i = 0; i < 64; i++)
        io.trail[i][0] = io.trail[i][1] = io.trail[i][2] = (float)i;
    PhysicsIO before = io;

    Animate(phys, kStart + 14999, &io);
    // dt is the time since the last step, reported even when no step is taken.
    EXPECT_EQ(io.dt, 14999);
    EXPECT_EQ(phys->time, kStart);
    EXPECT_EQ(io.pos[0], 4);
    EXPECT_EQ(io.pos[1], 4);
    EXPECT_EQ(io.pos[2], 1200);
    EXPECT_EQ(io.yaw, 45);
    EXPECT_EQ(io.player_dir, 30);
    EXPECT_EQ(io.anim, -1);
    EXPECT_EQ(memcmp(io.trail, before.trail, sizeof(io.trail)), 0);

    // A time before the last step takes no step either.
    Animate(phys, kStart - 1, &io);
    EXPECT_EQ(io.dt, -1);
    EXPECT_EQ(phys->time, kStart);
    EXPECT_EQ(io.pos[2], 1200);
}

TEST_F(Timing, ThreePeriodsTakeThreeStepsNewestFirst)
{
    // The same player stepped one period at a time gives the reference.
    Physics* ref = CreatePhysics(terrain, nullptr, kFrom, 30, 45, kStart);
    float expect[3][3];
    for (int s = 0; s < 3; s++)
    {
        PhysicsIO r = {};
        r.water = 55;
        r.y_force = 1;
        // Landing exactly on each period boundary gives one step per call; expect[s] is the
        // position after step s + 1.
        Animate(ref, kStart + kStep * (s + 1), &r);
        memcpy(expect[s], r.pos, sizeof(r.pos));
    }

    PhysicsIO io = {};
    io.water = 55;
    io.y_force = 1;
    for (int i = 0; i < 64; i++)
        io.trail[i][0] = io.trail[i][1] = io.trail[i][2] = (float)i;
    // 45007 us hold three whole steps and leave 7 us over.
    Animate(phys, kStart + 3 * kStep + 7, &io);

    EXPECT_EQ(io.dt, 3 * 15000 + 7);
    EXPECT_EQ(phys->time, kStart + 3 * kStep);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_EQ(io.pos[k], expect[2][k]);
        // Entry 0 is the last step, the same position as io.pos; entry 2 is the first of the
        // three.
        EXPECT_EQ(io.trail[0][k], expect[2][k]);
        EXPECT_EQ(io.trail[1][k], expect[1][k]);
        EXPECT_EQ(io.trail[2][k], expect[0][k]);
    }
    // The caller's entries moved down by three; the last three fell off.
    for (int i = 3; i < 64; i++)
        EXPECT_EQ(io.trail[i][0], (float)(i - 3)) << i;
    // The three positions differ: the player fell and walked.
    EXPECT_LT(expect[1][2], expect[0][2]);
    EXPECT_LT(expect[2][2], expect[1][2]);
    // The first step replaces the initial -1 with a real animation index.
    EXPECT_GE(io.anim, 0);
    DeletePhysics(ref);

    // The remainder is kept: 14993 us more make the next step.
    Animate(phys, kStart + 4 * kStep - 1, &io);
    EXPECT_EQ(phys->time, kStart + 3 * kStep);
    Animate(phys, kStart + 4 * kStep, &io);
    EXPECT_EQ(phys->time, kStart + 4 * kStep);
    // Still counted from the third step, although the call before came 1 us earlier.
    EXPECT_EQ(io.dt, 15000);
}

TEST_F(Timing, NullArgumentsDoNothing)
{
    PhysicsIO io = {};
    Animate(nullptr, kStart + kStep, &io);
    Animate(phys, kStart + kStep, nullptr);
    // A whole period had passed, yet without an output struct no step is taken.
    EXPECT_EQ(phys->time, kStart);
    DeletePhysics(nullptr);
}

}  // namespace
