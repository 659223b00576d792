// RenderViews/N: N views of the demo world from N places, each drawn at
// 160 x 90 with a renderer of its own on a thread pinned to core k (thread
// k of N, cores counted from BENCH_VIEWS_CPU, default 0). "fps" is the
// frame rate of all views together, "fps_per_view" their mean, "bytes" the
// memory one renderer holds.
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/suite.h"
#include "render/stages.h"

namespace {

// The five places and, beyond them, the same places turned.
Frame ViewFrame(int k)
{
    static const std::vector<Frame> landed = [] {
        std::vector<Frame> f;
        for (const Pose& pose : kPoses)
            f.push_back(LandedFrame(pose));
        return f;
    }();
    Frame f = landed[(size_t)k % landed.size()];
    f.yaw += 37.0f * (float)(k / (int)landed.size());
    return f;
}

void PinToCore(int k)
{
    const char* base = std::getenv("BENCH_VIEWS_CPU");
    const int ncpu = (int)std::thread::hardware_concurrency();
    const int cpu = ((base ? std::atoi(base) : 0) + k) % (ncpu > 0 ? ncpu : 1);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

void BM_RenderViews(benchmark::State& state)
{
    const int k = state.thread_index();
    PinToCore(k);
    const Frame frame = ViewFrame(k);
    const Size size = kFull;
    std::vector<AnsiCell> cells((size_t)size.width * size.height);
    Renderer* r = CreateRenderer();
    const Content& content = DemoContent();
    const float* light = content.light;
    const Camera camera = {
        {frame.pos[0], frame.pos[1], frame.pos[2]}, frame.yaw, 1.0f, {light[0], light[1], light[2], light[3]}};
    auto draw = [&](int dt) {
        RenderView(r, content, camera, ViewerPose{frame.player_dir, frame.anim, dt}, nullptr, 0, cells.data(),
                   size.width, size.height);
    };
    draw(0);  // sizes the buffers
    // Each view's own rate over its own loop: summed over the threads for
    // "fps", averaged for "fps_per_view".
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        draw(15000);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = seconds > 0 ? (double)state.iterations() / seconds : 0;
    state.counters["fps"] = benchmark::Counter(fps);
    state.counters["fps_per_view"] = benchmark::Counter(fps, benchmark::Counter::kAvgThreads);
    state.counters["bytes"] = benchmark::Counter((double)GetRendererBytes(r), benchmark::Counter::kAvgThreads);
    DestroyRenderer(r);
}

}  // namespace

void RegisterViewsBenchmarks()
{
    const int cores = (int)std::thread::hardware_concurrency();
    std::vector<int> counts = {1, 2, 4, 8};
    if (cores > 8)
        counts.push_back(cores);
    for (int n : counts)
        benchmark::RegisterBenchmark("RenderViews", BM_RenderViews)
            ->Threads(n)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
}
