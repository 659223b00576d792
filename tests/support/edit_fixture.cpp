// The edit tests' small land, loading game data as the game does, the
// descriptions that compare lands and worlds, and random edits.
#include "tests/support/edit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

// Builds a small land and its models on disk, then loads them back through the section loaders, so
// tests start from what a file gives rather than from objects built in memory. The sections have
// one fixed order, terrain, material table, world, which the writer and LoadedGame::Load must both
// keep. The describing functions turn a loaded state into strings that SameBytes compares, and
// RandomEdit reads the state only for its next instance number.
std::string BoxPly(float x0, float y0, float z0, float x1, float y1, float z1)
{
    std::ostringstream s;
    s << "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
      << "element face 6\nproperty list uchar uint vertex_indices\nend_header\n";
    // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is thus x1,
    // y0, z1, and the faces below rely on this numbering.
    for (int k = 0; k < 8; k++)
        s << ((k & 1) ? x1 : x0) << " " << ((k & 2) ? y1 : y0) << " " << ((k & 4) ? z1 : z0) << "\n";
    s << "4 0 2 3 1\n4 4 5 7 6\n4 0 1 5 4\n4 2 6 7 3\n4 0 4 6 2\n4 1 3 7 5\n";
    return s.str();
}

// An unrotated, unscaled transform with the position in the last four elements, so x, y and z are
// elements 12 to 14.
std::vector<double> Placed(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

}  // namespace

// The edit state was made over the world and the terrain, so it goes before them.
LoadedGame::~LoadedGame()
{
    DeleteEditState(state);
    DeleteWorld(world);
    DeleteTerrain(terrain);
}

bool LoadedGame::Load(const std::string& path, const std::string& mesh_dir, std::string* why)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
    {
        *why = "cannot open " + path;
        return false;
    }
    terrain = LoadTerrain(f);
    materials.assign(MATERIAL_TABLE_BYTES, '\0');
    const bool table = fread(materials.data(), 1, materials.size(), f) == materials.size();
    // The world is read only if both sections before it were complete, since the file position
    // means nothing after a failed one.
    world = terrain && table ? LoadWorld(f) : nullptr;
    // Bytes left after the world also count as a refusal, so a loader that stops short is noticed.
    const bool at_end = fgetc(f) == EOF;
    fclose(f);
    if (!terrain || !table || !world || !at_end)
    {
        *why = path + ": a section is refused";
        return false;
    }
    // The meshes listed by the world get their geometry here, from the file in mesh_dir that bears
    // their name.
    for (Mesh* m = GetFirstMesh(world); m; m = GetNextMesh(m))
    {
        char name[256];
        GetMeshName(m, name, sizeof name);
        name[255] = 0;
        UpdateMesh(m, (mesh_dir + "/" + name).c_str());
    }
    // The meshes no instance uses yet, so that they can be placed.
    for (const char* name : {"box.ply", "tall.ply"})
    {
        // A mesh the world already lists is not loaded again, which would give two meshes of one
        // name.
        bool have = false;
        for (Mesh* m = GetFirstMesh(world); m; m = GetNextMesh(m))
        {
            char n[256];
            GetMeshName(m, n, sizeof n);
            have = have || strcmp(n, name) == 0;
        }
        if (!have)
            LoadMesh(world, (mesh_dir + "/" + name).c_str(), name);
    }
    state = CreateEditState(terrain, world);
    return true;
}

EditScene::EditScene(int n) : size(n)
{
    WriteFile(dir_.File("meshes/box.ply"), BoxPly(-1, -1, 0, 1, 1, 32));
    WriteFile(dir_.File("meshes/tall.ply"), BoxPly(-0.5f, -0.5f, 0, 0.5f, 0.5f, 96));

    Terrain* t = CreateTerrain(-1);
    // For n of 4 the patches run from -2 to 1 on both axes.
    const int first = -n / 2;
    for (int py = first; py < first + n; py++)
        for (int px = first; px < first + n; px++)
            AddTerrainPatch(t, px, py, 0);
    for (int py = first; py < first + n; py++)
        for (int px = first; px < first + n; px++)
        {
            Patch* p = GetTerrainPatch(t, px, py);
            uint16_t* h = GetTerrainHeightMap(p);
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 5; i++)
                {
                    // Whole-terrain sample coordinates, so shared samples agree.
                    const int x = 8 * px + 2 * i, y = 8 * py + 2 * j;
                    // The slope plus a hill that ends where x * x + y * y reaches 120. At the
                    // origin this is 900 + 600 = 1500; at x 8, y 0 it is 900 + 32 + 280 = 1212.
                    // Patch 0 with i 4 and patch 1 with i 0 both give x 8, hence the same height.
                    h[i + 5 * j] = uint16_t(900 + 4 * x + 2 * y + std::max(0, 600 - 5 * (x * x + y * y)));
                }
            uint16_t* v = GetTerrainVisualMap(p);
            for (int k = 0; k < 64; k++)
                v[k] = uint16_t(((k % 8) + (k / 8)) % 2 ? 2 : 1);
        }
    for (int py = first; py < first + n; py++)
        for (int px = first; px < first + n; px++)
            UpdateTerrainHeightMap(GetTerrainPatch(t, px, py));

    World* w = CreateWorld();
    Mesh* box = LoadMesh(w, (MeshDir() + "/box.ply").c_str(), "box.ply");
    Mesh* tall = LoadMesh(w, (MeshDir() + "/tall.ply").c_str(), "tall.ply");
    EXPECT_TRUE(box && tall);
    CreateInst(box, INST_USE_TREE, Placed(3, 5, 1000).data(), "box_000");
    CreateInst(tall, INST_USE_TREE, Placed(-6, 2, 1100).data(), "tall_000");
    CreateInst(box, INST_USE_TREE, Placed(10, -9, 950).data(), "box_001");

    std::string table(MATERIAL_TABLE_BYTES, '\0');
    // k * 7 alone repeats every 256 bytes; the shifted term adds one per 512 bytes, so blocks
    // further along differ from the first.
    for (size_t k = 0; k < table.size(); k++)
        table[k] = char(k * 7 + (k >> 9));
    FILE* f = fopen(GamePath().c_str(), "wb");
    EXPECT_NE(f, nullptr);
    SaveTerrain(t, f);
    fwrite(table.data(), 1, table.size(), f);
    SaveWorld(w, f);
    fclose(f);
    // The built objects are dropped before the load, so the tests see only what went through the
    // file.
    DeleteWorld(w);
    DeleteTerrain(t);

    std::string why;
    EXPECT_TRUE(game.Load(GamePath(), MeshDir(), &why)) << why;
}

