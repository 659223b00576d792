// Patch records and their accessors.
#include <new>

#include "terrain/tree.h"

Patch* NewPatch()
{
    return new (std::nothrow) Patch();
}

// Sets limits that already match the heights, so no scan is needed. The parent link is left as it
// is.
void InitFlatPatch(Patch* p, uint16_t z)
{
    for (uint16_t& h : p->height)
        h = z;
    for (uint16_t& v : p->visual)
        v = 0;
    p->lo = z;
    p->hi = z;
    p->flags = 0;
    p->diag = 0;
}

void CalcPatchLimits(Patch* p)
{
    // The inverted start values make the first sample set both limits.
    uint16_t lo = 0xFFFF, hi = 0;
    for (uint16_t h : p->height)
    {
        if (h < lo)
            lo = h;
        if (h > hi)
            hi = h;
    }
    p->lo = lo;
    p->hi = hi;
}

uint16_t* GetTerrainHeightMap(Patch* p)
{
    return p ? p->height : nullptr;
}

uint16_t* GetTerrainVisualMap(Patch* p)
{
    return p ? p->visual : nullptr;
}

uint16_t GetTerrainDiag(Patch* p)
{
    return p ? p->diag : 0;
}

void SetTerrainDiag(Patch* p, uint16_t diag)
{
    if (p)
        p->diag = diag;
}

void GetTerrainLimits(Patch* p, uint16_t* lo, uint16_t* hi)
{
    if (!p)
        return;
    if (lo)
        *lo = p->lo;
    if (hi)
        *hi = p->hi;
}

void UpdateTerrainHeightMap(Patch* p)
{
    if (!p)
        return;
    // The limits must be current before RefreshFrom runs, because the ancestors' height ranges
    // summarise them. The diagonals depend on heights alone, not on limits.
    CalcPatchLimits(p);
    UpdateDiagonalsAround(p);
    RefreshFrom(p->parent);
}

void UpdateTerrainVisualMap(Patch*)
{
    // The terrain keeps no data derived from visual values.
}
