// The models that can be placed: the meshes of a content directory's
// meshes/ folder, and loading those the world does not hold yet.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/content.h"
#include "core/stream.h"
#include "editor/editor.h"
#include "world/mesh.h"

namespace {

// Compares by length first, so a name that is only a prefix of a held one does not match. The
// length GetMeshName gives counts the terminator: "a.ply" matches at 6, not 5.
bool HoldsMesh(World* world, const std::string& name)
{
    for (Mesh* m = GetFirstMesh(world); m; m = GetNextMesh(m))
    {
        char buf[EDIT_MAX_MESH_NAME + 2];
        const int len = GetMeshName(m, buf, sizeof buf);
        if (len == int(name.size()) + 1 && name.compare(0, name.size(), buf, name.size()) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> ListMeshFiles(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code err;
    const std::filesystem::path folder = std::filesystem::path(dir.empty() ? "." : dir) / "meshes";
    // The error_code forms keep a missing or unreadable folder from throwing: the walk just ends,
    // with the names found so far.
    for (std::filesystem::directory_iterator it(folder, err), end; !err && it != end; it.increment(err))
    {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        // The length test drops a file called just ".ply" and keeps size() - 4 from wrapping below
        // zero.
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".ply") != 0 || !it->is_regular_file(kind))
            continue;
        // A trial edit puts the name through the same check that Apply's place edit meets later.
        Edit place;
        place.kind = EditKind::Place;
        place.mesh = name;
        if (ValidEdit(place, nullptr))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes an index mean the same mesh for the same
    // folder.
    std::sort(names.begin(), names.end());
    return names;
}

void LoadEditorMeshes(Content* content, std::vector<std::string>* names, std::string* problems)
{
    if (!content->world)
    {
        names->clear();
        return;
    }
    std::vector<std::string> kept;
    for (const std::string& name : *names)
    {
        if (HoldsMesh(content->world, name))
        {
            kept.push_back(name);
            continue;
        }
        const std::string path = ContentFile(*content, ("meshes/" + name).c_str());
        if (LoadMesh(content->world, path.c_str(), name.c_str()))
        {
            kept.push_back(name);
            continue;
        }
        if (!problems)
            continue;
        // Opened again only to word the problem: a file that opens has bad contents, otherwise
        // errno says why it did not.
        FILE* f = OpenRegularFile(path.c_str());
        const std::string why = f ? "damaged: not a usable ASCII PLY mesh" : DescribeOpenFailure(errno);
        if (f)
            std::fclose(f);
        *problems += "vornic: " + path + ": " + why + "\n";
    }
    *names = std::move(kept);
}
