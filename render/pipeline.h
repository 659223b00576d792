#pragma once
// The renderer's state kept between frames and its scene callbacks.
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/stages.h"

struct Patch;
struct Mesh;

// True only while the reflection pass runs; the patch and face shaders read it.
extern bool global_refl_mode;

// Which 8 by 8 tiles of the sample grid hold a sample the reflection pass
// could still write: one whose depth lies below the reflection's WaterLimit.
// Elsewhere the reflection's depth and water tests fail for every sample, so
// what covers only closed tiles can be skipped without changing a sample.
struct OpenTiles
{
    static constexpr int kSize = 8;
    bool ready = false;  // marked for the reflection pass now running
    int tw = 0, th = 0;
    std::vector<uint8_t> open;  // per tile, row by row
    std::vector<int32_t> sum;   // (tw + 1) by (th + 1) corner sums of open tiles
};

// Finds the open tiles of buf: those with a sample of depth below limit.
// Allocates only when the grid size changes.
void MarkOpenTiles(const SampleBuffer& buf, float limit, OpenTiles* tiles);

// Whether the sample box x_lo..x_hi-1, y_lo..y_hi-1 (inside the grid)
// touches an open tile; true whenever the tiles are not ready.
bool AnyOpenTile(const OpenTiles& tiles, int x_lo, int x_hi, int y_lo, int y_hi);

// A mesh vertex on the sample grid: sample x, sample y, depth, clip bits.
struct ProjectedVert
{
    int v[4];
};

class Renderer
{
  public:
    SampleBuffer buf;      // sample_w, sample_h, sample_buffer
    double view[9];        // 4x and 4y and z coefficients, translations, depth offset
    float yaw;             // of the previous frame, degrees
    float pos[3];          // camera target of the previous frame
    float water;           // quantised water level of the frame
    float light[4];        // direction and ambient weight
    bool snap;             // translation snapping
    double mesh_tm[16];    // view combined with the current instance
    const double* inst_tm; // the current instance's transform
    int32_t uv_table[8];   // visual-map coordinates of patch vertex columns and rows
    OpenTiles open_tiles;  // what the reflection pass can still write
    std::vector<ProjectedVert> mesh_verts;  // the current instance's vertices, projected
    // Ground triangle shades by height differences (nx, ny) within
    // +-kShadeReach under the current light; 256 | shade, 0 while unknown.
    static constexpr int kShadeReach = 32;
    uint16_t shade_cache[(2 * kShadeReach + 1) * (2 * kShadeReach + 1)];

    ~Renderer() { FreeSampleBuffer(&buf); }

    // Query callbacks; the cookie is the Renderer. Meshes are drawn from
    // their vertex and face lists, each vertex projected once.
    static void RenderPatch(Patch* patch, int x, int y, int edges, void* renderer);
    static void RenderMesh(Mesh* mesh, double* tm, void* renderer);

    void RenderSprite(AnsiCell* out, int width, int height, Sprite* sprite, bool refl, int anim, int frame, int angle,
                      int* pos);
};

// The one process-wide renderer, zero-filled on first use.
Renderer& TheRenderer();

// Brightness of a mesh face (tri: 9 floats in mesh coordinates) under the
// instance transform tm and the light (direction, ambient weight).
uint8_t FaceShade(const float* tri, const double* tm, const float* light);

// Converts every cell of the width by height output (rows from the bottom,
// cells from the left), as ConvertCell does one by one.
void ConvertCells(const CellContext& ctx, int width, int height, AnsiCell* out);

// 8-bit channel to the 5 bits of an RGB555 sample.
inline int C5(int v)
{
    return (v * 249 + 1014) >> 11;
}

// The water band: in the first pass ground and meshes up to kWaterBand
// units under water are drawn flat at the water level and deeper ones not
// at all; in the reflection pass only mirrored geometry below water +
// kWaterBand is drawn, at most at the water level.
constexpr float kWaterBand = 2;

// The pass's limit of the band: the first pass draws depths not below it,
// the reflection pass depths below it.
inline float WaterLimit(bool refl, float water)
{
    return refl ? water + kWaterBand : water - kWaterBand;
}

// The depth a surface at z is drawn at, or false where it is not drawn.
inline bool WaterDepth(float z, float water, float* depth)
{
    const float limit = WaterLimit(global_refl_mode, water);
    if (!global_refl_mode)
    {
        if (z < limit)
            return false;
        *depth = water > z ? water : z;
    }
    else
    {
        if (z >= limit)
            return false;
        *depth = water < z ? water : z;
    }
    return true;
}

// False when no surface whose depth values lie within lo..hi can pass
// WaterDepth: interpolated depths stay within the vertex depths but for a
// relative error far below the margin used here.
inline bool DepthRangeMayDraw(double lo, double hi, float water)
{
    const double mag = std::fabs(lo) > std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
    const double margin = mag * 1e-5 + 1e-3;
    const double limit = (double)WaterLimit(global_refl_mode, water);
    if (!global_refl_mode)
        return hi + margin >= limit;
    return lo - margin < limit;
}

// The same for the triangle v (depth values in v[k][2]).
inline bool MayDraw(const int* const v[3], float water)
{
    int lo = v[0][2], hi = v[0][2];
    for (int k = 1; k < 3; k++)
    {
        lo = v[k][2] < lo ? v[k][2] : lo;
        hi = v[k][2] > hi ? v[k][2] : hi;
    }
    return DepthRangeMayDraw((double)lo, (double)hi, water);
}
