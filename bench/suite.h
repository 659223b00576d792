#pragma once
// Each file of the suite registers its benchmarks once the demo is loaded.
void RegisterRenderBenchmarks();
void RegisterPrintBenchmarks();
void RegisterPhysicsBenchmarks();
void RegisterStartupBenchmarks();

// The output sizes measured: the smallest common terminal and the cell
// budget's full frame.
struct Size
{
    int width, height;
};
constexpr Size kSizes[2] = {{80, 24}, {160, 90}};
