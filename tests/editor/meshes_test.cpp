// The meshes that can be placed: the .ply files of the content's meshes/
// folder that an edit can name, those the world does not hold yet loaded so
// that a place edit finds them, and a file that does not load named and
// left out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "core/content.h"
#include "editor/editor.h"
#include "tests/support/edit_fixture.h"

namespace {

TEST(Meshes, ThePlyFilesOfTheFolderLoadedForPlacing)
{
    EditScene scene;
    const TempDir& dir = scene.Dir();
    WriteFile(dir.File("meshes/hut.ply"), ReadFile(dir.File("meshes/box.ply")));
    WriteFile(dir.File("meshes/broken.ply"), "ply\nformat binary_little_endian 1.0\n");
    WriteFile(dir.File("meshes/notes.txt"), "not a mesh\n");
    WriteFile(dir.File("meshes/" + std::string(EDIT_MAX_MESH_NAME, 'a') + ".ply"), "too long a name\n");
    ASSERT_EQ(mkdir(dir.File("meshes/folder.ply").c_str(), 0700), 0);

    std::vector<std::string> names = ListMeshFiles(dir.Path());
    EXPECT_EQ(names, (std::vector<std::string>{"box.ply", "broken.ply", "hut.ply", "tall.ply"}));
    EXPECT_TRUE(ListMeshFiles(dir.File("nowhere")).empty());

    Content content;  // borrows the scene's land and world
    content.dir = dir.Path();
    content.terrain = scene.game.terrain;
    content.world = scene.game.world;
    std::string problems;
    LoadEditorMeshes(&content, &names, &problems);
    EXPECT_EQ(names, (std::vector<std::string>{"box.ply", "hut.ply", "tall.ply"}));
    EXPECT_EQ(problems, "vornic: " + dir.Path() + "/meshes/broken.ply: damaged: not a usable ASCII PLY mesh\n");

    Edit place;
    place.kind = EditKind::Place;
    place.mesh = "hut.ply";
    place.z = 16 * 1000;
    std::string why;
    EXPECT_TRUE(ApplyEdit(scene.game.state, "", place, &why)) << why;
    // Loaded once: a second call finds them all held.
    LoadEditorMeshes(&content, &names, &problems);
    EXPECT_EQ(names.size(), 3u);
}

}  // namespace
