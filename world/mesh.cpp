// Temporary stubs so callers link while the world is written.
#include "world/mesh.h"

int32_t bsp_tests, bsp_nodes, bsp_insts;

World* CreateWorld() { return nullptr; }
void DeleteWorld(World*) {}
Mesh* LoadMesh(World*, const char*, const char*) { return nullptr; }
Mesh* CreateMesh(World*, const char*) { return nullptr; }
bool UpdateMesh(Mesh*, const char*) { return false; }
void DeleteMesh(Mesh*) {}
Inst* CreateInst(Mesh*, int, const double*, const char*) { return nullptr; }
void DeleteInst(Inst*) {}
Mesh* GetFirstMesh(World*) { return nullptr; }
Mesh* GetLastMesh(World*) { return nullptr; }
Mesh* GetNextMesh(Mesh*) { return nullptr; }
Mesh* GetPrevMesh(Mesh*) { return nullptr; }
World* GetMeshWorld(Mesh* m) { return m->world; }
int GetMeshName(Mesh*, char* buf, int size) { if (buf && size > 0) buf[0] = 0; return 0; }
void GetMeshBBox(Mesh*, float*) {}
void* GetMeshCookie(Mesh*) { return nullptr; }
void SetMeshCookie(Mesh*, void*) {}
int GetMeshFaces(Mesh* m) { return m->faces; }
Mesh* GetInstMesh(Inst* i) { return i->mesh; }
int GetInstFlags(Inst* i) { return i->flags; }
void GetInstTM(Inst*, double*) {}
void RebuildWorld(World*, bool) {}
void QueryWorld(World*, int, const double (*)[4], void (*)(Mesh*, double*, void*), void*) {}
void QueryMesh(Mesh*, void (*)(float*, uint8_t*, uint32_t, void*), void*) {}
void QueryWorldBSP(World*, int, const double (*)[4], void (*)(int, const float*, void*), void*) {}
Inst* HitWorld(World*, const double*, const double*, double*, double*, bool) { return nullptr; }
bool SaveWorld(World*, FILE*) { return false; }
World* LoadWorld(FILE*) { return nullptr; }
