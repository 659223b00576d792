// Adding and deleting patches.
#include "terrain/tree.h"

Patch* AddTerrainPatch(Terrain* t, int px, int py, int z)
{
    if (!t)
        return nullptr;
    // An existing patch comes back unchanged and z is ignored.
    if (Patch* existing = GetTerrainPatch(t, px, py))
        return existing;
    const uint16_t z16 = uint16_t(z);
    Patch* p = NewPatch();
    if (!p)
        return nullptr;
    // Noted before LinkPatch, which gives the tree its root.
    const bool was_empty = !t->root;
    Patch* occupant = nullptr;
    switch (LinkPatch(t, p, px, py, &occupant))
    {
    case LinkResult::Failed: delete p; return nullptr;
    case LinkResult::Occupied: delete p; return occupant;
    case LinkResult::Linked: break;
    }
    if (was_empty)
    {
        InitFlatPatch(p, z16);
        return p;
    }
    Patch* nb[8];
    // Adding t->x and t->y gives coordinates relative to the root; 64 bits keep the sum from
    // overflowing.
    const int mask = JoinNeighbours(t, p, int64_t(px) + t->x, int64_t(py) + t->y, nb);
    // Order matters: the border, then the interior, then the limits taken from the finished
    // heights.
    StitchBorder(nb, mask, z16, p->height);
    FillInner(p->height);
    CalcPatchLimits(p);
    UpdateDiagonalsAround(p);
    RefreshFrom(p->parent);
    return p;
}

bool DelTerrainPatch(Terrain* t, int px, int py)
{
    Patch* p = GetTerrainPatch(t, px, py);
    if (!p)
        return false;
    // Unlinking must come first, so that the tree does not keep a pointer to freed memory.
    UnlinkPatch(t, p, px, py);
    delete p;
    return true;
}
