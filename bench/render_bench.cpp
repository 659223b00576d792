// Render: one frame of the demo world at each pose and size; RenderAspect:
// the same at the terminal's vertical scale with the hidden player's
// silhouette; Map: the map of the whole island.
#include <vector>

#include "bench/demo.h"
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

// As the terminal game draws with the aspect option: a renderer of its own.
void BM_RenderAspect(benchmark::State& state, Pose pose, Size size)
{
    const Frame f = LandedFrame(pose);
    const Content& content = DemoContent();
    const float* l = content.light;
    const Camera camera = {{f.pos[0], f.pos[1], f.pos[2]}, f.yaw,           1.0f,
                           {l[0], l[1], l[2], l[3]},       TERMINAL_ASPECT, true};
    std::vector<AnsiCell> cells((size_t)size.width * size.height);
    Renderer* r = CreateRenderer();
    RenderView(r, content, camera, ViewerPose{f.player_dir, f.anim, 0}, nullptr, 0, cells.data(), size.width,
               size.height);
    for (auto _ : state)
    {
        RenderView(r, content, camera, ViewerPose{f.player_dir, f.anim, 15000}, nullptr, 0, cells.data(), size.width,
                   size.height);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    DestroyRenderer(r);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Map(benchmark::State& state, Size size)
{
    const Content& content = DemoContent();
    std::vector<AnsiCell> cells((size_t)size.width * size.height);
    for (auto _ : state)
    {
        const MapFrame frame = FitMap(content, size.width, size.height, 2);
        DrawMap(content, frame, MapMarks{{content.start_pos[0], content.start_pos[1]}, 45, nullptr, 0}, cells.data());
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterRenderBenchmarks()
{
    RegisterPerPose("Render", BM_Render, {kSmall, kFull});
    RegisterPerPose("RenderAspect", BM_RenderAspect, {kFull});
    for (const Size size : {kSmall, kFull})
        benchmark::RegisterBenchmark(("Map/" + std::to_string(size.width) + "x" + std::to_string(size.height)).c_str(),
                                     BM_Map, size)
            ->Unit(benchmark::kMicrosecond);
}
