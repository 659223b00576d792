// One physics step (Animate advancing 15000 us) of a walking player: across
// the open meadow, and sliding along a house wall. Each runs a fixed stretch
// of steps from a landed start over and over, the record put back to the
// start (keeping its grown buffer) after every stretch, so every pass takes
// the same path.
#include <string>

#include "bench/suite.h"

namespace {

struct Walk
{
    const char* name;
    Pose pose;
    int steps;  // length of the stretch
    float y_force;
};

const Walk kWalks[] = {
    // 6 world units west over grass, past nothing.
    {"open", {"open", 30.0f, -60.0f, 90.0f}, 100, 1.0f},
    // North into the cottage south of the village: the player slides east
    // along its wall the whole stretch.
    {"models", {"house", 23.0f, 4.0f, 0.0f}, 40, 1.0f},
    // Standing on the start.
    {"standing", {"start", 0.0f, 15.0f, 45.0f}, 100, 0.0f},
};

void BM_Physics(benchmark::State& state, Walk walk)
{
    uint64_t start_clock;
    PhysicsIO io;
    Physics* phys = LandPlayer(walk.pose, &start_clock, &io);
    const Physics start = *phys;
    uint64_t clock = start_clock, triangles = 0;
    int step = 0;
    for (auto _ : state)
    {
        if (step == walk.steps)
        {
            Physics::Item* items = phys->items;
            int capacity = phys->capacity;
            *phys = start;
            phys->items = items;
            phys->capacity = capacity;
            clock = start_clock;
            step = 0;
        }
        clock += 15000;
        io = PhysicsIO{};
        io.y_force = walk.y_force;
        Animate(phys, DemoContent(), clock, &io);
        triangles += (uint64_t)phys->count;
        step++;
    }
    double n = (double)state.iterations();
    state.counters["steps_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["triangles"] = benchmark::Counter((double)triangles / n);
    DeletePhysics(phys);
}

}  // namespace

void RegisterPhysicsBenchmarks()
{
    for (const Walk& walk : kWalks)
        benchmark::RegisterBenchmark((std::string("Physics/") + walk.name).c_str(), BM_Physics, walk)
            ->Unit(benchmark::kMicrosecond);
}
