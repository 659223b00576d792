// Editing support: previewing a patch's border, taking patches out of the
// tree and putting them back.
#include "terrain/tree.h"

namespace {

// Height sample index of each ring position.
constexpr int kRing[16] = {0, 1, 2, 3, 4, 9, 14, 19, 24, 23, 22, 21, 20, 15, 10, 5};

// Climbs the parent links to the top item. A detached patch has no parent, so the climb ends at
// the patch itself, which is not the root.
bool IsLinkedInto(const Terrain* t, const Patch* p)
{
    const QuadItem* q = p;
    while (q->parent)
        q = q->parent;
    return q == t->root;
}

}  // namespace

Patch* CalcTerrainGhost(Terrain* t, int px, int py, int z, uint16_t ring[16])
{
    if (!ring)
        return nullptr;
    uint16_t h[25] = {};
    Patch* existing = GetTerrainPatch(t, px, py);
    if (existing)
    {
        for (int i = 0; i < 25; i++)
            h[i] = existing->height[i];
    }
    else
    {
        Patch* nb[8] = {};
        int mask = 0;
        // Without a root the mask stays 0, so no neighbour shapes the border and z alone does.
        if (t && t->root)
            mask = FindNeighbours(t, int64_t(px) + t->x, int64_t(py) + t->y, nb);
        StitchBorder(nb, mask, uint16_t(z), h);
    }
    for (int i = 0; i < 16; i++)
        ring[i] = h[kRing[i]];
    return existing;
}

size_t TerrainDetach(Terrain* t, Patch* p, int* px, int* py)
{
    if (!t || !p || !IsLinkedInto(t, p))
        return 0;
    int64_t x, y;
    // Read before unlinking, which clears p's parent and may shift the base when the root
    // collapses.
    PatchPosition(t, p, &x, &y);
    if (px)
        *px = int(x);
    if (py)
        *py = int(y);
    UnlinkPatch(t, p, x, y);
    return sizeof(Patch);
}

size_t TerrainAttach(Terrain* t, Patch* p, int px, int py)
{
    // A patch that is the root has a null parent too, so the parent test alone would take it for
    // detached.
    if (!t || !p || p->parent || p == t->root)
        return 0;
    Patch* occupant = nullptr;
    if (LinkPatch(t, p, px, py, &occupant) != LinkResult::Linked)
        return 0;
    Patch* nb[8];
    // Linking may have moved the base, so the tree position is computed only now: with one patch
    // at (0, 0) and base (0, 0), linking (-1, 0) grows the base to (1, 1), giving (0, 1).
    JoinNeighbours(t, p, int64_t(px) + t->x, int64_t(py) + t->y, nb);
    RefreshFrom(p->parent);
    return sizeof(Patch);
}

size_t TerrainDispose(Patch* p)
{
    delete p;
    return sizeof(Patch);
}

Patch* PutTerrainPatch(Terrain* t, int px, int py, const uint16_t height[25], const uint16_t visual[64], uint16_t diag)
{
    if (!t || !height || !visual)
        return nullptr;
    Patch* p = GetTerrainPatch(t, px, py);
    if (!p)
    {
        p = NewPatch();
        if (!p)
            return nullptr;
        Patch* occupant = nullptr;
        if (LinkPatch(t, p, px, py, &occupant) != LinkResult::Linked)
        {
            delete p;
            return nullptr;
        }
        Patch* nb[8];
        JoinNeighbours(t, p, int64_t(px) + t->x, int64_t(py) + t->y, nb);
    }
    for (int i = 0; i < 25; i++)
        p->height[i] = height[i];
    for (int i = 0; i < 64; i++)
        p->visual[i] = visual[i];
    // Stored as given, since recomputing diagonals would also alter neighbouring patches.
    p->diag = diag;
    // Limits come first because the ancestors' summaries are built from them.
    CalcPatchLimits(p);
    RefreshFrom(p->parent);
    return p;
}
