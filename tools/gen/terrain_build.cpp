// Building the terrain's patches from the height field.
#include "tools/gen/gen.h"

#include "terrain/terrain.h"

#include <cstring>

// Builds the terrain in three passes over the same square of patches: add them all, fill their
// heights and cell visuals, then update each one. A patch that cannot be added deletes the whole
// terrain and returns null, so the caller gets either a complete terrain or nothing.
Terrain* BuildTerrain(const HeightField& f)
{
    Terrain* t = CreateTerrain(-1);
    if (!t)
        return nullptr;
    for (int py = 0; py < f.size; py++)
        for (int px = 0; px < f.size; px++)
            if (!AddTerrainPatch(t, f.origin + px, f.origin + py, kWaterLevel))
            {
                DeleteTerrain(t);
                return nullptr;
            }
    for (int py = 0; py < f.size; py++)
        for (int px = 0; px < f.size; px++)
        {
            Patch* p = GetTerrainPatch(t, f.origin + px, f.origin + py);
            uint16_t* hm = GetTerrainHeightMap(p);
            uint16_t* vm = GetTerrainVisualMap(p);
            // Neighbouring patches share their border samples: i = 4 of patch 0 and i = 0 of patch
            // 1 both read column 4. The field therefore needs 4 * size + 1 samples a side.
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 5; i++)
                    hm[i + 5 * j] = f.h[(size_t)(4 * py + j) * f.samples + 4 * px + i];
            int wx = 8 * (f.origin + px), wy = 8 * (f.origin + py);
            for (int v = 0; v < 8; v++)
                for (int u = 0; u < 8; u++)
                    vm[u + 8 * v] = CellVisual(f, wx + u, wy + v);
        }
    // Diagonals follow the heights once every patch holds its own samples.
    for (int py = 0; py < f.size; py++)
        for (int px = 0; px < f.size; px++)
            UpdateTerrainHeightMap(GetTerrainPatch(t, f.origin + px, f.origin + py));
    return t;
}
