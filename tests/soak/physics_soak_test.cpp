// Long runs of the physics over the demo world: an hour of random walking,
// turning and jumping, with spells of heading for the water, the models and
// the steepest slopes, drawn now and then; and walks off the terrain's edge
// and back. Every
// output stays a number and the feet never sink into the ground under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "demo_content.h"
#include "physics/physics.h"
#include "render/render.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

constexpr float WATER = 55.0f;
constexpr uint64_t HOUR_US = 3600ull * 1000000;
// How far the feet may be found below the surface under them: the sweep
// stops a hundredth of the sphere's radius short of a contact, which keeps
// the feet a little above the ground; this allows for rounding only.
constexpr double SINK_TOLERANCE = 0.05;  // height units (1/320 world unit)

// Surface height under (x, y), or NAN where there is no patch.
double GroundAt(Terrain* t, double x, double y)
{
    const int px = (int)std::floor(x / 8), py = (int)std::floor(y / 8);
    Patch* p = GetTerrainPatch(t, px, py);
    if (!p)
        return NAN;
    const double h = HitTerrain(p, (x - 8.0 * px) / 8, (y - 8.0 * py) / 8);
    return h < 0 ? NAN : h;
}

// True when some point within r units (along the axes) has no terrain.
bool NearEdge(Terrain* t, double x, double y, double r)
{
    return std::isnan(GroundAt(t, x + r, y)) || std::isnan(GroundAt(t, x - r, y)) ||
           std::isnan(GroundAt(t, x, y + r)) || std::isnan(GroundAt(t, x, y - r));
}

struct Target
{
    double x, y;
};

struct Places
{
    std::vector<Target> water;                   // centres of patches wholly under water
    std::vector<Target> cliffs;                  // patches of the largest height range
    std::vector<Target> models;                  // instance origins
    std::vector<std::pair<int, Target>> ranges;  // every patch's height range
    int steep = 0;                               // the least range among the cliffs
};

void NotePatch(Patch* p, int x, int y, int, void* cookie)
{
    Places* places = static_cast<Places*>(cookie);
    uint16_t lo, hi;
    GetTerrainLimits(p, &lo, &hi);
    if (hi + 40 < WATER)
        places->water.push_back({x + 4.0, y + 4.0});
    places->ranges.push_back({hi - lo, {x + 4.0, y + 4.0}});
}

void NoteInst(Mesh*, double* tm, void* cookie)
{
    static_cast<Places*>(cookie)->models.push_back({tm[12], tm[13]});
}

void NearInst(Mesh*, double*, void* cookie)
{
    *static_cast<bool*>(cookie) = true;
}

// Camera-frame forces that walk towards world direction (dx, dy).
void Towards(double dx, double dy, float yaw, float speed, PhysicsIO* io)
{
    const double len = std::hypot(dx, dy);
    if (len < 1e-9)
        return;
    dx /= len;
    dy /= len;
    const double phi = yaw * M_PI / 180;
    io->x_force = (float)((dx * std::cos(phi) + dy * std::sin(phi)) * speed);
    io->y_force = (float)((-dx * std::sin(phi) + dy * std::cos(phi)) * speed);
}

