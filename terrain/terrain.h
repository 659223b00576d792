#pragma once
// Terrain: a sparse quadtree of square height-map patches.
//
// A patch is 8 world units wide, with 5x5 height samples every 2 units and
// 8x8 visual cells of 1 unit. Patches sit at integer patch coordinates (which
// may be negative); patch (px, py) covers x in [8px, 8px+8], y in [8py, 8py+8].
// Inner nodes summarise their subtree (lowest/highest height, neighbour bits)
// so queries and ray hits can skip whole subtrees.
//
// The terrain owns its nodes and patches; every Patch* and array pointer
// handed out stays valid until that patch or the terrain is deleted.
// Single-threaded: callers serialise all access.
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int HEIGHT_CELLS = 4;  // height cells along a patch side (5x5 samples)
constexpr int VISUAL_CELLS = 8;  // visual cells along a patch side (8x8 values)

struct Node;

// Common head of Node and Patch; an item at height 0 in the tree is a Patch.
struct QuadItem
{
    Node* parent;    // null for the root (and for a detached patch)
    uint16_t lo;     // lowest height in the item
    uint16_t hi;     // highest height in the item
    uint16_t flags;  // neighbour bits 0..7 (see directions below)
};

// Child slots: 0 lower-left, 1 lower-right, 2 upper-left, 3 upper-right.
struct Node : QuadItem
{
    QuadItem* quad[4];
};

struct Patch : QuadItem
{
    uint16_t visual[VISUAL_CELLS * VISUAL_CELLS];              // element u + 8v
    uint16_t height[(HEIGHT_CELLS + 1) * (HEIGHT_CELLS + 1)];  // element i + 5j, row 0 at the bottom
    uint16_t diag;                                             // bit cx + 4cy set: cell split along (cx+1,cy)-(cx,cy+1)
};

// Neighbour directions n (bits of flags), offsets in patch coordinates:
//   0 (-1,-1)  1 (0,-1)  2 (+1,-1)  3 (+1,0)  4 (+1,+1)  5 (0,+1)  6 (-1,+1)  7 (-1,0)
// The opposite of n is (n + 4) & 7; 0xAA masks the four edge neighbours.

struct Terrain
{
    int32_t x;        // base: tree x = patch x + x
    int32_t y;        // base: tree y = patch y + y
    int32_t levels;   // -1 empty, 0 the root is a patch, else the root is a Node
    QuadItem* root;   // null when empty
    int32_t nodes;    // Node records in the tree
    int32_t patches;  // Patch records in the tree
};

// Nine patches around a centre, element (dx+1) + 3(dy+1) for offset (dx, dy);
// element 4 is the centre, null where no patch exists.
struct Tap3x3
{
    Patch* p[9];

    // Recomputes the diagonal bits of the centre's cells and of the
    // neighbour cells that touch it.
    void Update();
};

// z < 0: an empty terrain; otherwise one patch at (0, 0) with all heights z.
// Null when out of memory.
Terrain* CreateTerrain(int z);

// Frees every patch, node and the terrain; null is accepted.
void DeleteTerrain(Terrain* t);

// The patch at (px, py), created with heights stitched to its neighbours
// (default height z) when absent. An existing patch is returned untouched.
// Null when out of memory or when px or py lies outside +-2^24 (the terrain
// stays as it was).
Patch* AddTerrainPatch(Terrain* t, int px, int py, int z);

// Removes and frees the patch at (px, py); false when there is none.
bool DelTerrainPatch(Terrain* t, int px, int py);

// The patch at (px, py), or null.
Patch* GetTerrainPatch(Terrain* t, int px, int py);

// Writes the patch coordinates of p; both outputs are written when px is not
// null (py must then be valid too), neither otherwise.
void GetTerrainPatch(Terrain* t, Patch* p, int* px, int* py);

// The patch at offset (dx, dy) from p, or null; (0, 0) gives p itself.
Patch* GetTerrainNeighbor(Patch* p, int dx, int dy);

// Number of patches (0 for null).
int GetTerrainPatches(Terrain* t);

// Memory held by the tree's patch and node records.
size_t GetTerrainBytes(Terrain* t);

// Reads / overwrites the base (x, y). Setting it moves every patch to new
// patch coordinates.
void GetTerrainBase(Terrain* t, int out[2]);
void SetTerrainBase(Terrain* t, const int in[2]);

// The 25 height samples / 64 visual values of a patch; writable.
uint16_t* GetTerrainHeightMap(Patch* p);
uint16_t* GetTerrainVisualMap(Patch* p);

uint16_t GetTerrainDiag(Patch* p);
void SetTerrainDiag(Patch* p, uint16_t diag);

