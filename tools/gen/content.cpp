// Writing the whole content directory from one seed.
#include "tools/gen/gen.h"

#include "core/game.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// A short write counts as failure, and so does a failed close, since buffered data may reach the
// disk only then. The close comes first in the condition so that it runs in either case.
bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// The world section is written by the world module itself from meshes loaded
// through its own PLY reader, so a model it would refuse cannot slip through.
World* BuildWorld(const std::string& mesh_dir, const std::vector<MeshKind>& kinds,
                  const std::vector<Placement>& placements, std::string* err)
{
    World* w = CreateWorld();
    if (!w)
    {
        *err = "out of memory";
        return nullptr;
    }
    // Reads the files back from mesh_dir, so they must have been written before this is called.
    for (const MeshKind& k : kinds)
        if (!LoadMesh(w, (mesh_dir + "/" + k.name).c_str(), k.name.c_str()))
        {
            *err = "the world module refuses " + mesh_dir + "/" + k.name;
            // Every failure after creation deletes the half-built world; on success the caller
            // owns it.
            DeleteWorld(w);
            return nullptr;
        }
    for (const Placement& p : placements)
    {
        Mesh* m = GetFirstMesh(w);
        char name[256];
        // The comma fills name before it is compared. The search starts from the first mesh for
        // each placement, so of two meshes with the same name the first is used. If none matches,
        // the loop ends with m null.
        while (m && (GetMeshName(m, name, sizeof name), p.mesh != name))
            m = GetNextMesh(m);
        if (!m || !CreateInst(m, INST_USE_TREE, p.tm, p.name.c_str()))
        {
            *err = "cannot place " + p.name;
            DeleteWorld(w);
            return nullptr;
        }
    }
    return w;
}

}  // namespace

// Runs in order of dependence: the terrain comes before the placements that stand on it, and the
// mesh files before the world that loads them. The first failure sets err and returns false,
// leaving files already written in place.
bool WriteContent(const std::string& out, uint32_t seed, int size, std::string* err)
{
    std::error_code ec;
    for (const char* sub : {"vrn", "meshes", "sprites", "fonts", "icons"})
    {
        // With an error code this reports failure instead of throwing, and a directory that
        // already exists is not an error.
        std::filesystem::create_directories(out + "/" + sub, ec);
        if (ec)
        {
            *err = "cannot create " + out + "/" + sub + ": " + ec.message();
            return false;
        }
    }

    HeightField field = MakeHeightField(seed, size);
    // The custom deleter frees the terrain on every return below; the world gets the same
    // treatment.
    std::unique_ptr<Terrain, void (*)(Terrain*)> terrain(BuildTerrain(field), DeleteTerrain);
    if (!terrain)
    {
        *err = "out of memory building the terrain";
        return false;
    }
    std::vector<MeshKind> kinds = MakeMeshes();
    for (const MeshKind& k : kinds)
        if (!WriteFile(out + "/meshes/" + k.name, k.ply.data(), k.ply.size()))
        {
            *err = "cannot write " + out + "/meshes/" + k.name;
            return false;
        }
    std::vector<Placement> placements = PlaceInstances(terrain.get(), field, seed, kinds);
    std::unique_ptr<World, void (*)(World*)> world(BuildWorld(out + "/meshes", kinds, placements, err), DeleteWorld);
    // BuildWorld has already set err.
    if (!world)
        return false;

    static Material table[256];
    MakeMaterials(table);
    std::string data = out + "/vrn/game.vrn";
    FILE* f = fopen(data.c_str(), "wb");
    if (!f)
    {
        *err = "cannot write " + data;
        return false;
    }
    // The file holds terrain, then 256 materials, then the world, with no index between them here,
    // so a reader must take them in the same order. After a failure the later parts are skipped.
    bool ok = SaveTerrain(terrain.get(), f);
    ok = ok && fwrite(table, sizeof(Material), 256, f) == 256;
    ok = ok && SaveWorld(world.get(), f);
    // The close stands first so that it runs even when a write has failed.
    ok = (fclose(f) == 0) && ok;
    if (!ok)
    {
        *err = "cannot write " + data;
        return false;
    }

    std::vector<uint8_t> sheet = GzipBytes(MakePlayerSheet());
    // Empty output counts as a failed compression, because even an empty gzip stream has a header.
    if (sheet.empty() || !WriteFile(out + "/sprites/player.xp", sheet.data(), sheet.size()))
    {
        *err = "cannot write " + out + "/sprites/player.xp";
        return false;
    }
    if (!WriteFonts(out + "/fonts", kDefaultFontPath))
    {
        *err = std::string("cannot write the fonts (from ") + kDefaultFontPath + ")";
        return false;
    }
    if (!WriteIcon(out + "/icons/app.png"))
    {
        *err = "cannot write " + out + "/icons/app.png";
        return false;
    }
    return true;
}
