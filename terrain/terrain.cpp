// Creation, deletion and whole-terrain accessors.
#include <new>

#include "terrain/tree.h"

Terrain* CreateTerrain(int z)
{
    Terrain* t = new (std::nothrow) Terrain();
    if (!t)
        return nullptr;
    t->levels = -1;
    if (z < 0)
        return t;
    Patch* p = NewPatch();
    if (!p)
    {
        delete t;
        return nullptr;
    }
    InitFlatPatch(p, uint16_t(z));
    t->root = p;
    t->levels = 0;
    t->patches = 1;
    return t;
}

// The records carry no type tag and no virtual destructor, so level must be exact for the right
// type to be deleted. Children go first, while their node can still be read.
static void FreeItem(QuadItem* q, int level)
{
    if (!q)
        return;
    if (level == 0)
    {
        delete static_cast<Patch*>(q);
        return;
    }
    Node* n = static_cast<Node*>(q);
    for (QuadItem* c : n->quad)
        FreeItem(c, level - 1);
    delete n;
}

void DeleteTerrain(Terrain* t)
{
    if (!t)
        return;
    // An empty terrain has a null root, so its level of -1 is never used.
    FreeItem(t->root, t->levels);
    delete t;
}

int GetTerrainPatches(Terrain* t)
{
    return t ? t->patches : 0;
}

size_t GetTerrainBytes(Terrain* t)
{
    if (!t)
        return 0;
    return size_t(t->patches) * sizeof(Patch) + size_t(t->nodes) * sizeof(Node);
}

void GetTerrainBase(Terrain* t, int out[2])
{
    if (!t || !out)
        return;
    out[0] = t->x;
    out[1] = t->y;
}

void SetTerrainBase(Terrain* t, const int in[2])
{
    if (!t || !in)
        return;
    // Only the base changes. The tree and the neighbour bits stay valid because all patches shift
    // together.
    t->x = in[0];
    t->y = in[1];
}
