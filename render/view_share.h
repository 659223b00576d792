#pragma once
// What the views of one world at one moment compute alike, kept once for
// all of them: the shimmer's class (darker, as it is, brighter) of every
// water point a view has needed, for one noise clock. Views on many threads
// read and fill it at once; every value is one atomic, and two views that
// compute the same point store the same value.
#include <atomic>
#include <cstddef>
#include <cstdint>

// Water points are kept in square tiles found through a table of tile keys
// that is only ever added to; a point whose tile cannot be had (table full,
// out of memory, another view making it right now) is computed alone.
struct ViewShare
{
    static constexpr int kTileBits = 6;  // 64 by 64 points
    static constexpr int kTileSide = 1 << kTileBits;
    static constexpr int kSlots = 4096;  // a power of two
    static constexpr int kProbes = 32;
    // A value is the moment's stamp times 4 plus the class plus 1; any other
    // stamp means not known yet.
    struct Tile
    {
        std::atomic<uint16_t> value[kTileSide * kTileSide];
    };
    struct Slot
    {
        std::atomic<uint64_t> key;  // 0 while free
        std::atomic<Tile*> tile;
    };

    double clock;    // the noise clock of the moment
    uint16_t stamp;  // 1 .. kMaxStamp; 0 before the first moment
    static constexpr uint16_t kMaxStamp = 0x3FFF;
    Slot slot[kSlots];

    ~ViewShare();
};

// The tile holding water point (x, y), made when missing; null when it
// cannot be had.
ViewShare::Tile* FindShareTile(ViewShare* share, int64_t x, int64_t y);

// The index of (x, y) inside its tile.
inline size_t ShareTileIndex(int64_t x, int64_t y)
{
    const int64_t m = ViewShare::kTileSide - 1;
    return (size_t)((y & m) << ViewShare::kTileBits | (x & m));
}

// The class at (x, y) of tile, or -1 when not known at this moment.
inline int ShareClass(const ViewShare& share, const ViewShare::Tile& tile, size_t index)
{
    const uint16_t v = tile.value[index].load(std::memory_order_relaxed);
    return (v >> 2) == share.stamp ? (v & 3) - 1 : -1;
}

inline void StoreShareClass(const ViewShare& share, ViewShare::Tile* tile, size_t index, int cls)
{
    tile->value[index].store((uint16_t)(share.stamp << 2 | (cls + 1)), std::memory_order_relaxed);
}