std::string GameDataBytes(EditState* state, const std::string& materials)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    std::string why;
    EXPECT_TRUE(WriteGameData(f, state, materials.data(), &why)) << why;
    // data and size are settled only once the stream is closed, and the buffer is then the
    // caller's to free.
    fclose(f);
    std::string out(data, size);
    free(data);
    return out;
}

std::string DescribeTerrain(Terrain* t)
{
    std::map<std::pair<int, int>, std::string> patches;
    QueryTerrain(
        t, 0, nullptr, 0,
        [](Patch* p, int x, int y, int, void* cookie) {
            // 25 heights of two bytes make 50, and 64 visual values of two bytes make the 128
            // below.
            std::string s(reinterpret_cast<const char*>(GetTerrainHeightMap(p)), 50);
            s.append(reinterpret_cast<const char*>(GetTerrainVisualMap(p)), 128);
            const uint16_t d = GetTerrainDiag(p);
            s.append(reinterpret_cast<const char*>(&d), 2);
            (*static_cast<std::map<std::pair<int, int>, std::string>*>(cookie))[{x / 8, y / 8}] = s;
        },
        &patches);
    // The map is sorted by patch coordinates, so the order in which the query met the patches does
    // not show.
    std::string out;
    for (const auto& [at, bytes] : patches)
        out += std::to_string(at.first) + "," + std::to_string(at.second) + ":" + bytes + ";";
    return out;
}

std::string DescribeWorld(EditState* state)
{
    std::string out;
    // Numbers without an instance are skipped and the numbers themselves are not written, so only
    // the order of the instances counts. Transforms go in as raw bytes, which makes the comparison
    // exact.
    for (uint32_t id = 0; id < GetNextInstanceId(state); id++)
    {
        Inst* inst = GetInstance(state, id);
        if (!inst)
            continue;
        char mesh[256];
        GetMeshName(GetInstMesh(inst), mesh, sizeof mesh);
        double tm[16];
        GetInstTM(inst, tm);
        int len;
        const char* name = GetInstName(inst, &len);
        out += mesh + std::string(":") + std::string(reinterpret_cast<const char*>(tm), sizeof tm) +
               std::to_string(GetInstFlags(inst)) + ":" + std::string(name ? name : "", size_t(len)) + ";";
    }
    return out;
}

Edit RandomEdit(std::mt19937& rng, EditState* state, int size, bool undo)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int half = size * 4 * 16;  // half the land, in sixteenths
    Edit e;
    // With undo off the draw stops at kind 12; with it on, a quarter of the edits are made Undo or
    // Redo besides those drawn here, so that histories get used.
    const int kinds = undo ? 14 : 12;
    e.kind = EditKind(pick(1, kinds));
    if (undo && pick(0, 3) == 0)
        e.kind = pick(0, 1) ? EditKind::Undo : EditKind::Redo;
    e.x = pick(-half - 64, half + 64);
    e.y = pick(-half - 64, half + 64);
    e.z = pick(800 * 16, 1600 * 16);
    // Four draws in five stay at 10 or below; the fifth may go up to the limit.
    e.radius = uint16_t(pick(0, 4) ? pick(1, 10) : pick(1, EDIT_MAX_RADIUS));
    e.strength = uint16_t(e.kind == EditKind::Smooth ? pick(1, 256) : pick(1, 900));
    e.height = uint16_t(pick(0, 2000));
    e.mask = uint16_t(pick(0, 1) ? 0x00FF : pick(1, 0xFFFF));
    // Masked so that the value has no bits outside the mask.
    e.value = uint16_t(pick(0, 0xFFFF) & e.mask);
    // Three in four are multiples of 16384, a quarter of the 16-bit range; the rest are any angle.
    e.angle = uint16_t(pick(0, 3) ? pick(0, 3) * 16384 : pick(0, 65535));
    e.scale = uint16_t(pick(0, 1) ? 256 : pick(EDIT_MIN_SCALE, 1024));
    // The upper bound is included, so a number not given out yet can come up and be refused.
    e.id = uint32_t(pick(0, int(GetNextInstanceId(state))));
    const int r = pick(0, 9);
    e.mesh = r < 5 ? "box.ply" : r < 9 ? "tall.ply" : "none.ply";
    // Patch edits count in patches, not sixteenths, so the position is drawn again: for size 4
    // from -4 to 3, two patches beyond the land on each side.
    if (e.kind == EditKind::AddPatch || e.kind == EditKind::DeletePatch)
    {
        e.x = pick(-size / 2 - 2, size / 2 + 1);
        e.y = pick(-size / 2 - 2, size / 2 + 1);
    }
    return e;
}

testing::AssertionResult SameBytes(const std::string& a, const std::string& b)
{
    if (a == b)
        return testing::AssertionSuccess();
    // When one string is the start of the other, this ends at the shorter one's size.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        at++;
    return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
                                       << at;
}
