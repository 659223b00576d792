#pragma once
// The sample record and the triangle rasterizer, with the rules every
// drawing path of the renderer shares.
#include <cstdint>
#include <cmath>

#include "core/check.h"

// One sample of the sample grid.
//   visual: without the RGB flag, bits 0..7 material, 8..14 shadow level,
//           15 raised bit; with it, RGB555 (red in bits 0..4).
//   flags:  bits 0..1 kind (0 clear water, 1 parity-1 terrain or mesh,
//           2 parity-2 terrain, 3 reflection), bit 2 grid-line mark,
//           bit 3 RGB flag; bits 4..7 are kept by every writer.
//   depth:  height of the surface seen, larger is nearer.
struct Sample
{
    uint16_t visual;
    uint8_t shade;
    uint8_t flags;
    float depth;
};
static_assert(sizeof(Sample) == 8, "samples are 8 bytes");

constexpr uint16_t CLEAR_VISUAL = 0x6D8C;  // RGB555 (12, 12, 27): open water
constexpr uint8_t CLEAR_SHADE = 255;
constexpr uint8_t CLEAR_FLAGS = 0x08;
constexpr float CLEAR_DEPTH = -1000000.0f;

constexpr uint8_t SAMPLE_KIND = 0x03;
constexpr uint8_t SAMPLE_MARK = 0x04;
constexpr uint8_t SAMPLE_RGB = 0x08;
constexpr uint8_t SAMPLE_KEPT = 0xF0;  // flag bits every writer keeps as they are
constexpr uint16_t VISUAL_RAISED = 0x8000;

// Sample kinds (flags bits 0..1).
constexpr uint8_t KIND_CLEAR = 0;      // nothing drawn: open water
constexpr uint8_t KIND_PARITY1 = 1;    // terrain of a parity-1 patch, or a mesh surface
constexpr uint8_t KIND_PARITY2 = 2;    // terrain of a parity-2 patch
constexpr uint8_t KIND_REFLECTED = 3;  // mirrored geometry

// The flags a mesh face gives the samples it draws, above the kept bits: an
// RGB surface, reflected in the mirror pass.
constexpr uint8_t FaceFlags(bool refl)
{
    return (uint8_t)(SAMPLE_RGB | (refl ? KIND_REFLECTED : KIND_PARITY1));
}

// The look of a sample, its first four bytes as one word: visual in bits
// 0..15, shade in 16..23, flags in 24..31. LookBit gives the bit of a flag.
constexpr int kLookShadeShift = 16;
constexpr int kLookFlagsShift = 24;
constexpr int LookBit(uint8_t flag)
{
    return kLookFlagsShift + __builtin_ctz(flag);
}
constexpr int kLookRaisedBit = 15;
constexpr uint32_t kLookKept = (uint32_t)SAMPLE_KEPT << kLookFlagsShift;

// Barycentric weights are the edge functions times this over the doubled
// area: a little below 1, so that every interpolated value stays below the
// largest vertex value (visual-map coordinates below 8 on a patch's far edge).
constexpr float kWeightScale = 0.9999999f;
inline float WeightScale(float area)
{
    return kWeightScale / area;
}

// Vertices farther than this from the grid origin are not drawn: beyond it
// the edge functions would not fit 64 bits.
constexpr int RASTER_COORD_LIMIT = 1 << 28;

// Converts an integral value (already floored or truncated) to int,
// saturating so that NaN and huge values land beyond RASTER_COORD_LIMIT
// instead of overflowing.
inline int SaturateToInt(double v)
{
    if (!(v > -1073741824.0))
        return -1073741824;
    if (!(v < 1073741824.0))
        return 1073741824;
    return (int)v;
}

// A triangle that passed the tests before any sample is visited: it faces
// the camera, lies not wholly beyond one side and touches the grid in the
// box x_lo..x_hi-1, y_lo..y_hi-1.
struct RasterTriangle
{
    const int* v[3];
    int64_t area;
    int x_lo, x_hi, y_lo, y_hi;
    bool small;  // edge functions fit 32 bits
};

