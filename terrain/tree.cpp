// Quadtree navigation: slots, summaries, lookup by position.
#include <new>

#include "core/check.h"
#include "terrain/tree.h"

// Patches are the leaves of a quadtree whose nodes summarise what lies below them. A slot packs
// one bit per axis, x in bit 0 and y in bit 1, so the slots from the root down spell a leaf's tree
// coordinates, highest bit first. Lookup follows them downwards, PatchPosition climbs the parent
// links to rebuild them, and the terrain's x and y shift between tree and patch coordinates.
const int kDirX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
const int kDirY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

Node* NewNode(Node* parent)
{
    Node* n = new (std::nothrow) Node();
    if (n)
        n->parent = parent;
    return n;
}

int SlotOf(const Node* n, const QuadItem* q)
{
    for (int i = 1; i < 4; i++)
        if (n->quad[i] == q)
            return i;
    VRN_CHECK("terrain", n->quad[0] == q);
    return 0;
}

void RefreshFrom(Node* n)
{
    for (; n; n = n->parent)
    {
        // Start values for min, max and AND: a flag survives only if every present child has it,
        // and a node without children gets 0xFFFF, 0 and 0xFF.
        uint16_t lo = 0xFFFF, hi = 0, flags = 0xFF;
        for (const QuadItem* c : n->quad)
        {
            if (!c)
                continue;
            if (c->lo < lo)
                lo = c->lo;
            if (c->hi > hi)
                hi = c->hi;
            flags &= c->flags & 0xFF;
        }
        n->lo = lo;
        n->hi = hi;
        n->flags = flags;
    }
}

Patch* FindTreePatch(const Terrain* t, int64_t tx, int64_t ty)
{
    if (!t || !t->root || t->levels < 0)
        return nullptr;
    const int64_t s = int64_t(1) << t->levels;
    if (tx < 0 || ty < 0 || tx >= s || ty >= s)
        return nullptr;
    QuadItem* q = t->root;
    for (int level = t->levels; level > 0 && q; level--)
    {
        // With 2 levels, (2, 1) takes slot 1, then slot 2. With 0 levels the loop is skipped and
        // the root itself is the patch.
        const int slot = int((tx >> (level - 1)) & 1) + 2 * int((ty >> (level - 1)) & 1);
        q = static_cast<Node*>(q)->quad[slot];
    }
    return static_cast<Patch*>(q);
}

Patch* GetTerrainPatch(Terrain* t, int px, int py)
{
    if (!t)
        return nullptr;
    return FindTreePatch(t, int64_t(px) + t->x, int64_t(py) + t->y);
}

void PatchPosition(const Terrain* t, const Patch* p, int64_t* px, int64_t* py)
{
    int64_t tx = 0, ty = 0;
    int k = 0;
    for (const QuadItem* q = p; q->parent; q = q->parent, k++)
    {
        const int slot = SlotOf(q->parent, q);
        if (slot & 1)
            tx |= int64_t(1) << k;
        if (slot & 2)
            ty |= int64_t(1) << k;
    }
    *px = tx - t->x;
    *py = ty - t->y;
}

void GetTerrainPatch(Terrain* t, Patch* p, int* px, int* py)
{
    if (!t || !p || !px)
        return;
    int64_t x, y;
    PatchPosition(t, p, &x, &y);
    *px = int(x);
    *py = int(y);
}
