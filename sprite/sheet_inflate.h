#pragma once
// Inflation of a layered cell image with its size known before the output
// buffer is allocated.
#include <cstddef>
#include <cstdint>

// Layout of the inflated data: a header of version (or, once inflated, the
// total size), layer count, width and height, then per layer width * height
// cells of 10 bytes; every further layer repeats width and height first.
constexpr int kSheetHeaderBytes = 16;
constexpr int kSheetCellBytes = 10;
constexpr int kSheetMaxLayers = 16;
constexpr int kSheetMaxSide = 1024;

// Total inflated size for the given header values.
inline size_t GetSheetBytes(int layers, int width, int height)
{
    return (size_t(width) * size_t(height) * kSheetCellBytes + 8) * size_t(layers) + 8;
}

constexpr size_t kSheetMaxBytes = (size_t(kSheetMaxSide) * kSheetMaxSide * kSheetCellBytes + 8) * kSheetMaxLayers + 8;

// As u_inflate; when isize is given the size the header announces must equal
// it, which is checked before the output buffer is allocated.
void* InflateSheet(const void* data, size_t size, const uint32_t* isize);

// Little-endian 32-bit read.
inline int32_t ReadLE32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
