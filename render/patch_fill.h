#pragma once
// The terrain shader's rasterizer for the triangles of small patches, on
// x86-64 with SSE4.1 (and AVX2 where the processor has it).
#include <cstdint>

#include "render/dispatch.h"
#include "render/pipeline.h"
#if defined(VORNIC_SSE41)

// A triangle of a patch whose 25 vertices lie within a small box (every
// triangle then fits 32-bit edge functions and the rasterizer's area limit),
// past the tests of SetupTriangle, with what the terrain shader needs.
struct PatchTriangle
{
    const int* v[3];             // sample x, sample y, depth value, clip bits
    int area;                    // doubled, positive, below 0x10000
    int x_lo, x_hi, y_lo, y_hi;  // the box within the grid
    float uv[6];                 // visual-map coordinates of the vertices
    uint8_t shade;
};

// The triangles of one patch to draw, in order.
struct PatchTriangles
{
    const int32_t* visual;  // the patch's 8x8 visual map, widened to 32 bits
    float water;
    uint8_t parity;
    int count;
    PatchTriangle t[32];
};

// Draws the triangles one after the other into the w by h grid (w >= 8) as
// FillTriangle with the terrain shader would.
using PatchFill = void (*)(Sample* grid, int w, const PatchTriangles& ts);

// The fill of the first pass or of the reflection pass, with AVX2 where the
// processor has it and render_allow_avx2 is set (UseAvx2).
PatchFill ChoosePatchFill(bool refl);
#endif
