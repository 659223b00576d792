// Render: one frame of the demo world at each pose and size.
#include <vector>

#include "bench/suite.h"

namespace {

void BM_Render(benchmark::State& state, Pose pose, Size size)
{
    const Frame frame = LandedFrame(pose);
    std::vector<AnsiCell> cells((size_t)size.width * size.height);
    RenderFrame(frame, size.width, size.height, cells.data(), 0);  // sizes the sample buffer
    for (auto _ : state)
    {
        // 15 ms of shimmer per frame, as in play at about 66 frames a second.
        RenderFrame(frame, size.width, size.height, cells.data(), 15000);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterRenderBenchmarks()
{
    RegisterPerPose("Render", BM_Render, {kSmall, kFull});
}
