#pragma once
// The water shimmer: the foreground of a cell whose samples all lie under
// water moves one step brighter or darker by gradient noise at the water
// point the cell shows.
#include <cstddef>
#include <cstdint>

#include "render/stages.h"

// The foreground fg of cell (cx, cy) under the shimmer.
uint8_t ShimmerForeground(const CellContext& ctx, int cx, int cy, uint8_t fg);

// The same for a whole frame: cells lists count cells under water as
// indices into the width by height picture out (rows from the bottom).
void ShimmerCells(const CellContext& ctx, int width, int height, const int32_t* cells, size_t count, AnsiCell* out);
