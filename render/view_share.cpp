// The work views share: made, set to a moment, its tiles found or made.
#include "render/view_share.h"

#include <new>

#include "render/stages.h"

namespace {
// Tiles of points within the shimmer's field (|x|, |y| < 1e9) never make the
// free key 0.
uint64_t TileKey(int64_t tx, int64_t ty)
{
    return (uint64_t)(uint32_t)(tx + 0x40000000) << 32 | (uint32_t)(ty + 0x40000000);
}
}  // namespace

ViewShare::~ViewShare()
{
    for (Slot& s : slot)
        delete s.tile.load(std::memory_order_relaxed);
}

ViewShare* CreateViewShare()
{
    return new (std::nothrow) ViewShare();
}

void DestroyViewShare(ViewShare* share)
{
    delete share;
}

void SetViewShareClock(ViewShare* share, double t)
{
    if (!share || (share->stamp != 0 && t == share->clock))
        return;
    share->clock = t;
    if (share->stamp < ViewShare::kMaxStamp)
    {
        share->stamp++;
        return;
    }
    // Stamps come round again: forget every value first.
    for (ViewShare::Slot& s : share->slot)
        if (ViewShare::Tile* tile = s.tile.load(std::memory_order_relaxed))
            for (std::atomic<uint64_t>& w : tile->word)
                w.store(0, std::memory_order_relaxed);
    share->stamp = 1;
}

ViewShare::Tile* FindShareTile(ViewShare* share, int64_t x, int64_t y)
{
    constexpr int64_t kLimit = int64_t(1) << 36;
    if (x <= -kLimit || x >= kLimit || y <= -kLimit || y >= kLimit)
        return nullptr;
    const uint64_t key = TileKey(x >> ViewShare::kTileBits, y >> ViewShare::kTileBits);
    const uint64_t hash = (key * 0x9E3779B97F4A7C15ull) >> 40;
    for (int probe = 0; probe < ViewShare::kProbes; probe++)
    {
        ViewShare::Slot& s = share->slot[(hash + (uint64_t)probe) & (ViewShare::kSlots - 1)];
        uint64_t k = s.key.load(std::memory_order_acquire);
        if (k == 0)
        {
            if (s.key.compare_exchange_strong(k, key, std::memory_order_acq_rel))
            {
                ViewShare::Tile* tile = new (std::nothrow) ViewShare::Tile();
                s.tile.store(tile, std::memory_order_release);
                return tile;
            }
            // k now holds the key another view put there first.
        }
        if (k == key)
            return s.tile.load(std::memory_order_acquire);
    }
    return nullptr;
}

size_t GetViewShareBytes(const ViewShare* share)
{
    if (!share)
        return 0;
    size_t bytes = sizeof(ViewShare);
    for (const ViewShare::Slot& s : share->slot)
        if (s.tile.load(std::memory_order_relaxed))
            bytes += sizeof(ViewShare::Tile);
    return bytes;
}
