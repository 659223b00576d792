// The terminal loop's work for one frame of a standing player: a physics
// step, rendering and printing into a drained pipe. Its rate is what the
// game reports as FPS at that pose and size.
#include "game/game.h"
#include "bench/suite.h"

namespace {

void BM_Loop(benchmark::State& state, Pose pose, Size size)
{
    uint64_t clock;
    PhysicsIO io;
    Physics* phys = LandPlayer(pose, &clock, &io);
    TerminalLoop loop;
    StartTerminalLoop(&loop, &DemoContent(), phys, clock);
    {
        StdoutToPipe out;
        for (auto _ : state)
        {
            clock += 15000;  // one physics step a frame
            RunTerminalFrame(&loop, clock, nullptr, 0, size.width, size.height);
        }
        out.Finish();
    }
    StopTerminalLoop(&loop);
    DeletePhysics(phys);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterLoopBenchmarks()
{
    RegisterPerPose("Loop", BM_Loop, {kFull}, true);
}
