// The game data file as main reads it: terrain section, 256 material
// records, world section, from one stream.
#include "core/game.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f)
        return 0;
    Terrain* t = LoadTerrain(f);
    World* w = nullptr;
    if (t)
    {
        Material* m = GetMaterialArr();
        for (int i = 0; i < 256; i++)
            if (fread(m + i, 1, sizeof(Material), f) < sizeof(Material))
                break;
        w = LoadWorld(f);
        if (w)
            RebuildWorld(w, true);
    }
    fclose(f);
    DeleteWorld(w);
    DeleteTerrain(t);
    return 0;
}
