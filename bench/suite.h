#pragma once
// Each file of the suite registers its benchmarks once the demo is loaded.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "bench/demo.h"

void RegisterRenderBenchmarks();
void RegisterPrintBenchmarks();
void RegisterPhysicsBenchmarks();
void RegisterStartupBenchmarks();
void RegisterLoopBenchmarks();
void RegisterViewsBenchmarks();
void RegisterEditBenchmarks();
void RegisterEditorBenchmarks();
void RegisterSessionBenchmarks();
void RegisterCoderBenchmarks();

// Prints a hash of many rendered frames per pose (--frame-hash).
int PrintFrameHashes();

// The output sizes measured: the smallest common terminal and the cell
// budget's full frame.
struct Size
{
    int width, height;
};
constexpr Size kSmall = {80, 24};
constexpr Size kFull = {160, 90};

// Registers fn as "<prefix>/<w>x<h>/<pose>" for each size and every pose,
// timed in microseconds, in real time when asked.
using PoseBenchmark = void (*)(benchmark::State&, Pose, Size);
void RegisterPerPose(const char* prefix, PoseBenchmark fn, std::initializer_list<Size> sizes, bool real_time = false);
