#pragma once
// Shared by the terrain tests: ownership, whole-tree checks and dumps.
#include <memory>
#include <string>

#include "terrain/terrain.h"

struct TerrainDeleter
{
    void operator()(Terrain* t) const { DeleteTerrain(t); }
};
using TerrainPtr = std::unique_ptr<Terrain, TerrainDeleter>;

// Empty when the tree is consistent: parent links, every node with a child,
// a root node with two or more, counts, and every node's lo/hi/flags equal
// to the summary of its children. Otherwise a description of the first fault.
std::string CheckTree(const Terrain* t);

// A text picture of the tree's shape, base and per-item summaries.
std::string DumpTree(const Terrain* t);

// Fills a patch's 25 heights from f(i, j) and updates it.
template <typename F>
void SetHeights(Patch* p, F f)
{
    uint16_t* h = GetTerrainHeightMap(p);
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
            h[i + 5 * j] = uint16_t(f(i, j));
    UpdateTerrainHeightMap(p);
}