bool Finite(const float* v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

using PhysicsPtr = std::unique_ptr<Physics, void (*)(Physics*)>;

PhysicsPtr Start(float x, float y, uint64_t time)
{
    const float pos[3] = {x, y, 0};
    return PhysicsPtr(CreatePhysics(terrain, world, pos, 0.0f, 45.0f, time), DeletePhysics);
}

// Fresh inputs for one frame, as the terminal loop makes them.
PhysicsIO Frame()
{
    PhysicsIO io;
    std::memset(&io, 0, sizeof io);
    io.water = WATER;
    return io;
}

// The outputs of one Animate call are numbers, and the feet are not under
// the ground beneath them. Records the deepest the feet were found.
void CheckOutputs(const Physics* phys, const PhysicsIO& io, uint64_t now, double* worst_sink)
{
    ASSERT_TRUE(Finite(io.pos, 3)) << "at " << now;
    ASSERT_TRUE(std::isfinite(io.yaw) && std::isfinite(io.player_dir)) << "at " << now;
    ASSERT_TRUE(Finite(&io.trail[0][0], 64 * 3)) << "at " << now;
    ASSERT_TRUE(Finite(phys->vel, 3)) << "at " << now;
    ASSERT_GE(io.anim, -1);
    ASSERT_GE(io.dt, 0);
    const double ground = GroundAt(terrain, io.pos[0], io.pos[1]);
    if (std::isnan(ground))
        return;
    const double sink = ground - io.pos[2];
    *worst_sink = std::max(*worst_sink, sink);
    ASSERT_LE(sink, SINK_TOLERANCE) << "feet at " << io.pos[0] << ", " << io.pos[1] << ", " << io.pos[2]
                                    << " over ground " << ground << " at " << now << " us";
}

class PhysicsSoak : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string& dir = DemoContent();
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(LoadGameData((dir + "/vrn/game.vrn").c_str(), (dir + "/").c_str()));
        RebuildWorld(world, true);
        player_sprite = LoadPlayer((dir + "/sprites/player.xp").c_str());
        ASSERT_NE(player_sprite, nullptr);
    }
    void TearDown() override { FreeGameContent(); }
};

TEST_F(PhysicsSoak, AnHourOfRandomPlayKeepsThePlayerFiniteAndAboveTheGround)
{
    Places places;
    QueryTerrain(terrain, 0, nullptr, 0, NotePatch, &places);
    QueryWorld(world, 0, nullptr, NoteInst, &places);
    std::sort(places.ranges.begin(), places.ranges.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < places.ranges.size() && places.cliffs.size() < 12; i++)
        if (!NearEdge(terrain, places.ranges[i].second.x, places.ranges[i].second.y, 24))
        {
            places.cliffs.push_back(places.ranges[i].second);
            places.steep = places.ranges[i].first;
        }
    ASSERT_FALSE(places.water.empty());
    ASSERT_FALSE(places.cliffs.empty());
    ASSERT_FALSE(places.models.empty());

    std::mt19937 rng(20261221);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](const std::vector<Target>& v) {
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
    };

    const uint64_t start = 5000000;
    PhysicsPtr owner = Start(0, 15, start);
    Physics* phys = owner.get();
    ASSERT_NE(phys, nullptr);

    // A spell lasts a few simulated seconds: random keys, or heading for one
    // of the places. The edge of the terrain is another test's business: a
    // random spell that comes near it gives way to a walk home.
    enum Mode
    {
        RANDOM,
        TO_WATER,
        TO_CLIFF,
        TO_MODEL,
        HOME
    } mode = RANDOM;
    Target target = {0, 15};
    uint64_t spell_end = start;
    float fx = 0, fy = 0, torque = 0;
    double worst_sink = -1e9;
    bool wet = false, at_model = false, on_cliff = false;
    const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    AnsiCell cells[40 * 12];
    uint64_t frames = 0;

    for (uint64_t now = start; now < start + HOUR_US;)
    {
        const bool edge = NearEdge(terrain, phys->pos[0], phys->pos[1], 20);
        if (now >= spell_end || (edge && mode == RANDOM))
        {
            spell_end = now + (uint64_t)uniform(2e6, 12e6);
            const double r = uniform(0, 1);
            mode = edge ? HOME : r < 0.3 ? RANDOM : r < 0.5 ? TO_WATER : r < 0.7 ? TO_CLIFF : r < 0.9 ? TO_MODEL : HOME;
            target = mode == TO_WATER   ? pick(places.water)
                     : mode == TO_CLIFF ? pick(places.cliffs)
                     : mode == TO_MODEL ? pick(places.models)
                                        : Target{uniform(-20, 20), uniform(-5, 35)};
            fx = (float)uniform(-1.2, 1.2);
            fy = (float)uniform(-1.2, 1.2);
            torque = uniform(0, 1) < 0.4 ? (float)uniform(-15, 15) : 0.0f;
        }

        PhysicsIO io = Frame();
        if (mode == RANDOM)
        {
            io.x_force = fx;
            io.y_force = fy;
            io.torque = torque;
        }
        else
        {
            // Half speed now and then, and some wandering off the line.
            const float speed = uniform(0, 1) < 0.2 ? 0.5f : 1.0f;
            Towards(target.x - phys->pos[0] + uniform(-3, 3), target.y - phys->pos[1] + uniform(-3, 3), phys->yaw,
                    speed, &io);
            io.torque = uniform(0, 1) < 0.05 ? (float)uniform(-12, 12) : 0.0f;
        }
        io.jump = uniform(0, 1) < 0.03;
        // Now and then a front end passes something wild: a mouse far off
        // the picture, or values that are no numbers at all.
        if (uniform(0, 1) < 0.01)
        {
            static const float wild[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e-30f, 2000.0f};
            auto any = [&] { return wild[std::uniform_int_distribution<size_t>(0, 6)(rng)]; };
            io.x_force = any();
            io.y_force = any();
            if (uniform(0, 1) < 0.3)
                io.torque = any();
            if (uniform(0, 1) < 0.1)
                io.water = any();
        }

        // Frames as a terminal loop sees them: from a few microseconds to
        // several steps long.
        now += uniform(0, 1) < 0.1 ? (uint64_t)uniform(1, 200) : (uint64_t)uniform(1000, 70000);
        Animate(phys, now, &io);
        ASSERT_NO_FATAL_FAILURE(CheckOutputs(phys, io, now, &worst_sink));
        // Now and then the picture of what the physics made, as the loop
        // draws it.
        if (++frames % 64 == 0)
            Render(terrain, world, WATER, 1.0f, io.yaw, io.pos, light, 40, 12, cells, io.player_dir, io.anim, io.dt,
                   io.trail);

        wet = wet || io.pos[2] < WATER - 20;
        if (Patch* p = GetTerrainPatch(terrain, (int)std::floor(io.pos[0] / 8), (int)std::floor(io.pos[1] / 8)))
        {
            uint16_t lo, hi;
            GetTerrainLimits(p, &lo, &hi);
            on_cliff = on_cliff || hi - lo >= places.steep;
        }
        if (!at_model)
        {
            const double r = 3;
            const double box[4][4] = {{1, 0, 0, r - io.pos[0]},
                                      {-1, 0, 0, r + io.pos[0]},
                                      {0, 1, 0, r - io.pos[1]},
                                      {0, -1, 0, r + io.pos[1]}};
            QueryWorld(world, 4, box, NearInst, &at_model);
        }
    }

    // The hour went where it was meant to go.
    EXPECT_TRUE(wet) << "never in the water";
    EXPECT_TRUE(at_model) << "never at a model";
    EXPECT_TRUE(on_cliff) << "never on a steep slope";
    std::printf("deepest the feet were under the surface: %.4f height units\n", worst_sink);
}