// Writes the patch's lowest and highest height; either pointer may be null.
void GetTerrainLimits(Patch* p, uint16_t* lo, uint16_t* hi);

// Call after changing heights: recomputes the patch's limits, the diagonals
// around it and its ancestors' summaries. Neighbours' limits are not touched.
void UpdateTerrainHeightMap(Patch* p);

// Call after changing visual values; nothing to do at present.
void UpdateTerrainVisualMap(Patch* p);

// x, y: the patch's lower-left corner in world units (8 * patch coordinates);
// border: the query mask (AND 0xAA) with the bits of existing neighbours
// cleared, i.e. the sides on which the patch lies on the terrain's border.
using PatchCallback = void (*)(Patch* patch, int x, int y, int border, void* cookie);

// Calls cb for every patch whose box [x,x+8]x[y,y+8]x[lo,hi] is not wholly
// outside one of the planes (a point is inside when a*x+b*y+c*z+d > 0).
// Boxes of items on the border on a masked side reach down to height 0.
// count <= 0 reports every patch; more than 6 planes or a null cb reports
// nothing. Depth-first in slot order. cb must not add or delete patches.
void QueryTerrain(Terrain* t, int count, const double planes[][4], int mask, PatchCallback cb, void* cookie);

// Calls cb for every patch whose square meets the disc of radius r around
// (x, y). r <= 0 or a null cb reports nothing.
void QueryTerrain(Terrain* t, double x, double y, double r, int mask, PatchCallback cb, void* cookie);

// Intersects the line through p with direction v (v[2] must be negative) with
// the terrain surface. Returns the patch holding the highest intersection
// above p[2], writing it to hit and its upward (unnormalised) normal to nrm
// when nrm is not null; null otherwise, with hit = p (hit untouched for a null
// or empty terrain).
Patch* HitTerrain(Terrain* t, const double p[3], const double v[3], double hit[3], double nrm[3]);

// The recursive walks of HitTerrain, one per sign case of (v[0], v[1]):
// index (v[1] >= 0 ? 2 : 0) + (v[0] >= 0 ? 1 : 0). line is (p x v, v, p).
QuadItem* HitTerrain0(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3]);
QuadItem* HitTerrain1(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3]);
QuadItem* HitTerrain2(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3]);
QuadItem* HitTerrain3(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3]);

// Tests the 32 triangles of the patch with corner (X, Y) in world units;
// true when a higher intersection than hit[2] was found (hit, nrm updated).
bool HitPatch(Patch* p, int X, int Y, const double line[9], double hit[3], double nrm[3]);

// Surface height at the fractional position (u, w) in [0,1]^2 of the patch;
// -1 for a null patch or a position outside.
double HitTerrain(Patch* p, double u, double w);

// Reads a terrain section ("VRNT" header and patch records) from the stream
// and leaves the stream right after it. Null on a null stream or a damaged
// or short section (nothing is kept). Free the result with DeleteTerrain.
Terrain* LoadTerrain(FILE* f);

// Writes the terrain section; false for a null terrain or stream.
bool SaveTerrain(const Terrain* t, FILE* f);

// Writes the records of the subtree q at height level whose lower-left patch
// position is (px, py), children in slot order.
void SaveTree(FILE* f, int px, int py, int level, const QuadItem* q);

// Fills ring with the 16 border samples (lower edge left to right, right edge
// up, upper edge right to left, left edge down) that the patch at (px, py)
// has, or would get from AddTerrainPatch with default height z. Returns the
// existing patch, or null when there is none.
Patch* CalcTerrainGhost(Terrain* t, int px, int py, int z, uint16_t ring[16]);

// Makes the patch at (px, py) hold exactly these heights, visual values and
// diagonals, creating it when absent (neighbour bits set on both sides):
// limits and summaries follow, and no other patch's heights or diagonals
// change, so a patch is put back exactly as it was. Null when out of memory
// or out of range (the terrain stays as it was).
Patch* PutTerrainPatch(Terrain* t, int px, int py, const uint16_t height[25], const uint16_t visual[64], uint16_t diag);

// Unlinks p from the tree without freeing it and writes its patch coordinates
// (each output only when not null). Returns the size of a patch record, or 0
// when p is not linked into t.
size_t TerrainDetach(Terrain* t, Patch* p, int* px, int* py);

// Links a record detached with TerrainDetach at (px, py), setting the
// neighbour bits on both sides from the patches now around it. Returns the
// size of a patch record, or 0 when the position is taken, p is linked, the
// position is out of range or memory runs out; the record then stays
// detached.
size_t TerrainAttach(Terrain* t, Patch* p, int px, int py);

// Frees a detached patch; returns the size of a patch record.
size_t TerrainDispose(Patch* p);
