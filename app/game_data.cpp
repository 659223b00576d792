// Loading the game's content (vrn/game.vrn and its meshes) and freeing it.
#include <cstdio>

#include "app/app.h"
#include "core/game.h"
#include "core/stream.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

// The file holds the terrain section, 256 material records of 512 bytes and
// the world section, in this order, with nothing between them.
bool LoadGameData(const char* path, const char* mesh_prefix, std::string* problems)
{
    terrain = nullptr;
    world = nullptr;
    FILE* f = OpenRegularFile(path);
    if (!f)
    {
        ReportProblem(problems, path, DescribeFileProblem(path));
        return false;
    }
    terrain = LoadTerrain(f);
    if (!terrain)
    {
        std::string why = DescribeFileProblem(path);
        ReportProblem(problems, path, why.empty() ? "damaged terrain section" : why);
        std::fclose(f);
        return false;
    }

    // A short table keeps what was read; the world section then cannot be
    // found behind it.
    Material* m = GetMaterialArr();
    bool table = true;
    for (int i = 0; i < 256 && table; i++)
        table = std::fread(m + i, 1, sizeof(Material), f) == sizeof(Material);

    world = LoadWorld(f);
    if (!world)
    {
        ReportProblem(problems, path, table ? "damaged or missing world section" : "ends inside the material table");
        std::fclose(f);
        return false;
    }
    for (Mesh* mesh = GetFirstMesh(world); mesh; mesh = GetNextMesh(mesh))
    {
        char name[256];
        GetMeshName(mesh, name, sizeof name);
        name[sizeof name - 1] = 0;
        char mesh_path[4096];
        std::snprintf(mesh_path, sizeof mesh_path, "%smeshes/%s", mesh_prefix, name);
        if (!UpdateMesh(mesh, mesh_path))
        {
            std::string why =
                mesh->no_file ? "the world names it with no plain file name" : DescribeFileProblem(mesh_path);
            ReportProblem(problems, mesh_path, why.empty() ? "damaged: not a usable ASCII PLY mesh" : why);
        }
    }
    std::fclose(f);
    return true;
}

void FreeGameContent()
{
    FreeSprite(player_sprite);
    player_sprite = nullptr;
    DeleteTerrain(terrain);
    terrain = nullptr;
    DeleteWorld(world);
    world = nullptr;
}
