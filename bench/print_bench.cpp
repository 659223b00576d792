// Print: the terminal output of rendered frames into a pipe that a reader
// thread drains, as a terminal would; and into /dev/null, the formatting
// alone.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "term/term.h"
#include "bench/suite.h"

namespace {

struct PrintJob
{
    Size size;
    std::vector<AnsiCell> cells;
    char glyphs[256][4];

    PrintJob(Pose pose, Size s) : size(s), cells((size_t)s.width * s.height)
    {
        SetNoiseClock(0.0);  // the same picture whatever ran before
        RenderFrame(LandedFrame(pose), size.width, size.height, cells.data(), 0);
        BuildGlyphTable(glyphs);
    }

    void Run() const { Print(cells.data(), size.width, size.height, glyphs); }
};

void CountFrames(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// Timed in real time: the reader's share of the transfer counts too.
void BM_Print(benchmark::State& state, Pose pose, Size size)
{
    const PrintJob job(pose, size);
    uint64_t bytes;
    {
        StdoutToPipe out;
        for (auto _ : state)
            job.Run();
        bytes = out.Finish();
    }
    CountFrames(state);
    state.counters["bytes_per_frame"] = benchmark::Counter((double)bytes / (double)state.iterations());
    state.SetBytesProcessed((int64_t)bytes);
}

void BM_PrintNull(benchmark::State& state, Pose pose, Size size)
{
    const PrintJob job(pose, size);
    fflush(stdout);
    int null_fd = open("/dev/null", O_WRONLY);
    int saved = dup(1);
    dup2(null_fd, 1);
    for (auto _ : state)
        job.Run();
    dup2(saved, 1);
    close(saved);
    close(null_fd);
    CountFrames(state);
}

}  // namespace

void RegisterPrintBenchmarks()
{
    RegisterPerPose("Print", BM_Print, {kSmall, kFull}, true);
    RegisterPerPose("PrintNull", BM_PrintNull, {kFull});
}
