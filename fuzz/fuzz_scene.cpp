// A terrain section directly followed by a world section, without the
// material table between them, so the fuzzer works on the two sections
// alone; the loaded content is then put to use as the game does.
#include <cstring>

#include "core/game.h"
#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    Terrain* t = LoadTerrain(f);
    World* w = t ? LoadWorld(f) : nullptr;
    std::fclose(f);
    // Materials of mixed glyphs and colours.
    uint8_t* m = reinterpret_cast<uint8_t*>(GetMaterialArr());
    for (size_t i = 0; i < sizeof(Material) * 256; i++)
        m[i] = (uint8_t)(i * 37 + (i >> 9));
    fuzz::FillMeshes(w);
    RebuildWorld(w, true);
    fuzz::Exercise(t, w, fuzz::Seed(data, size));
    DeleteWorld(w);
    DeleteTerrain(t);
    return 0;
}
