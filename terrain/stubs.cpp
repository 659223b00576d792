/*
 * Supplies definitions of the terrain functions that do no work and return null, zero, false or
 * -1. The exceptions are the height, visual and diagonal getters, which still read the patch they
 * are given. CreateTerrain returns null, which a caller takes for lack of memory, so no terrain
 * ever comes from here. The signatures match those defined in the other terrain sources, so a
 * program can link only one of the two sets.
 */
#include "terrain/terrain.h"

void Tap3x3::Update() {}
Terrain* CreateTerrain(int) { return nullptr; }
void DeleteTerrain(Terrain*) {}
Patch* AddTerrainPatch(Terrain*, int, int, int) { return nullptr; }
bool DelTerrainPatch(Terrain*, int, int) { return false; }
Patch* GetTerrainPatch(Terrain*, int, int) { return nullptr; }
// The outputs are not written, so a caller must not read them unless it has set them itself.
void GetTerrainPatch(Terrain*, Patch*, int*, int*) {}
Patch* GetTerrainNeighbor(Patch*, int, int) { return nullptr; }
int GetTerrainPatches(Terrain*) { return 0; }
size_t GetTerrainBytes(Terrain*) { return 0; }
void GetTerrainBase(Terrain*, int[2]) {}
void SetTerrainBase(Terrain*, const int[2]) {}
uint16_t* GetTerrainHeightMap(Patch* p) { return p ? p->height : nullptr; }
uint16_t* GetTerrainVisualMap(Patch* p) { return p ? p->visual : nullptr; }
uint16_t GetTerrainDiag(Patch* p) { return p ? p->diag : 0; }
void SetTerrainDiag(Patch*, uint16_t) {}
void GetTerrainLimits(Patch*, uint16_t*, uint16_t*) {}
void UpdateTerrainHeightMap(Patch*) {}
void UpdateTerrainVisualMap(Patch*) {}
// The callback is never called, which looks the same as a query that meets no patch.
void QueryTerrain(Terrain*, int, const double[][4], int, PatchCallback, void*) {}
void QueryTerrain(Terrain*, double, double, double, int, PatchCallback, void*) {}
Patch* HitTerrain(Terrain*, const double[3], const double[3], double[3], double[3]) { return nullptr; }
QuadItem* HitTerrain0(QuadItem*, int, int, int, const double[9], double[3], double[3]) { return nullptr; }
QuadItem* HitTerrain1(QuadItem*, int, int, int, const double[9], double[3], double[3]) { return nullptr; }
QuadItem* HitTerrain2(QuadItem*, int, int, int, const double[9], double[3], double[3]) { return nullptr; }
QuadItem* HitTerrain3(QuadItem*, int, int, int, const double[9], double[3], double[3]) { return nullptr; }
bool HitPatch(Patch*, int, int, const double[9], double[3], double[3]) { return false; }
// -1 is also the answer for a position outside a patch.
double HitTerrain(Patch*, double, double) { return -1; }
Terrain* LoadTerrain(FILE*) { return nullptr; }
bool SaveTerrain(const Terrain*, FILE*) { return false; }
void SaveTree(FILE*, int, int, int, const QuadItem*) {}
Patch* CalcTerrainGhost(Terrain*, int, int, int, uint16_t[16]) { return nullptr; }
size_t TerrainDetach(Terrain*, Patch*, int*, int*) { return 0; }
size_t TerrainAttach(Terrain*, Patch*, int, int) { return 0; }
size_t TerrainDispose(Patch*) { return 0; }
