// The terminal loop's work for one frame of a standing player: a physics
// step, rendering and printing into a drained pipe. Its rate is what the
// game reports as FPS at that pose and size.
#include <vector>

#include "app/app.h"
#include "bench/suite.h"
#include "core/game.h"

namespace {

void BM_Loop(benchmark::State& state, Pose pose, Size size)
{
    uint64_t clock;
    PhysicsIO io;
    Physics* phys = LandPlayer(pose, &clock, &io);
    std::vector<AnsiCell> cells((size_t)size.width * size.height);
    char glyphs[256][4];
    BuildGlyphTable(glyphs);
    {
        StdoutToPipe out;
        for (auto _ : state)
        {
            clock += 15000;  // one physics step a frame
            io = PhysicsIO{};
            io.water = kWater;
            Animate(phys, clock, &io);
            Render(terrain, world, kWater, 1.0f, io.yaw, io.pos, kLight, size.width, size.height, cells.data(),
                   io.player_dir, io.anim, io.dt, io.trail);
            Print(cells.data(), size.width, size.height, glyphs);
        }
        out.Finish();
    }
    DeletePhysics(phys);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterLoopBenchmarks()
{
    RegisterPerPose("Loop", BM_Loop, {kFull}, true);
}
