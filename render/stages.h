#pragma once
// The renderer's stages as the tests and benchmarks reach them: the sample
// buffer, the colour-to-cell conversion, the player shadow, the sprite
// compositing and the state after the last frame. Internal to render/; the
// game and the tools use render/render.h.
#include <cstdint>

#include "render/rasterize.h"
#include "render/render.h"

struct Sprite;
struct Material;

// ---------------------------------------------------------------------------
// Sample buffer: the working grid of sample_w * sample_h samples, cleared
// at the start of every frame.

struct SampleBuffer
{
    int32_t sample_w;
    int32_t sample_h;
    Sample* sample_buffer;
};

enum class FitResult
{
    kept,         // same size, buffer reused
    reallocated,  // new buffer, not yet cleared
    failed,       // out of memory (or a size that cannot be held); buffer freed
};

// Makes the buffer hold a w by h grid, reallocating only when the size
// differs.
FitResult FitSampleBuffer(SampleBuffer* buf, int w, int h);

// The same in memory of capacity samples, which only grows: the buffer is
// reallocated only when w by h needs more (capacity then becomes w * h).
FitResult FitSampleBufferIn(SampleBuffer* buf, size_t* capacity, int w, int h);

// Makes every sample of the working grid the clear sample.
void ClearSampleBuffer(SampleBuffer* buf);

void FreeSampleBuffer(SampleBuffer* buf);

// ---------------------------------------------------------------------------
// Colour-to-cell conversion.

// For every 15-bit colour (levels r, g, b at byte 3 * (1024 b + 32 g + r)):
// background index (the nearer cube colour), foreground index, glyph.
// Built before main runs; auto_mat_result is then 1.
extern unsigned char auto_mat[32 * 32 * 32 * 3];
extern int auto_mat_result;
void create_auto_mat(unsigned char* table);

// What the conversion of one cell reads.
struct CellContext
{
    const Sample* grid;      // sample (0, 0) of the working grid
    int sample_w;            // width of the grid in samples
    const Material* mats;    // 256 materials
    float water;             // the frame's water level
    const double* inv_view;  // inverse of the first-pass view matrix (16 doubles)
    double noise_time;       // the shimmer clock
};

// The cell (cx, cy) made from its four samples and the row below them,
// with the water shimmer where all four lie under water.
AnsiCell ConvertCell(const CellContext& ctx, int cx, int cy);

// The cell of open water (four clear samples), before any shimmer.
AnsiCell ClearWaterCell();

// ---------------------------------------------------------------------------
// Player shadow and sprite compositing.

// Darkens the samples of columns cx - 10 .. cx + 10 (cx = width + 3 rounded
// down to even; limited to the grid) that lie within 64 height units of
// pos[2] and within sqrt(2) world units of (pos[0], pos[1]). inv_view is the
// inverse of the first-pass view matrix.
void LayShadow(const SampleBuffer& buf, int width, const double* inv_view, const float* pos, const Material* mats);

// How a sprite is drawn: the picture's vertical scale (a cell row then
// spans 1 / vertical times the height), and whether its hidden cells show
// its silhouette.
struct SpriteLook
{
    float vertical = 1.0f;
    bool silhouette = false;
};

// Writes the sprite image chosen by anim, frame, angle and refl into out
// (width by height cells) with its anchor at cell (pos[0], pos[1]) and depth
// base pos[2], where the samples of buf under a cell do not hide it, and
// takes the drawn depths into those samples. With look.silhouette the cells
// of it that they hide (above the water, for the upright image), where at
// least two of their samples lie more than a cell row's height nearer, take
// its shape in SILHOUETTE_COLOUR over the scene's background, their depths
// left as they were.
void DrawSprite(const SampleBuffer& buf, float water, AnsiCell* out, int width, int height, const Sprite* sprite,
                bool refl, int anim, int frame, int angle, const int* pos, const SpriteLook& look = {});

// ---------------------------------------------------------------------------
// State of the renderer after the last Render call, for tests and tools.

struct RenderInfo
{
    SampleBuffer buffer;   // the sample buffer
    double view[9];        // coefficients, translations and depth offset of the last pass drawn
    double first_view[9];  // the same for the first pass
    float water;           // the frame's water level after quantising
    bool snap;             // translation snapping
};

// False before the first Render call.
bool GetRenderInfo(RenderInfo* info);

// The same for a renderer of RenderView; false before its first frame. The
// buffer of a renderer with a scratch holds its last frame until another
// renderer draws in the scratch.
bool GetRenderInfo(const Renderer* r, RenderInfo* info);

// The heap and record bytes r holds now.
size_t GetRendererBytes(const Renderer* r);

// The same for a share of views.
size_t GetViewShareBytes(const ViewShare* share);
