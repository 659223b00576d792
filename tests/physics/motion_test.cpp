// Turning momentum, input release, gravity and buoyancy, on real terrain.
#include <cmath>

#include <gtest/gtest.h>

#include "physics/physics.h"
#include "scene.h"
#include "terrain/terrain.h"

namespace {

// Fraction of the body below the float line at step time t (standing).
float Float(uint64_t t, float amplitude)
{
    // Bits 10 to 20 of the time make one turn of the sine in 2048 * 1024 microseconds, about 2.1
    // s, so the result swings around 0.78 by the amplitude.
    float theta = (float)((t >> 10) & 0x7FF) * 2 * (float)M_PI / 2048;
    return sinf(theta) * amplitude + 0.78f;
}

TEST(Turning, HeldTorqueSettlesAtTheFixedPointAndDecaysWhenReleased)
{
    // With no terrain or world there is nothing to touch, so only the turning rules act on yaw.
    const float at[3] = {0, 0, 5000};
    Physics* phys = CreatePhysics(nullptr, nullptr, at, 0, 45, kStart);
    PhysicsIO io = {};
    Input in;
    in.torque = 1;
    RunSteps(phys, &io, 200, in);

    // Here a is the speed a step turns with, and damping follows the turn. It settles at 0.9 /
    // 0.17275, about 5.21, so the stored turn_speed is about 4.31 and yaw moves about 2.34 degrees
    // per step.
    const float fixed = 0.9f / (1 - 0.90953255f * 0.90953255f);  // a = 0.9 + 0.82724945 a
    EXPECT_NEAR(phys->turn_speed, fixed * 0.82724945f, 1e-4);
    float yaw = phys->yaw;
    RunSteps(phys, &io, 1, in);
    EXPECT_NEAR(phys->yaw - yaw, 0.45f * fixed, 1e-3);
    EXPECT_EQ(io.yaw, phys->yaw);

    // Released: each step turns by 0.45 a while a shrinks by 0.82724945,
    // until |a| < 1 stops it at once.
    in.torque = 0;
    // From about 4.31 the speed is still 1.14 after seven steps, so an eighth step turns and
    // leaves 0.945. The ninth finds it below 1 and clears it without turning.
    float a = phys->turn_speed;
    int turning = 0;
    while (true)
    {
        yaw = phys->yaw;
        RunSteps(phys, &io, 1, in);
        if (std::fabs(a) < 1)
        {
            EXPECT_EQ(phys->turn_speed, 0);
            EXPECT_EQ(phys->yaw, yaw);
            break;
        }
        EXPECT_NEAR(phys->yaw - yaw, 0.45f * a, 1e-3);
        EXPECT_NEAR(phys->turn_speed, a * 0.82724945f, 1e-4);
        a = phys->turn_speed;
        // Ends the test if the speed never falls below 1, as the loop has no other limit.
        ASSERT_LT(++turning, 100);
    }
    EXPECT_GT(turning, 5);
    yaw = phys->yaw;
    RunSteps(phys, &io, 10, in);
    EXPECT_EQ(phys->yaw, yaw);
    DeletePhysics(phys);
}

// A torque of 12 adds 0.9 * 12 = 10.8 in the first step, which is cut to 10. The step then turns
// by 0.45 * 10 = 4.5 and keeps 10 * 0.82724945 = 8.272494, the same values in every later step.
TEST(Turning, LargeTorqueTurnsAtTheCap)
{
    struct Case
    {
        float torque;
        float step;
        float speed;
    } cases[] = {
        {12, 4.5f, 8.272494f},
        {-12, -4.5f, -8.272494f},
    };
    for (const Case& c : cases)
    {
        const float at[3] = {0, 0, 5000};
        Physics* phys = CreatePhysics(nullptr, nullptr, at, 0, 45, kStart);
        PhysicsIO io = {};
        Input in;
        in.torque = c.torque;
        for (int i = 0; i < 5; i++)
        {
            float yaw = phys->yaw;
            RunSteps(phys, &io, 1, in);
            EXPECT_EQ(phys->yaw, yaw + c.step) << c.torque;
            EXPECT_EQ(phys->turn_speed, c.speed) << c.torque;
        }
        DeletePhysics(phys);
    }
}

TEST(Vertical, GravityFarAboveWaterAndBuoyancyDeepUnder)
{
    struct Case
    {
        const char* name;
        float z;
        float water;
    } cases[] = {
        {"far above", 3000, 55},
        {"deep under", 0, 3000},
    };
    for (const Case& c : cases)
    {
        const float at[3] = {3, 5, c.z};
        Physics* phys = CreatePhysics(nullptr, nullptr, at, 0, 45, kStart);
        PhysicsIO io = {};
        Input in;
        in.water = c.water;
        float sum = 0;
        const int steps = 20;
        for (int i = 0; i < steps; i++)
        {
            float before = phys->vel[2];
            RunSteps(phys, &io, 1, in);
            // Read after the step, because the step uses the bob at its new time. In the air the
            // speed loses 0.9 * h; deep under water it gains 0.9 * (1 - h) and is then damped by
            // 0.9 to the power 0.9.
            float h = Float(phys->time, 0.05f);
            float expect = c.water < c.z ? before - 0.9f * h : (before + 0.9f * (1 - h)) * powf(0.9f, 0.9f);
            EXPECT_NEAR(phys->vel[2], expect, 2e-3) << c.name << " step " << i;
            // Sums the pushes without the damping, so that their mean can be compared. The bob
            // shifts each one by at most 0.9 * 0.05 = 0.045, which keeps the mean within 0.05 even
            // though 20 steps cover only 0.3 s of the cycle.
            sum += c.water < c.z ? -0.9f * h : 0.9f * (1 - h);
            EXPECT_EQ(phys->vel[0], 0) << c.name;
            EXPECT_EQ(phys->vel[1], 0) << c.name;
        }
        // -0.702 and +0.198 per step on average.
        EXPECT_NEAR(sum / steps, c.water < c.z ? -0.702f : 0.198f, 0.05f) << c.name;
        DeletePhysics(phys);
    }
}

TEST(Vertical, FloatsWhereTheWaterReachesTheFloatLine)
{
    // Deep water over low ground: the player rises to the surface and bobs
    // with its feet about 0.78 of its height below the water level.
    Terrain* t = MakeTerrain(-1, -1, 1, 1, [](int, int) { return 100; });
    const float at[3] = {4, 4, 0};
    Physics* phys = CreatePhysics(t, nullptr, at, 0, 45, kStart);
    // Replaces the start height from CreatePhysics: 50 above the ground and far below the surface,
    // so the player has to rise.
    phys->pos[2] = 150;
    PhysicsIO io = {};
    Input in;
    in.water = 2000;
    RunSteps(phys, &io, 2000, in);
    // 0.78 * 86.217636 is about 67.25, which puts the feet near 1932.75; the tolerance of 12
    // leaves room for bobbing.
    float line = in.water - 0.78f * 86.217636f;
    EXPECT_NEAR(phys->pos[2], line, 12);
    DeletePhysics(phys);
    DeleteTerrain(t);
}

TEST(Walking, ReleaseStopsAtOnceAndStandsTheStepAfter)
{
    Terrain* t = MakeTerrain(-2, -2, 2, 2, [](int, int) { return 1000; });
    PhysicsIO io = {};
    Physics* phys = Land(t, nullptr, 0, 0, 0, &io);
    Input walk;
    walk.y = 1;
    RunSteps(phys, &io, 10, walk);
    EXPECT_GT(phys->pos[1], 2);
    EXPECT_GT(io.anim, 0);
    // Facing: forward at yaw 0 is 180/pi * atan2(1, 0) + 90 = 180 degrees.
    EXPECT_NEAR(io.player_dir, 180, 1e-4);

    const float x = phys->pos[0], y = phys->pos[1];
    // The first step without input stops the movement but keeps the walking frame; only the second
    // switches to standing, -1.
    const int anim = io.anim;
    RunSteps(phys, &io, 1, Input{});
    EXPECT_EQ(phys->pos[0], x);
    EXPECT_EQ(phys->pos[1], y);
    EXPECT_EQ(io.anim, anim);
    RunSteps(phys, &io, 1, Input{});
    EXPECT_EQ(io.anim, -1);
    EXPECT_EQ(phys->pos[1], y);
    DeletePhysics(phys);
    DeleteTerrain(t);
}

TEST(Walking, InputTurnsWithTheCameraAndIsCappedAtFullSpeed)
{
    // At yaw 90 forward input walks towards -x; twice full input is still
    // full speed.
    Terrain* t = MakeTerrain(-8, -2, 2, 2, [](int, int) { return 1000; });
    struct Case
    {
        float force;
    } cases[] = {{1}, {2}};
    float reached[2];  // steady distance per step
    for (int i = 0; i < 2; i++)
    {
        PhysicsIO io = {};
        Physics* phys = Land(t, nullptr, 8, 0, 90, &io);
        Input walk;
        walk.y = cases[i].force;
        // The cap is about 0.553 per step, so 40 steps cover at most 22.1 units. From x = 8 that
        // ends no further than -14.1, well inside the terrain, which reaches x = -64.
        RunSteps(phys, &io, 40, walk);
        EXPECT_LT(phys->pos[0], -10);
        EXPECT_NEAR(phys->pos[1], 0, 1e-3);
        // No faster than the cap: sqrt(27) * 0.90953255 * 0.117 per step.
        float x = phys->pos[0];
        RunSteps(phys, &io, 1, walk);
        reached[i] = x - phys->pos[0];
        EXPECT_LE(reached[i], std::sqrt(27.0f) * 0.90953255f * 0.117f + 1e-4f);
        EXPECT_GT(reached[i], 0.5f);
        DeletePhysics(phys);
    }
    // Equal distances show that the doubled input was cut to the same speed, not merely kept under
    // the limit.
    EXPECT_NEAR(reached[0], reached[1], 1e-3);
    DeleteTerrain(t);
}

}  // namespace