namespace raster_detail {
// Covers the box with edge functions of integer type I. The 32-bit form is
// the regular one; faces too large for it (a mesh face right in front of the
// camera) take the 64-bit form, which visits the same samples with the same
// weights and depths.
template <typename I, typename S, typename Shader>
inline void Fill(S* grid, int w, const RasterTriangle& t, Shader* shader)
{
    const int* const* v = t.v;
    const I x0 = v[0][0], y0 = v[0][1];
    const I x1 = v[1][0], y1 = v[1][1];
    const I x2 = v[2][0], y2 = v[2][1];
    const I area = (I)t.area;
    const float inv = WeightScale((float)area);
    const float z0 = (float)v[0][2], z1 = (float)v[1][2], z2 = (float)v[2][2];

    // A sample centre exactly on an edge belongs to the triangle only if
    // that edge runs toward smaller x, so shared edges are drawn once.
    const I bias0 = x2 < x1 ? 0 : 1;
    const I bias1 = x0 < x2 ? 0 : 1;
    const I bias2 = x1 < x0 ? 0 : 1;

    const I step0 = 2 * (y1 - y2);
    const I step1 = 2 * (y2 - y0);
    const I step2 = 2 * (y0 - y1);

    const int x_lo = t.x_lo, x_hi = t.x_hi;
    const I X = 2 * (I)x_lo + 1;
    for (int y = t.y_lo; y < t.y_hi; y++)
    {
        const I Y = 2 * (I)y + 1;
        I e0 = (x2 - x1) * (Y - 2 * y1) - (y2 - y1) * (X - 2 * x1);
        I e1 = (x0 - x2) * (Y - 2 * y2) - (y0 - y2) * (X - 2 * x2);
        I e2 = (x1 - x0) * (Y - 2 * y0) - (y1 - y0) * (X - 2 * x0);
        // The steps sum to zero, so the weights sum to the area everywhere
        // on the row once they do at its start.
        VRN_CHECK("vornic_render", e0 + e1 + e2 == area);
        S* row = grid + (int64_t)y * w;
        int x = x_lo;
        // Skip to the first covered sample; the covered samples of a row
        // are one run, so the row ends where coverage ends.
        for (; x < x_hi; x++, e0 += step0, e1 += step1, e2 += step2)
            if (!(e0 < bias0 || e1 < bias1 || e2 < bias2))
                break;
        for (; x < x_hi; x++, e0 += step0, e1 += step1, e2 += step2)
        {
            if (e0 < bias0 || e1 < bias1 || e2 < bias2)
                break;
            const float b0 = (float)e0 * inv;
            const float b1 = (float)e1 * inv;
            const float b2 = (float)e2 * inv;
            const float z = (z0 * b0 + z1 * b1) + z2 * b2;
            S& s = row[x];
            if (z > s.depth)
                shader->Blend(s, z, b0, b1, b2);
        }
    }
}
}  // namespace raster_detail

// The tests of a triangle v[0], v[1], v[2] (each: sample x, sample y, depth,
// clip bits) on a w by h grid: false when it draws nothing (culled by its
// clip bits, listed clockwise (y up) or degenerate, or off the grid).
inline bool SetupTriangle(int w, int h, const int* v[3], RasterTriangle* t)
{
    if (v[0][3] & v[1][3] & v[2][3])
        return false;
    for (int i = 0; i < 3; i++)
        if (v[i][0] < -RASTER_COORD_LIMIT || v[i][0] > RASTER_COORD_LIMIT || v[i][1] < -RASTER_COORD_LIMIT ||
            v[i][1] > RASTER_COORD_LIMIT)
            return false;

    const int64_t x0 = v[0][0], y0 = v[0][1];
    const int64_t x1 = v[1][0], y1 = v[1][1];
    const int64_t x2 = v[2][0], y2 = v[2][1];
    const int64_t area = 2 * ((x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0));
    if (area <= 0)
        return false;

    int64_t min_x = x0 < x1 ? x0 : x1, max_x = x0 > x1 ? x0 : x1;
    int64_t min_y = y0 < y1 ? y0 : y1, max_y = y0 > y1 ? y0 : y1;
    min_x = x2 < min_x ? x2 : min_x;
    max_x = x2 > max_x ? x2 : max_x;
    min_y = y2 < min_y ? y2 : min_y;
    max_y = y2 > max_y ? y2 : max_y;

    t->x_lo = (int)(min_x > 0 ? min_x : 0);
    t->x_hi = (int)(max_x < w ? max_x : w);
    t->y_lo = (int)(min_y > 0 ? min_y : 0);
    t->y_hi = (int)(max_y < h ? max_y : h);
    if (t->x_lo >= t->x_hi || t->y_lo >= t->y_hi)
        return false;

    // Within a box of less than 2^14 samples a side the 32-bit edge
    // functions cannot overflow.
    const bool small_box = max_x - min_x < (1 << 14) && max_y - min_y < (1 << 14);
    t->small = area < 0x10000 && small_box;
    t->area = area;
    for (int i = 0; i < 3; i++)
        t->v[i] = v[i];
    return true;
}

// Visits the samples of a triangle that passed SetupTriangle.
template <typename S, typename Shader>
inline void FillTriangle(S* grid, int w, const RasterTriangle& t, Shader* shader)
{
    if (t.small)
    {
        VRN_CHECK("vornic_render", t.area < 0x10000);
        raster_detail::Fill<int32_t>(grid, w, t, shader);
    }
    else
    {
        raster_detail::Fill<int64_t>(grid, w, t, shader);
    }
}

// Fills the triangle v[0], v[1], v[2] (each: sample x, sample y, depth, clip
// bits) on the w by h grid, calling shader->Blend(sample, z, b0, b1, b2) for
// every covered sample whose depth lies strictly below the interpolated z.
// Only counter-clockwise triangles (y up) are drawn.
template <typename S, typename Shader>
inline void Rasterize(S* grid, int w, int h, Shader* shader, const int* v[3])
{
    RasterTriangle t;
    if (SetupTriangle(w, h, v, &t))
        FillTriangle(grid, w, t, shader);
}
