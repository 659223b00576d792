// Writing the whole content directory from one seed.
#include "tools/gen/gen.h"

#include "core/game.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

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
    // Each mesh is registered under its file name, the same name the placements are matched by
    // below.
    for (const MeshKind& k : kinds)
        if (!LoadMesh(w, (mesh_dir + "/" + k.name).c_str(), k.name.c_str()))
        {
            *err = "the world module refuses " + mesh_dir + "/" + k.name;
            DeleteWorld(w);
            return nullptr;
        }
    for (const Placement& p : placements)
    {
        // Searches the mesh list from the start for each placement. The comma expression fills
        // name before comparing it, and m ends null when no mesh matches.
        Mesh* m = GetFirstMesh(w);
        char name[256];
        while (m && (GetMeshName(m, name, sizeof name), p.mesh != name))
            m = GetNextMesh(m);
        if (!m || !CreateInst(m, INST_USE_TREE, p.tm, p.name.c_str()))
        {
            *err = "cannot place " + p.name;
            DeleteWorld(w);
            return nullptr;
        }
    }
    // The caller owns the world and must release it with DeleteWorld.
    return w;
}

}  // namespace

// Removes the stamp first and writes it last, so a run that fails in between leaves a directory
// without one. Each step returns at its first failure, with files already replaced left in place.
// Unlike the writers that accept a null err, this one needs a valid pointer.
bool WriteContent(const std::string& out, uint32_t seed, int size, std::string* err)
{
    std::error_code ec;
    for (const char* sub : {"vrn", "meshes", "sprites", "fonts", "icons"})
    {
        std::filesystem::create_directories(out + "/" + sub, ec);
        if (ec)
        {
            *err = "cannot create " + out + "/" + sub + ": " + ec.message();
            return false;
        }
    }
    // Until every file is in place again the content is not whole.
    if (!RemoveDurably(out + "/" + kStampName, err))
        return false;
    // Paths relative to out, added only after the file is written, for the stamp at the end.
    std::vector<std::string> written;

    HeightField field = MakeHeightField(seed, size);
    std::unique_ptr<Terrain, void (*)(Terrain*)> terrain(BuildTerrain(field), DeleteTerrain);
    if (!terrain)
    {
        *err = "out of memory building the terrain";
        return false;
    }
    // The mesh files must be on the disk before BuildWorld runs, as it loads them back from there.
    std::vector<MeshKind> kinds = MakeMeshes();
    for (const MeshKind& k : kinds)
    {
        if (!WriteBytesAtomically(out + "/meshes/" + k.name, k.ply.data(), k.ply.size(), err))
            return false;
        written.push_back("meshes/" + k.name);
    }
    std::vector<Placement> placements = PlaceInstances(terrain.get(), field, seed, kinds);
    std::unique_ptr<World, void (*)(World*)> world(BuildWorld(out + "/meshes", kinds, placements, err), DeleteWorld);
    if (!world)
        return false;

    static Material table[256];
    MakeMaterials(table);
    // The sections follow one another as terrain, 256 materials, world, with nothing written
    // between them here, so a reader must take them in this order. Materials go out as raw memory,
    // which ties the file to the layout of Material. A failing section makes WriteAtomically
    // discard the temporary file, and an earlier game.vrn stays as it was.
    auto write_data = [&](FILE* f) {
        return SaveTerrain(terrain.get(), f) && fwrite(table, sizeof(Material), 256, f) == 256 &&
               SaveWorld(world.get(), f);
    };
    if (!WriteAtomically(out + "/vrn/game.vrn", write_data, err))
        return false;
    written.push_back("vrn/game.vrn");
    const std::string places = MakePlacesFile(size);
    if (!WriteBytesAtomically(out + "/vrn/places.txt", places.data(), places.size(), err))
        return false;
    written.push_back("vrn/places.txt");

    std::vector<uint8_t> sheet = GzipBytes(MakePlayerSheet());
    // An empty result is taken as failed compression.
    if (sheet.empty())
    {
        *err = "cannot compress the player sprite";
        return false;
    }
    if (!WriteBytesAtomically(out + "/sprites/player.xp", sheet.data(), sheet.size(), err))
        return false;
    written.push_back("sprites/player.xp");
    if (!WriteFonts(out + "/fonts", kDefaultFontPath, err))
        return false;
    // WriteFonts goes through the same kFontCells and FontFileName, so these names match its
    // files, for example fonts/cp437_08x08.png for cell 8.
    for (int cell : kFontCells)
        written.push_back("fonts/" + FontFileName(cell));
    if (!WriteIcon(out + "/icons/app.png", err))
        return false;
    written.push_back("icons/app.png");
    // Must stay the last step, since it is given the complete list of files.
    return WriteStamp(out, seed, size, written, err);
}
