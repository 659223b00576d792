#pragma once
// Quadtree internals shared by the terrain's source files.
#include <cstdint>

#include "terrain/terrain.h"

// Patch coordinates are kept within +-kMaxCoord and the tree within kMaxLevels
// so that world units (8 per patch) of every corner and side fit in an int.
constexpr int64_t kMaxCoord = int64_t(1) << 24;
constexpr int kMaxLevels = 27;

// Offsets of the eight neighbour directions.
extern const int kDirX[8];
extern const int kDirY[8];

// Allocation; null when out of memory.
Patch* NewPatch();
Node* NewNode(Node* parent);

// All heights z, limits z, no flags, no diagonals, visual values 0.
void InitFlatPatch(Patch* p, uint16_t z);

// Recomputes lo and hi of a patch from its 25 samples.
void CalcPatchLimits(Patch* p);

// Slot of q in n (1..3 checked, otherwise it must be slot 0).
int SlotOf(const Node* n, const QuadItem* q);

// Recomputes the summaries of n and of every node above it.
void RefreshFrom(Node* n);

// The patch at tree coordinates (tx, ty), or null.
Patch* FindTreePatch(const Terrain* t, int64_t tx, int64_t ty);

// Neighbours of tree position (tx, ty) in direction order; returns the mask
// of the directions that have one.
int FindNeighbours(const Terrain* t, int64_t tx, int64_t ty, Patch* nb[8]);

// Links p into the tree at patch position (px, py), growing the tree and
// creating nodes as needed. Heights and flags are not touched; summaries are
// not refreshed.
enum class LinkResult
{
    Linked,
    Occupied,
    Failed
};
LinkResult LinkPatch(Terrain* t, Patch* p, int64_t px, int64_t py, Patch** occupant);

// Sets the neighbour bits of p (at tree position tx, ty) and the opposite bit
// of every neighbour, refreshing the summaries of neighbours that changed.
// Returns the neighbours through nb and their mask.
int JoinNeighbours(Terrain* t, Patch* p, int64_t tx, int64_t ty, Patch* nb[8]);

// Takes p out of the tree without freeing it: frees emptied nodes, collapses
// the root, clears the neighbours' bits towards p and refreshes every summary
// that changed. p keeps its contents and flags; its parent becomes null.
void UnlinkPatch(Terrain* t, Patch* p, int64_t px, int64_t py);

// Patch coordinates of a linked patch.
void PatchPosition(const Terrain* t, const Patch* p, int64_t* px, int64_t* py);

// Border samples a patch gets from its neighbours nb (mask of those present),
// with z at free corners and interpolated free edges. Writes only the 16
// border samples of h.
void StitchBorder(Patch* const nb[8], int mask, uint16_t z, uint16_t h[25]);

// Inverse-distance means of the border for the nine inner samples.
void FillInner(uint16_t h[25]);

// Runs Tap3x3::Update around p with its eight neighbours.
void UpdateDiagonalsAround(Patch* p);
