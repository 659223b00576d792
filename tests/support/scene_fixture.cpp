// Writing the small scene for tests that run the game.
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terrain/terrain.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/mesh.h"

namespace {
// Runs save(stream) on a memory stream and returns what it wrote.
template <typename F>
std::string SaveToString(F save)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    EXPECT_NE(f, nullptr);
    if (!f)
        return {};
    EXPECT_TRUE(save(f));
    // The stream sets data and size for good only at the close, so they are read after it; the
    // buffer is malloc'ed and freed here.
    std::fclose(f);
    std::string out(data, size);
    std::free(data);
    return out;
}
}  // namespace

std::string TerrainSection(int size, int z)
{
    // -1 gives a terrain without patches; a height would already put one at 0, 0.
    Terrain* t = CreateTerrain(-1);
    // Size 12 covers -6 to 5, size 5 covers -2 to 2.
    const int first = -size / 2;
    for (int py = first; py < first + size; py++)
        for (int px = first; px < first + size; px++)
        {
            Patch* p = AddTerrainPatch(t, px, py, z);
            EXPECT_NE(p, nullptr);
            if (!p)
                continue;
            uint16_t* visual = GetTerrainVisualMap(p);
            for (int v = 0; v < VISUAL_CELLS; v++)
                for (int u = 0; u < VISUAL_CELLS; u++)
                    visual[u + VISUAL_CELLS * v] = (u + v) % 2 ? 2 : 1;
            UpdateTerrainVisualMap(p);
        }
    std::string out = SaveToString([&](FILE* f) { return SaveTerrain(t, f); });
    DeleteTerrain(t);
    return out;
}

std::string WorldSection(double x, double y, double z)
{
    World* w = CreateWorld();
    Mesh* box = CreateMesh(w, "box.ply");
    Mesh* missing = CreateMesh(w, "missing.ply");
    // Column by column: the identity, with the position in elements 12 to 14.
    double tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    EXPECT_NE(CreateInst(box, INST_USE_TREE, tm, "box"), nullptr);
    // The second instance stands 6 further along x: at 12, 20, 120 for the scene's box at 6, 20,
    // 120.
    tm[12] += 6;
    EXPECT_NE(CreateInst(missing, INST_USE_TREE, tm, "ghost"), nullptr);
    std::string out = SaveToString([&](FILE* f) { return SaveWorld(w, f); });
    DeleteWorld(w);
    return out;
}

std::string MaterialTable()
{
    // The table is a plain run of records: 256 * 512 = 131072 bytes.
    static_assert(sizeof(Material) == 512);
    std::string out(256 * sizeof(Material), '\0');
    for (int m = 0; m < 256; m++)
    {
        Material rec;
        // Fills the whole record, so bytes not set below are known too: record 3 is all 0x03, and
        // records 1 and 2 keep their index outside the shade cells.
        std::memset(&rec, m, sizeof rec);
        if (m == 1 || m == 2)
            for (auto& row : rec.shade)
                for (MatCell& c : row)
                {
                    const uint8_t fg1[3] = {255, 0, 0}, bg1[3] = {0, 0, 255};
                    const uint8_t fg2[3] = {0, 255, 0}, bg2[3] = {255, 255, 0};
                    std::memcpy(c.fg, m == 1 ? fg1 : fg2, 3);
                    std::memcpy(c.bg, m == 1 ? bg1 : bg2, 3);
                    c.gl = m == 1 ? '#' : '+';
                    c.spare = 0;
                }
        std::memcpy(&out[(size_t)m * sizeof rec], &rec, sizeof rec);
    }
    return out;
}

std::string BoxPly()
{
    // Vertices 0 to 3 are the white bottom at z 0, 4 to 7 the reddish top at z 32. Each face lists
    // its corners counter-clockwise seen from outside: 4 5 6 7 faces up, 0 3 2 1 down.
    return "ply\n"
           "format ascii 1.0\n"
           "element vertex 8\n"
           "property float x\nproperty float y\nproperty float z\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
           "element face 6\n"
           "property list uchar uint vertex_indices\n"
           "end_header\n"
           "-1 -1 0 255 255 255 255\n1 -1 0 255 255 255 255\n1 1 0 255 255 255 255\n-1 1 0 255 255 255 255\n"
           "-1 -1 32 200 50 50 255\n1 -1 32 200 50 50 255\n1 1 32 200 50 50 255\n-1 1 32 200 50 50 255\n"
           "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
}

void WriteScene(const std::string& dir)
{
    WritePlayerSprite(dir + "/sprites/player.xp");
    // The sections follow each other without separators, so their order is part of the format. The
    // box stands at the height of the ground, 120.
    WriteFile(dir + "/vrn/game.vrn", TerrainSection(12, 120) + MaterialTable() + WorldSection(6, 20, 120));
    WriteFile(dir + "/meshes/box.ply", BoxPly());
}
