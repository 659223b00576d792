// Loading the game data file: terrain section, material table, world
// section, then every mesh from its own file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "terrain/terrain.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/mesh.h"

namespace {
// Builds game data files from the fixtures' sections, loads them into the global content and
// checks how much of each part arrived. LoadAndFree notes the outcome as plain flags and counts
// before it frees the content, so nothing in Loaded points at freed memory. The material table can
// still be read after that, and the tests compare it with the file's bytes. They fill it with a
// known byte before each load, which shows what the load wrote, and zero it at the end because it
// is shared.
struct Loaded
{
    bool ok;
    bool has_terrain;
    bool has_world;
};

// Loads, notes what came in and frees the content again.
Loaded LoadAndFree(const std::string& path, const std::string& prefix, int* box_faces = nullptr,
                   int* missing_faces = nullptr)
{
    // Braced initializers run from left to right, so the load is done before the two globals are
    // read.
    Loaded l = {LoadGameData(path.c_str(), prefix.c_str()), terrain != nullptr, world != nullptr};
    if (world)
        for (Mesh* m = GetFirstMesh(world); m; m = GetNextMesh(m))
        {
            char name[256];
            GetMeshName(m, name, sizeof name);
            // A count is written only when the world lists a mesh of that name, so a caller's -1
            // left in place means not listed, while 0 means listed but empty.
            if (box_faces && std::strcmp(name, "box.ply") == 0)
                *box_faces = GetMeshFaces(m);
            if (missing_faces && std::strcmp(name, "missing.ply") == 0)
                *missing_faces = GetMeshFaces(m);
        }
    // Runs after a failed load too, since the terrain may have come in before the failure.
    FreeGameContent();
    return l;
}

void FillMaterials(uint8_t byte)
{
    std::memset(GetMaterialArr(), byte, sizeof(Material) * 256);
}

const uint8_t* MaterialBytes()
{
    return reinterpret_cast<const uint8_t*>(GetMaterialArr());
}
}  // namespace

TEST(LoadGameData, CompleteFileFillsTheTableAndReadsTheWorldBehindIt)
{
    TempDir dir;
    const std::string table = MaterialTable();
    WriteFile(dir.File("vrn/game.vrn"), TerrainSection(3, 100) + table + WorldSection(0, 0, 100));
    WriteFile(dir.File("meshes/box.ply"), BoxPly());
    FillMaterials(0xEE);
    int box_faces = -1, missing_faces = -1;
    Loaded l = LoadAndFree(dir.File("vrn/game.vrn"), dir.Path() + "/", &box_faces, &missing_faces);
    EXPECT_TRUE(l.ok);
    EXPECT_TRUE(l.has_terrain);
    EXPECT_TRUE(l.has_world);
    EXPECT_EQ(std::memcmp(MaterialBytes(), table.data(), table.size()), 0);
    // The cube's six quads are twelve triangles; a mesh without a file
    // stays empty and does not stop the others.
    EXPECT_EQ(box_faces, 12);
    EXPECT_EQ(missing_faces, 0);
    FillMaterials(0);
}

TEST(LoadGameData, ShortOrDamagedFiles)
{
    TempDir dir;
    const std::string terrain_bytes = TerrainSection(2, 100), table = MaterialTable();
    const std::string world_bytes = WorldSection(0, 0, 100);
    struct Case
    {
        const char* name;
        std::string data;  // "-": no file
        bool terrain, world;
        size_t table_bytes;  // how much of the table came in; the rest is untouched
    };
    // The sections are read in order and what came in before the damage stays. The half record
    // case keeps 100 * 512 + 256 = 51456 bytes of the table, and the terrain with them, though the
    // load as a whole fails.
    const Case cases[] = {
        {"no file", "-", false, false, 0},
        {"empty file", "", false, false, 0},
        {"damaged terrain section", "VRNX" + terrain_bytes.substr(4) + table + world_bytes, false, false, 0},
        {"terrain section only", terrain_bytes, true, false, 0},
        {"ends after 100.5 records", terrain_bytes + table.substr(0, 100 * 512 + 256), true, false, 100 * 512 + 256},
        {"ends one byte short of the table", terrain_bytes + table.substr(0, table.size() - 1), true, false,
         table.size() - 1},
        {"table without a world section", terrain_bytes + table, true, false, table.size()},
        {"world section cut short", terrain_bytes + table + world_bytes.substr(0, world_bytes.size() - 3), true, false,
         table.size()},
    };
    for (const Case& c : cases)
    {
        // Each case has a file name of its own, so "no file" cannot find one written by another
        // case.
        const std::string path = dir.File(std::string("vrn/") + c.name);
        if (c.data != "-")
            WriteFile(path, c.data);
        FillMaterials(0xEE);
        Loaded l = LoadAndFree(path, dir.Path() + "/");
        EXPECT_FALSE(l.ok) << c.name;
        EXPECT_EQ(l.has_terrain, c.terrain) << c.name;
        EXPECT_EQ(l.has_world, c.world) << c.name;
        const uint8_t* m = MaterialBytes();
        EXPECT_EQ(std::memcmp(m, table.data(), c.table_bytes), 0) << c.name;
        // Counts the fill bytes from the end of the part read. They must reach the end of the
        // table: in the half record case the run starts at byte 51456, and one changed byte would
        // stop it short.
        size_t untouched = 0;
        while (c.table_bytes + untouched < table.size() && m[c.table_bytes + untouched] == 0xEE)
            untouched++;
        EXPECT_EQ(c.table_bytes + untouched, table.size()) << c.name << ": bytes after the read part changed";
    }
    FillMaterials(0);
}
