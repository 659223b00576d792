// One PLY mesh file, read into a mesh of a world with an instance, then the
// tree rebuilt over it.
#include "memfile.h"
#include "world/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    World* w = CreateWorld();
    Mesh* m = CreateMesh(w, "fuzz");
    CreateInst(m, INST_USE_TREE, nullptr, nullptr);
    UpdateMesh(m, file.path());
    RebuildWorld(w, true);
    DeleteWorld(w);
    return 0;
}