// Off the edge there is no ground: the player drops to the water level and
// floats there, lower than any terrain can be. Walking back must not bring
// the feet in under the terrain's surface.
TEST_F(PhysicsSoak, WalkingOffTheEdgeAndBackNeverEndsUnderTheTerrain)
{
    int lo_x = 0, hi_x = 0;
    for (int px = 0; GetTerrainPatch(terrain, px, 2); px++)
        hi_x = px;
    for (int px = 0; GetTerrainPatch(terrain, px, 2); px--)
        lo_x = px;
    // East and west, from 12 units inside the edge to 60 outside and back.
    const double edges[2][2] = {{8.0 * (hi_x + 1), 1}, {8.0 * lo_x, -1}};
    for (const auto& edge : edges)
    {
        SCOPED_TRACE(edge[1] > 0 ? "east edge" : "west edge");
        const double inside = edge[0] - 12 * edge[1], outside = edge[0] + 60 * edge[1];
        uint64_t now = 1000000;
        PhysicsPtr owner = Start((float)inside, 20, now);
        Physics* phys = owner.get();
        ASSERT_NE(phys, nullptr);
        double worst_sink = -1e9;
        const double goals[3] = {outside, outside, inside - 20 * edge[1]};
        for (double goal : goals)
            for (int frame = 0; frame < 400; frame++)
            {
                PhysicsIO io = Frame();
                Towards(goal - phys->pos[0], 20 - phys->pos[1], phys->yaw, 1.0f, &io);
                now += 30000;
                Animate(phys, now, &io);
                ASSERT_NO_FATAL_FAILURE(CheckOutputs(phys, io, now, &worst_sink));
            }
    }
}

}  // namespace
