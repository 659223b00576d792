#pragma once
// Helpers shared by the world's source files.
#include "core/list.h"
#include "world/mesh.h"

// Longest name the world file holds (its reader keeps names in 256 bytes).
constexpr int kMaxNameLen = 255;

// Deepest tree construction builds; a set that would go deeper becomes one
// leaf, so no walk recurses without bound.
constexpr int kMaxTreeDepth = 256;

// Heap copy of len bytes plus a terminator (delete[]).
char* CopyName(const char* s, int32_t len);

// Appends the instance at the tail of the world's loose list (parent and
// next cleared).
void AppendLoose(World* world, Inst* inst);

// A new mesh without geometry named by a copy of len bytes of name, at the
// tail of the world's mesh list.
Mesh* NewMesh(World* world, const char* name, int32_t len);

// A new loose instance; name may be null (then name_len is 0).
Inst* NewInst(Mesh* mesh, int flags, const double* tm, const char* name, int32_t name_len);

// The instance box from its mesh's vertices and transform; for a mesh without
// vertices, the point the transform gives the mesh origin.
void ComputeInstBox(Inst* inst);

// A name the mesh directory can hold as one file: not empty, not "." or
// "..", no "/" and no zero byte.
bool IsPlainFileName(const char* name, int32_t len);

// Box helpers, six floats min x, max x, min y, max y, min z, max z.
void CopyBox(float* dst, const float* src);
void WidenBox(float* box, const float* other);
