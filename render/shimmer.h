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
struct alignas(32) ShimmerAxis
{
    double frac, fade;
    int32_t lattice;
    uint8_t pn0, pn1;  // pn[lattice], pn[lattice + 1]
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
    // The integers the axis table covers: lo .. lo + span - 1. It depends
    // on nothing but the integers, so it stays until the picture leaves it.
    bool axis_built;
    int lo, span;
    ShimmerOctave octave[kShimmerOctaves];
    ShimmerAxis axis[kMaxSpan][kShimmerOctaves];
};

// What one view's shimmer keeps between frames: the field, and the lists of
// a frame's cells under water, their field inputs and noise (grown only
// when the picture grows).
struct Shimmer
{
    ShimmerField field;
    std::vector<int32_t> under_water;
    std::vector<int32_t> cell, ix, iy;
    std::vector<double> n;
};

// The foreground fg of cell (cx, cy) under the shimmer.
uint8_t ShimmerForeground(const CellContext& ctx, int cx, int cy, uint8_t fg);

// The same for a whole frame: cells lists count cells under water as
// indices into the width by height picture out (rows from the bottom).
void ShimmerCells(const CellContext& ctx, int width, int height, const int32_t* cells, size_t count, AnsiCell* out,
                  Shimmer* shimmer);
