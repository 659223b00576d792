// vornic_bench: the renderer, the terminal output and its writers over a
// recorded session, the server's frame coding, the physics, the start-up
// and edits, measured on the generated demo world.
//   vornic_bench [--content DIR] [--frame-hash] [benchmark flags]
// Without --content the demo world is generated into the build directory.
// --frame-hash prints the frame hashes instead of measuring.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/demo.h"
#include "bench/suite.h"

void RegisterPerPose(const char* prefix, PoseBenchmark fn, std::initializer_list<Size> sizes, bool real_time)
{
    for (const Size& size : sizes)
        for (const Pose& pose : kPoses)
        {
            std::string name = std::string(prefix) + "/" + std::to_string(size.width) + "x" +
                               std::to_string(size.height) + "/" + pose.name;
            benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), fn, pose, size);
            b->Unit(benchmark::kMicrosecond);
            if (real_time)
                b->UseRealTime();
        }
}

int main(int argc, char** argv)
{
    std::string dir;
    bool frame_hash = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; i++)
    {
        if (!std::strcmp(argv[i], "--content") && i + 1 < argc)
            dir = argv[++i];
        else if (!std::strcmp(argv[i], "--frame-hash"))
            frame_hash = true;
        else
            args.push_back(argv[i]);
    }
    bool generate = dir.empty();
    if (generate)
        dir = VORNIC_BENCH_DIR "/demo";
    int n = (int)args.size();
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 2;
    if (!PrepareDemo(dir, generate))
        return 1;
    if (frame_hash)
        return PrintFrameHashes();
    RegisterRenderBenchmarks();
    RegisterPrintBenchmarks();
    RegisterPhysicsBenchmarks();
    RegisterLoopBenchmarks();
    RegisterViewsBenchmarks();
    RegisterSessionBenchmarks();
    RegisterCoderBenchmarks();
    RegisterStartupBenchmarks();
    RegisterEditBenchmarks();
    RegisterEditorBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
