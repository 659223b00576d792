// A player at the start who stands, walks and turns at 30 frames a second,
// as the server sees it: RenderMotion draws its frames one after another
// (where Render draws one frame again and again), FrameCoder codes them,
// each the changes against the frame before (its move looked for, the body
// built and compressed), each acknowledged before the next.
#include <vector>

#include "bench/suite.h"
#include "net/net.h"

namespace {
constexpr int kFrames = 30;

struct Motion
{
    const char* name;
    float y_force, torque;
};
constexpr Motion kMotions[] = {{"standing", 0, 0}, {"walking", 1, 0}, {"turning", 0, 1}};

// A second of the motion: the cameras and poses of its frames.
struct Step
{
    Camera camera;
    ViewerPose viewer;
};

std::vector<Step> MotionSteps(const Motion& m)
{
    uint64_t clock;
    PhysicsIO io;
    Physics* phys = LandPlayer(kPoses[4], &clock, &io);
    const float* light = DemoContent().light;
    std::vector<Step> steps;
    for (int i = 0; i < kFrames; i++)
    {
        clock += 33333;
        io = PhysicsIO{};
        io.y_force = m.y_force;
        io.torque = m.torque;
        Animate(phys, DemoContent(), clock, &io);
        steps.push_back({{{io.pos[0], io.pos[1], io.pos[2]}, io.yaw, 1.0f, {light[0], light[1], light[2], light[3]}},
                         {io.player_dir, io.anim, 33333}});
    }
    DeletePhysics(phys);
    return steps;
}

// Those frames at 160 x 90.
std::vector<std::vector<AnsiCell>> MotionFrames(const Motion& m)
{
    Renderer* r = CreateRenderer();
    std::vector<std::vector<AnsiCell>> frames;
    for (const Step& step : MotionSteps(m))
    {
        frames.emplace_back((size_t)kFull.width * kFull.height);
        RenderView(r, DemoContent(), step.camera, step.viewer, nullptr, 0, frames.back().data(), kFull.width,
                   kFull.height);
    }
    DestroyRenderer(r);
    return frames;
}

void BM_RenderMotion(benchmark::State& state, Motion motion)
{
    const std::vector<Step> steps = MotionSteps(motion);
    Renderer* r = CreateRenderer();
    std::vector<AnsiCell> cells((size_t)kFull.width * kFull.height);
    size_t i = 0;
    for (auto _ : state)
    {
        const Step& step = steps[i++ % steps.size()];
        RenderView(r, DemoContent(), step.camera, step.viewer, nullptr, 0, cells.data(), kFull.width, kFull.height);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    DestroyRenderer(r);
}

void BM_FrameCoder(benchmark::State& state, Motion motion)
{
    const std::vector<std::vector<AnsiCell>> frames = MotionFrames(motion);
    FrameCoder* coder = CreateFrameCoder();
    FrameRing ring;
    std::vector<uint8_t> out;
    uint32_t seq = 0;
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        seq++;
        const KeptFrame* base = nullptr;
        KeptFrame* frame = KeepSentFrame(&ring, seq, seq - 1, kFull.width, kFull.height, &base);
        frame->cells = frames[seq % kFrames];
        out.clear();
        PutSentFrame(coder, &out, ring, frame, base, seq);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter((double)bytes / (double)state.iterations());
    DeleteFrameCoder(coder);
}
}  // namespace

void RegisterCoderBenchmarks()
{
    for (const Motion& m : kMotions)
        benchmark::RegisterBenchmark((std::string("RenderMotion/160x90/") + m.name).c_str(), BM_RenderMotion, m)
            ->Unit(benchmark::kMicrosecond);
    for (const Motion& m : kMotions)
        benchmark::RegisterBenchmark((std::string("FrameCoder/160x90/") + m.name).c_str(), BM_FrameCoder, m)
            ->Unit(benchmark::kMicrosecond);
}
