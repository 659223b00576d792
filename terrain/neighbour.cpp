// Neighbour lookup and the neighbour bits of patches.
#include "terrain/tree.h"

Patch* GetTerrainNeighbor(Patch* p, int dx, int dy)
{
    if (!p)
        return nullptr;
    // Climb until the target lies inside the current item, then descend.
    int64_t a = dx, b = dy, n = 1;
    QuadItem* q = p;
    // (a, b) is the target relative to the lower-left corner of q, and n is the side of q, both in
    // patches. From slot 1 with dx = 1, a goes from 1 to 2 while n becomes 2, so one more climb is
    // needed. The base is not involved.
    while (a < 0 || b < 0 || a >= n || b >= n)
    {
        Node* up = q->parent;
        if (!up)
            return nullptr;
        const int slot = SlotOf(up, q);
        if (slot & 1)
            a += n;
        if (slot & 2)
            b += n;
        n *= 2;
        q = up;
    }
    while (n > 1)
    {
        n /= 2;
        int slot = 0;
        if (a >= n)
        {
            slot += 1;
            a -= n;
        }
        if (b >= n)
        {
            slot += 2;
            b -= n;
        }
        q = static_cast<Node*>(q)->quad[slot];
        if (!q)
            return nullptr;
    }
    return static_cast<Patch*>(q);
}

int FindNeighbours(const Terrain* t, int64_t tx, int64_t ty, Patch* nb[8])
{
    int mask = 0;
    for (int n = 0; n < 8; n++)
    {
        nb[n] = FindTreePatch(t, tx + kDirX[n], ty + kDirY[n]);
        if (nb[n])
            mask |= 1 << n;
    }
    return mask;
}

// Keeps the bits symmetric: a neighbour found in direction 1 gets bit 5 for p. Only a neighbour
// whose flags change has its ancestors refreshed, and p->parent is left to the caller.
int JoinNeighbours(Terrain* t, Patch* p, int64_t tx, int64_t ty, Patch* nb[8])
{
    const int mask = FindNeighbours(t, tx, ty, nb);
    p->flags = uint16_t(mask);
    for (int n = 0; n < 8; n++)
    {
        if (!nb[n])
            continue;
        const uint16_t before = nb[n]->flags;
        nb[n]->flags = uint16_t(before | (1 << ((n + 4) & 7)));
        if (nb[n]->flags != before)
            RefreshFrom(nb[n]->parent);
    }
    return mask;
}
