// One PLY mesh file, read into a mesh of a world with placed instances, the
// tree rebuilt over it, then queried, hit, rendered and walked into.
#include "exercise.h"
#include "memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    World* w = CreateWorld();
    Mesh* m = CreateMesh(w, "fuzz");
    CreateInst(m, INST_USE_TREE, nullptr, nullptr);
    // Standing on the ground by the start, turned and scaled.
    const double tm[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 16, 0, 1, 14, 100, 1};
    CreateInst(m, INST_USE_TREE, tm, nullptr);
    bool read = UpdateMesh(m, file.path());
    RebuildWorld(w, true);
    if (read)
    {
        Terrain* t = CreateTerrain(100);
        AddTerrainPatch(t, 0, 1, 90);
        fuzz::Exercise(t, w, fuzz::Seed(data, size));
        DeleteTerrain(t);
    }
    DeleteWorld(w);
    return 0;
}
