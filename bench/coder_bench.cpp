// FrameCoder: the server's part of a frame beyond drawing it, the changes
// against the frame before (its move looked for, the body built and
// compressed), over frames of a player at the start who stands, walks and
// turns at 30 frames a second, each acknowledged before the next.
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

// A second of frames of the motion at 160 x 90, drawn as the server draws
// them.
std::vector<std::vector<AnsiCell>> MotionFrames(const Motion& m)
{
    uint64_t clock;
    PhysicsIO io;
    Physics* phys = LandPlayer(kPoses[4], &clock, &io);
    Renderer* r = CreateRenderer();
    const float* light = DemoContent().light;
    std::vector<std::vector<AnsiCell>> frames(kFrames, std::vector<AnsiCell>((size_t)kFull.width * kFull.height));
    for (int i = 0; i < kFrames; i++)
    {
        clock += 33333;
        io = PhysicsIO{};
        io.y_force = m.y_force;
        io.torque = m.torque;
        Animate(phys, DemoContent(), clock, &io);
        const Camera camera = {
            {io.pos[0], io.pos[1], io.pos[2]}, io.yaw, 1.0f, {light[0], light[1], light[2], light[3]}};
        RenderView(r, DemoContent(), camera, ViewerPose{io.player_dir, io.anim, 33333}, nullptr, 0, frames[i].data(),
                   kFull.width, kFull.height);
    }
    DestroyRenderer(r);
    DeletePhysics(phys);
    return frames;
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
        benchmark::RegisterBenchmark((std::string("FrameCoder/160x90/") + m.name).c_str(), BM_FrameCoder, m)
            ->Unit(benchmark::kMicrosecond);
}
