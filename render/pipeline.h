#pragma once
// The renderer's state kept between frames and its scene callbacks, and the
// shader rules every drawing path shares.
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/shimmer.h"
#include "render/stages.h"

struct Patch;
struct Mesh;
struct Vert;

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

// A mesh face of the current instance that passed the triangle tests.
struct FaceToDraw
{
    RasterTriangle t;
    const Vert* corner[3];  // in face order
    uint8_t shade;
};

// A player's sprite in the picture: the cell of its anchor and its depth
// base, upright and mirrored, and which image.
struct SpriteAt
{
    int at[3];
    int refl_at[3];
    int anim, frame, angle;
    double distance;  // along the view, for the order of drawing
    bool viewer;
};

// What a frame works in and no longer needs once drawn: the sample buffer's
// memory. Renderers drawn one after another may share one.
struct RenderScratch
{
    SampleBuffer buf;  // at the size of the last frame drawn in it
    size_t capacity;   // samples it has room for
    ~RenderScratch() { FreeSampleBuffer(&buf); }
};

// Everything one view keeps between frames. Zero-filled when created.
struct Renderer
{
    SampleBuffer buf;                       // this frame's grid, in the memory of scratch or own
    RenderScratch own;                      // the memory frames work in without a scratch
    RenderScratch* scratch;                 // shared memory to work in, or null
    int32_t grid_w, grid_h;                 // sample size of the last frame drawn, 0 before one
    double view[9];                         // 4x and 4y and z coefficients, translations, depth offset
    float yaw;                              // of the previous frame, degrees
    float pos[3];                           // camera target of the previous frame
    float water;                            // quantised water level of the frame
    float light[4];                         // direction and ambient weight
    bool snap;                              // translation snapping
    double mesh_tm[16];                     // view combined with the current instance
    const double* inst_tm;                  // the current instance's transform
    int32_t uv_table[8];                    // visual-map coordinates of patch vertex columns and rows
    OpenTiles open_tiles;                   // what the reflection pass can still write
    std::vector<ProjectedVert> mesh_verts;  // the current instance's vertices, projected
    // Ground triangle shades by height differences (nx, ny) within
    // +-kShadeReach under the current light; 256 | shade, 0 while unknown.
    static constexpr int kShadeReach = 32;
    uint16_t shade_cache[(2 * kShadeReach + 1) * (2 * kShadeReach + 1)];
    bool refl;             // the reflection pass is running
    bool rendered;         // a frame has been drawn
    double first_view[9];  // view of the last frame's first pass
    double dy_dz;          // sprite cell rows per height unit, fixed by the first frame's scale
    bool dy_dz_set;        // dy_dz is fixed
    float vertical;        // this frame's vertical scale (the camera's, 1 when it has none usable)
    bool silhouette;       // this frame shows hidden players' silhouettes
    double noise_time;     // the shimmer clock
    Shimmer shimmer;       // the shimmer's tables and lists
    // The faces of the current instance that face the camera, and those
    // that draw; grown with the largest mesh drawn.
    std::vector<uint32_t> front_faces;
    std::vector<FaceToDraw> faces_to_draw;
    std::vector<SpriteAt> sprites;  // the players of a frame, grown with their number

    // Query callbacks; the cookie is the Renderer. Meshes are drawn from
    // their vertex and face lists, each vertex projected once.
    static void RenderPatch(Patch* patch, int x, int y, int edges, void* renderer);
    static void RenderMesh(Mesh* mesh, double* tm, void* renderer);

    void RenderSprite(AnsiCell* out, int width, int height, Sprite* sprite, bool refl, int anim, int frame, int angle,
                      int* pos, const SpriteLook& look);
};

// Brightness of a mesh face (tri: 9 floats in mesh coordinates) under the
// instance transform tm and the light (direction, ambient weight).
uint8_t FaceShade(const float* tri, const double* tm, const float* light);

// Converts every cell of the width by height output (rows from the bottom,
// cells from the left), as ConvertCell does one by one, keeping its lists in
// shimmer.
void ConvertCells(const CellContext& ctx, int width, int height, AnsiCell* out, Shimmer* shimmer);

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

// The depth a surface at z is drawn at in the pass refl, or false where it
// is not drawn.
inline bool WaterDepth(bool refl, float z, float water, float* depth)
{
    const float limit = WaterLimit(refl, water);
    if (!refl)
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
inline bool DepthRangeMayDraw(bool refl, double lo, double hi, float water)
{
    const double mag = std::fabs(lo) > std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
    const double margin = mag * 1e-5 + 1e-3;
    const double limit = (double)WaterLimit(refl, water);
    if (!refl)
        return hi + margin >= limit;
    return lo - margin < limit;
}

// The same for the triangle v (depth values in v[k][2]).
inline bool MayDraw(bool refl, const int* const v[3], float water)
{
    int lo = v[0][2], hi = v[0][2];
    for (int k = 1; k < 3; k++)
    {
        lo = v[k][2] < lo ? v[k][2] : lo;
        hi = v[k][2] > hi ? v[k][2] : hi;
    }
    return DepthRangeMayDraw(refl, (double)lo, (double)hi, water);
}
