#pragma once
// The water shimmer: the foreground of a cell whose samples all lie under
// water moves one step brighter or darker by gradient noise at the water
// point the cell shows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/noise.h"
#include "render/stages.h"

constexpr int kShimmerOctaves = 4;

// The noise inputs of a frame taken apart in advance. The x and y inputs
// are integers times 0.05, so their split coordinates come from a table
// over the integers the picture covers, the octaves of one integer side by
// side; z is the same for the whole frame, so in each octave the hashing
// that involves only z and a column hash A (pn[X] + Y) is a table over A.
struct ShimmerAxis
{
    // The lattice and the column hashes pn[lattice], pn[lattice + 1] as byte
    // offsets into a column table, whose sum is the offset of a column.
    struct
    {
        double frac, fade;
        uint16_t lattice, pn0, pn1;
    } octave[kShimmerOctaves];
};

struct ShimmerOctave
{
    NoiseCoord z;
    // The gradient pairs of the corners (x, y) and (x, y - 1) of column hash
    // A, pn_pair[pn[A] + Z] and pn_pair[pn[A + 1] + Z], as byte offsets into
    // kNoiseGradientPairs.
    uint16_t column[511][2];
};

struct ShimmerField
{
    static constexpr int kMaxSpan = 4096;
    bool ready;
    bool columns_built;  // the octaves' column tables, for their z lattices
    // The integers the axis table covers: lo .. lo + span - 1. It depends
    // on nothing but the integers, so it stays until the picture leaves it;
    // it grows only when a picture needs more.
    bool axis_built;
    int lo, span;
    ShimmerOctave octave[kShimmerOctaves];
    std::vector<ShimmerAxis> axis;
};

struct ViewShare;

// What one view's shimmer keeps between frames: the field, the list of a
// frame's cells under water (grown only when the picture grows), and the
// cells of the field whose noise is taken together, a chunk at a time.
struct Shimmer
{
    static constexpr int kChunk = 256;
    ShimmerField field;
    std::vector<int32_t> under_water;
    int32_t cell[kChunk], ix[kChunk], iy[kChunk];
    double n[kChunk];
    // Read and filled instead of computing alone when set and its clock is
    // the frame's.
    ViewShare* share;
};

// The foreground fg of cell (cx, cy) under the shimmer.
uint8_t ShimmerForeground(const CellContext& ctx, int cx, int cy, uint8_t fg);

// The same for a whole frame: cells lists count cells under water as
// indices into the width by height picture out (rows from the bottom).
void ShimmerCells(const CellContext& ctx, int width, int height, const int32_t* cells, size_t count, AnsiCell* out,
                  Shimmer* shimmer);
