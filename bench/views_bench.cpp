// RenderViews/MODE/threads:N: N threads, pinned to cores k (thread k of N,
// cores counted from BENCH_VIEWS_CPU, default 0), draw views of the demo
// world at 160 x 90, each view with a renderer of its own. Every thread
// count draws the same mix: each thread has the ten views of the five places
// and the same places turned, so that N threads against N times one measure
// scaling alone.
//   warm:   each thread draws one of its views ten times in a row, the next
//           one the next ten times: the mix with every view warm.
//   owned:  each thread draws its own ten views in turn.
//   scratch: as owned, the ten views of a thread working in one
//           RenderScratch, which stays in that core's cache.
//   queue:  the views of all threads are drawn by whichever thread is free,
//           as a server's pool takes the next player.
//   shared: as owned, by ticks: every thread draws its ten views at the
//           tick's shimmer clock with one ViewShare for all of them.
// "fps" is the frame rate of all views together, "fps_per_thread" its mean
// over the threads, "bytes" the memory one renderer holds (and "share_bytes"
// the share's).
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/suite.h"
#include "render/stages.h"

namespace {

enum class Mode
{
    warm,
    owned,
    scratch,
    queue,
    shared,
};

constexpr int kTurns = 2;
constexpr int kMix = 5 * kTurns;
constexpr double kTickClock = 0.018;  // 15 ms of shimmer

// View k of the mix: the five places and, beyond them, the same places turned.
Frame ViewFrame(int k)
{
    static const std::vector<Frame> landed = [] {
        std::vector<Frame> f;
        for (const Pose& pose : kPoses)
            f.push_back(LandedFrame(pose));
        return f;
    }();
    Frame f = landed[(size_t)k % landed.size()];
    f.yaw += 37.0f * (float)((k / (int)landed.size()) % kTurns);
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

struct View
{
    Frame frame;
    Renderer* renderer = nullptr;
    std::vector<AnsiCell> cells;
    std::atomic<bool> busy{false};  // queue mode: a thread draws it now
};

void Draw(View& v, int dt)
{
    const Size size = kFull;
    const Content& content = DemoContent();
    const float* light = content.light;
    const Camera camera = {
        {v.frame.pos[0], v.frame.pos[1], v.frame.pos[2]}, v.frame.yaw, 1.0f, {light[0], light[1], light[2], light[3]}};
    RenderView(v.renderer, content, camera, ViewerPose{v.frame.player_dir, v.frame.anim, dt}, nullptr, 0,
               v.cells.data(), size.width, size.height);
    benchmark::DoNotOptimize(v.cells.data());
    benchmark::ClobberMemory();
}

// What the threads of one run share, made before they start and freed after
// they end.
struct Run
{
    Mode mode;
    std::vector<View> views;  // kMix per thread, thread k's from k * kMix
    std::atomic<size_t> next{0};
    ViewShare* share = nullptr;
    std::vector<RenderScratch*> scratch;  // per thread
    double clock = 0;
    std::unique_ptr<std::barrier<void (*)() noexcept>> tick;
};
Run* run;

// Between two ticks, when no thread draws.
void NextTick() noexcept
{
    run->clock += kTickClock;
    SetViewShareClock(run->share, run->clock);
}

template <Mode M>
void MakeRun(const benchmark::State& state)
{
    run = new Run;
    run->mode = M;
    run->views = std::vector<View>((size_t)state.threads() * kMix);
    if (M == Mode::shared)
    {
        run->share = CreateViewShare();
        run->tick = std::make_unique<std::barrier<void (*)() noexcept>>(state.threads(), NextTick);
    }
    if (M == Mode::scratch)
        for (int k = 0; k < state.threads(); k++)
            run->scratch.push_back(CreateRenderScratch());
    // Thread k's views are the mix from view k on; a first frame sizes the
    // buffers.
    for (size_t i = 0; i < run->views.size(); i++)
    {
        View& v = run->views[i];
        v.frame = ViewFrame((int)(i / kMix + i % kMix));
        v.renderer = CreateRenderer();
        v.cells.resize((size_t)kFull.width * kFull.height);
        SetRendererViewShare(v.renderer, run->share);
        if (M == Mode::scratch)
            SetRendererScratch(v.renderer, run->scratch[i / kMix]);
        Draw(v, 0);
    }
}

void FreeRun(const benchmark::State&)
{
    for (View& v : run->views)
        DestroyRenderer(v.renderer);
    DestroyViewShare(run->share);
    for (RenderScratch* s : run->scratch)
        DestroyRenderScratch(s);
    delete run;
    run = nullptr;
}

void BM_RenderViews(benchmark::State& state)
{
    const int k = state.thread_index();
    const Mode mode = run->mode;
    PinToCore(k);
    // From the loop's start, which the threads begin together.
    std::chrono::steady_clock::time_point start;
    size_t frames = 0;
    for (auto _ : state)
    {
        if (frames == 0)
            start = std::chrono::steady_clock::now();
        if (mode == Mode::warm)
        {
            View& v = run->views[(size_t)k * kMix + (frames / kMix) % kMix];
            for (int i = 0; i < kMix; i++)
                Draw(v, 15000);
            frames += kMix;
        }
        else if (mode == Mode::owned || mode == Mode::scratch)
        {
            for (int i = 0; i < kMix; i++)
                Draw(run->views[(size_t)k * kMix + (size_t)i], 15000);
            frames += kMix;
        }
        else if (mode == Mode::shared)
        {
            run->tick->arrive_and_wait();
            for (int i = 0; i < kMix; i++)
            {
                View& v = run->views[(size_t)k * kMix + (size_t)i];
                SetRendererNoiseClock(v.renderer, run->clock);
                Draw(v, 0);
            }
            frames += kMix;
        }
        else
        {
            for (int i = 0; i < kMix; i++)
            {
                View* v;
                do
                    v = &run->views[run->next.fetch_add(1, std::memory_order_relaxed) % run->views.size()];
                while (v->busy.exchange(true, std::memory_order_acquire));
                Draw(*v, 15000);
                v->busy.store(false, std::memory_order_release);
            }
            frames += kMix;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = seconds > 0 ? (double)frames / seconds : 0;
    state.counters["fps"] = benchmark::Counter(fps);
    state.counters["fps_per_thread"] = benchmark::Counter(fps, benchmark::Counter::kAvgThreads);
    state.counters["bytes"] = benchmark::Counter((double)GetRendererBytes(run->views[(size_t)k * kMix].renderer),
                                                 benchmark::Counter::kAvgThreads);
    if (mode == Mode::shared)
        state.counters["share_bytes"] =
            benchmark::Counter((double)GetViewShareBytes(run->share), benchmark::Counter::kAvgThreads);
}

}  // namespace

void RegisterViewsBenchmarks()
{
    const int cores = (int)std::thread::hardware_concurrency();
    std::vector<int> counts = {1, 2, 4, 8};
    if (cores > 8)
        counts.push_back(cores);
    using MakeFn = void (*)(const benchmark::State&);
    const std::pair<const char*, MakeFn> modes[] = {{"RenderViews/warm", MakeRun<Mode::warm>},
                                                    {"RenderViews/owned", MakeRun<Mode::owned>},
                                                    {"RenderViews/scratch", MakeRun<Mode::scratch>},
                                                    {"RenderViews/queue", MakeRun<Mode::queue>},
                                                    {"RenderViews/shared", MakeRun<Mode::shared>}};
    for (const auto& [name, make] : modes)
        for (int n : counts)
            benchmark::RegisterBenchmark(name, BM_RenderViews)
                ->Threads(n)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond)
                ->Setup(make)
                ->Teardown(FreeRun);
}
