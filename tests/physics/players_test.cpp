// Many players in one world: each Physics record advances by its own clock,
// and players do not collide with one another.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "physics/physics.h"
#include "scene.h"
#include "terrain/terrain.h"

namespace {

// One player's schedule: where it starts, when, how long its frames are and
// which way it walks.
struct Walker
{
    float at[2];
    uint64_t start;
    uint64_t frame;  // microseconds between its Animate calls
    float y_force;
};

struct Track
{
    std::vector<float> x, y, z;
};

// Frame i of w's walk (i from 1) at its own time.
void WalkFrame(Physics* p, PhysicsIO* io, const Walker& w, int i, Track* t)
{
    io->y_force = w.y_force;
    io->water = 55;
    Animate(p, w.start + (uint64_t)i * w.frame, io);
    t->x.push_back(io->pos[0]);
    t->y.push_back(io->pos[1]);
    t->z.push_back(io->pos[2]);
}

bool SameTrack(const Track& a, const Track& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

class Players : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terrain = MakeTerrain(-4, -4, 3, 3, [](int x, int y) { return 300 + x + 2 * y; });
    }
    void TearDown() override { DeleteTerrain(terrain); }

    Physics* Create(const Walker& w) const
    {
        const float at[3] = {w.at[0], w.at[1], 0};
        return CreatePhysics(terrain, nullptr, at, 0, 0, w.start);
    }

    Track Alone(const Walker& w, int frames) const
    {
        Physics* p = Create(w);
        PhysicsIO io = {};
        Track t;
        for (int i = 1; i <= frames; i++)
            WalkFrame(p, &io, w, i, &t);
        DeletePhysics(p);
        return t;
    }

    Terrain* terrain = nullptr;
};

TEST_F(Players, EachAdvancesByItsOwnClockAndTheyPassThroughEachOther)
{
    // A walks forward at about 60 frames a second; B starts later from where
    // A's walk ends, walks back along it at 25 frames a second. Together,
    // interleaved, each takes exactly the path it takes alone, though the
    // two meet on the way.
    constexpr int kFramesA = 300, kFramesB = 120;
    const Walker a = {{0, 0}, kStart, 16667, 1};
    const Track alone_a = Alone(a, kFramesA);
    const Walker b = {{alone_a.x.back(), alone_a.y.back()}, kStart + 7000, 40000, -1};
    const Track alone_b = Alone(b, kFramesB);

    Physics* pa = Create(a);
    Physics* pb = Create(b);
    PhysicsIO io_a = {}, io_b = {};
    Track ta, tb;
    float closest = INFINITY;
    for (int i = 1, j = 1; i <= kFramesA || j <= kFramesB;)
    {
        // Whichever is due first.
        const uint64_t due_a = a.start + (uint64_t)i * a.frame, due_b = b.start + (uint64_t)j * b.frame;
        if (i <= kFramesA && (j > kFramesB || due_a <= due_b))
            WalkFrame(pa, &io_a, a, i++, &ta);
        else
            WalkFrame(pb, &io_b, b, j++, &tb);
        if (!ta.x.empty() && !tb.x.empty())
            closest = std::fmin(closest, std::hypot(ta.x.back() - tb.x.back(), ta.y.back() - tb.y.back()));
    }
    // Each clock counts whole steps from its own start.
    EXPECT_EQ(pa->time, a.start + (kFramesA * a.frame) / kStep * kStep);
    EXPECT_EQ(pb->time, b.start + (kFramesB * b.frame) / kStep * kStep);
    EXPECT_TRUE(SameTrack(ta, alone_a));
    EXPECT_TRUE(SameTrack(tb, alone_b));
    EXPECT_GT(std::hypot(alone_a.x.back() - alone_a.x.front(), alone_a.y.back() - alone_a.y.front()), 3.0f);
    EXPECT_LT(closest, 0.5f) << "the players met";
    DeletePhysics(pa);
    DeletePhysics(pb);
}

}  // namespace
