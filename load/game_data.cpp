// Loading a content directory (the player sprite, vrn/game.vrn and its
// meshes, vrn/places.txt) into a content record, and freeing it.
#include <cerrno>
#include <cstdio>
#include <new>

#include "load/load.h"
#include "core/game.h"
#include "core/stream.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

// The file holds the terrain section, 256 material records of 512 bytes and
// the world section, in this order, with nothing between them.
bool LoadGameData(Content* content, const char* path, const char* mesh_prefix, std::string* problems)
{
    // Both pointers are cleared before anything can fail, so each early return leaves null for
    // what was not read. They are overwritten, not freed: a record that already holds a terrain or
    // world must be emptied first.
    content->terrain = nullptr;
    content->world = nullptr;
    FILE* f = OpenRegularFile(path);
    if (!f)
    {
        ReportProblem(problems, path, DescribeFileProblem(path));
        return false;
    }
    content->terrain = LoadTerrain(f);
    if (!content->terrain)
    {
        // An empty answer means the file opens and has bytes, so the fault lies in its contents.
        std::string why = DescribeFileProblem(path);
        ReportProblem(problems, path, why.empty() ? "damaged terrain section" : why);
        std::fclose(f);
        return false;
    }

    // A short table keeps what was read; the world section then cannot be
    // found behind it.
    Material* m = content->materials;
    bool table = true;
    // The sections have no offsets: each read starts where the last one stopped. The table takes
    // 256 * 512 = 131072 bytes, and the loop ends at the first short record.
    for (int i = 0; i < 256 && table; i++)
        table = std::fread(m + i, 1, sizeof(Material), f) == sizeof(Material);

    // Tried even after a short table, so that one failure path serves both cases and table picks
    // the message. The terrain stays loaded when this fails.
    content->world = LoadWorld(f);
    if (!content->world)
    {
        ReportProblem(problems, path, table ? "damaged or missing world section" : "ends inside the material table");
        std::fclose(f);
        return false;
    }
    // A mesh that fails is reported and passed over; the result is still true.
    for (Mesh* mesh = GetFirstMesh(content->world); mesh; mesh = GetNextMesh(mesh))
    {
        char name[256];
        GetMeshName(mesh, name, sizeof name);
        name[sizeof name - 1] = 0;
        char mesh_path[4096];
        // The prefix is joined as it stands, so it must be empty or end in a slash: "./" and
        // "tree.ply" give "./meshes/tree.ply".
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

bool LoadGameData(const char* path, const char* mesh_prefix, std::string* problems)
{
    return LoadGameData(&DefaultContent(), path, mesh_prefix, problems);
}

void LoadPlaces(Content* content, const char* path, std::string* problems)
{
    // Cleared first, so that a missing or refused file leaves no places from an earlier load.
    content->places.clear();
    FILE* f = OpenRegularFile(path);
    if (!f)
    {
        // errno still belongs to the failed open here; another call in between could change it.
        if (errno != ENOENT)
            ReportProblem(problems, path, DescribeOpenFailure(errno));
        return;
    }
    // One byte more than the bound tells a file that is too long.
    std::string text(PLACES_FILE_BYTES + 1, '\0');
    // Shrinks the text to the bytes read. With the bound at 65536, a file of exactly that size
    // passes, while a longer one fills all 65537 bytes and is refused.
    text.resize(std::fread(text.data(), 1, text.size(), f));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        ReportProblem(problems, path, "cannot be read");
    else if (text.size() > PLACES_FILE_BYTES)
        ReportProblem(problems, path, "longer than 64 KiB: no places");
    else
    {
        std::vector<std::string> refused;
        // Refused lines come back apart from the good ones, so one bad line costs only itself.
        content->places = ParsePlaces(text, &refused);
        for (const std::string& why : refused)
            ReportProblem(problems, path, why + " (left out)");
    }
}

std::string ContentGameData(const char* dir)
{
    // The working directory's game data has always been opened, and named,
    // as vrn/game.vrn.
    return dir && *dir ? ContentFile(dir, "vrn/game.vrn") : std::string("vrn/game.vrn");
}

Content* LoadContent(const char* dir, std::string* problems, const char* game_data)
{
    Content* c = new (std::nothrow) Content;
    if (!c)
        return nullptr;
    c->dir = dir ? dir : "";
    const std::string sprite = ContentFile(*c, "sprites/player.xp");
    c->sprite = LoadPlayer(sprite.c_str());
    if (!c->sprite)
    {
        ReportProblem(problems, sprite.c_str(), DescribeSpriteProblem(sprite.c_str()));
        // The record is returned all the same, with terrain and world not loaded; callers must
        // test its parts, not just the pointer.
        return c;
    }
    const std::string data = game_data ? std::string(game_data) : ContentGameData(c->dir.c_str());
    // The instance tree is built only once the world and its meshes are in. The places below are
    // read even when the game data failed.
    if (LoadGameData(c, data.c_str(), ContentFile(*c, "").c_str(), problems))
        RebuildWorld(c->world, true);
    LoadPlaces(c, ContentFile(*c, "vrn/places.txt").c_str(), problems);
    return c;
}

// Deletes the record itself, so it takes only what LoadContent returned, never DefaultContent().
void FreeContent(Content* content)
{
    if (!content)
        return;
    FreeSprite(content->sprite);
    DeleteTerrain(content->terrain);
    DeleteWorld(content->world);
    delete content;
}

// The default record outlives this call, so each pointer is cleared after its part is freed and
// none is left dangling.
void FreeGameContent()
{
    FreeSprite(player_sprite);
    player_sprite = nullptr;
    DeleteTerrain(terrain);
    terrain = nullptr;
    DeleteWorld(world);
    world = nullptr;
}
