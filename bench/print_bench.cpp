// Print: the terminal output of rendered frames into a pipe that a reader
// thread drains, as a terminal would.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/demo.h"
#include "bench/suite.h"

namespace {

void BM_Print(benchmark::State& state, Pose pose, Size size)
{
    const Frame frame = LandedFrame(pose);
    std::vector<AnsiCell> cells((size_t)size.width * size.height);
    SetNoiseClock(0.0);  // the same picture whatever ran before
    RenderFrame(frame, size.width, size.height, cells.data(), 0);
    char glyphs[256][4];
    BuildGlyphTable(glyphs);

    uint64_t bytes;
    {
        StdoutToPipe out;
        for (auto _ : state)
            Print(cells.data(), size.width, size.height, glyphs);
        bytes = out.Finish();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_frame"] = benchmark::Counter((double)bytes / (double)state.iterations());
    state.SetBytesProcessed((int64_t)bytes);
}

// The same into /dev/null: the formatting alone, without the transfer.
void BM_PrintNull(benchmark::State& state, Pose pose, Size size)
{
    const Frame frame = LandedFrame(pose);
    std::vector<AnsiCell> cells((size_t)size.width * size.height);
    SetNoiseClock(0.0);  // the same picture whatever ran before
    RenderFrame(frame, size.width, size.height, cells.data(), 0);
    char glyphs[256][4];
    BuildGlyphTable(glyphs);

    fflush(stdout);
    int null_fd = open("/dev/null", O_WRONLY);
    int saved = dup(1);
    dup2(null_fd, 1);
    for (auto _ : state)
        Print(cells.data(), size.width, size.height, glyphs);
    dup2(saved, 1);
    close(saved);
    close(null_fd);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterPrintBenchmarks()
{
    for (const Size& size : kSizes)
        for (const Pose& pose : kPoses)
        {
            std::string name = "Print/" + std::to_string(size.width) + "x" + std::to_string(size.height) + "/" +
                               pose.name;
            // Real time: the reader's share of the transfer counts too.
            benchmark::RegisterBenchmark(name.c_str(), BM_Print, pose, size)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
    for (const Pose& pose : kPoses)
        benchmark::RegisterBenchmark((std::string("PrintNull/160x90/") + pose.name).c_str(), BM_PrintNull, pose,
                                     kSizes[1])
            ->Unit(benchmark::kMicrosecond);
}
