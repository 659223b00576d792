#pragma once
// What the views of one world at one moment compute alike, kept once for
// all of them: the shimmer's class (darker, as it is, brighter) of every
// water point a view has needed, for one noise clock. Views on many threads
// read and fill it at once; two views that compute the same point store the
// same value, and a point lost to another view's store is computed again.
#include <atomic>
#include <cstddef>
#include <cstdint>

// Water points are kept in square tiles found through a table of tile keys
// that is only ever added to; a point whose tile cannot be had (table full,
// out of memory, another view making it right now) is computed alone. A
// view meets about one point in fourteen of the water it sees, so the
// points are packed two bits each, 24 to an atomic word with the stamp of
// the moment they were stored at: a cache line brought from another core
// then serves about a dozen points of a view rather than two.
struct ViewShare
{
    static constexpr int kTileBits = 6;  // 64 by 64 points
    static constexpr int kTileSide = 1 << kTileBits;
    static constexpr int kSlots = 4096;  // a power of two
    static constexpr int kProbes = 32;
    static constexpr int kPerWord = 24;
    static constexpr int kStampShift = 2 * kPerWord;
    // A point's two bits are its class plus 1, or 0 while not known; a word
    // whose stamp is not the moment's knows no point.
    struct Tile
    {
        std::atomic<uint64_t> word[(kTileSide * kTileSide + kPerWord - 1) / kPerWord];
    };
    struct Slot
    {
        std::atomic<uint64_t> key;  // 0 while free
        std::atomic<Tile*> tile;
    };

    double clock;    // the noise clock of the moment
    uint64_t stamp;  // 1 .. kMaxStamp; 0 before the first moment
    static constexpr uint64_t kMaxStamp = 0xFFFF;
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

// The class of point index of tile, or -1 when not known at this moment.
inline int ShareClass(const ViewShare& share, const ViewShare::Tile& tile, size_t index)
{
    const uint64_t w = tile.word[index / ViewShare::kPerWord].load(std::memory_order_relaxed);
    if (w >> ViewShare::kStampShift != share.stamp)
        return -1;
    return (int)(w >> (2 * (index % ViewShare::kPerWord)) & 3) - 1;
}

// Without a read-modify-write: two views storing into one word at once may
// lose one of the two points, which is then computed again, but every word
// written holds only classes of its own stamp.
inline void StoreShareClass(const ViewShare& share, ViewShare::Tile* tile, size_t index, int cls)
{
    std::atomic<uint64_t>& word = tile->word[index / ViewShare::kPerWord];
    const uint64_t bits = (uint64_t)(cls + 1) << (2 * (index % ViewShare::kPerWord));
    const uint64_t w = word.load(std::memory_order_relaxed);
    // A word of an earlier moment starts again empty.
    const uint64_t base = w >> ViewShare::kStampShift == share.stamp ? w : share.stamp << ViewShare::kStampShift;
    word.store(base | bits, std::memory_order_relaxed);
}
