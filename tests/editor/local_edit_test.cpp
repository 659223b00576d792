// Local edits end to end on the generated demo world: a cell of the picture
// picked, a hill raised there through the editor's command and the edit
// library, a house placed on it, each seen in the next frame; undone and
// made again through the commands, frame for frame; saved and loaded again,
// section for section.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "editor/editor.h"
#include "terrain/terrain.h"
#include "tests/soak/demo_content.h"
#include "tests/support/edit_fixture.h"
#include "world/mesh.h"

namespace {

struct ContentDeleter
{
    void operator()(Content* c) const { FreeContent(c); }
};
struct RendererDeleter
{
    void operator()(Renderer* r) const { DestroyRenderer(r); }
};
struct EditsDeleter
{
    void operator()(EditState* s) const { DeleteEditState(s); }
};

constexpr int kW = 160, kH = 90;

// The land's height straight below (x, y).
double GroundAt(Terrain* t, double x, double y)
{
    const double p[3] = {x, y, -1}, down[3] = {0, 0, -1};
    double hit[3];
    return HitTerrain(t, p, down, hit, nullptr) ? hit[2] : -1;
}

class LocalEdit : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(DemoContent().empty());
        std::string problems;
        content.reset(LoadContent(DemoContent().c_str(), &problems));
        ASSERT_TRUE(content && content->terrain && content->world) << problems;
        edits.reset(CreateEditState(content->terrain, content->world));
        editor.meshes = ListMeshFiles(DemoContent());
        LoadEditorMeshes(content.get(), &editor.meshes, &problems);
        EXPECT_EQ(problems, "");
        camera = Camera{{content->start_pos[0], content->start_pos[1], 0},
                        content->start_yaw,
                        1,
                        {content->light[0], content->light[1], content->light[2], content->light[3]}};
        camera.pos[2] = (float)GroundAt(content->terrain, camera.pos[0], camera.pos[1]);
        SetRendererNoiseClock(r.get(), 2.0);
    }

    // The next frame as the loop draws it: the picture, then the pick under
    // the pointer and the marker.
    std::vector<AnsiCell> Frame()
    {
        std::vector<AnsiCell> out((size_t)kW * kH);
        RenderView(r.get(), *content, camera, ViewerPose{content->start_dir, -1, 0}, nullptr, 0, out.data(), kW, kH);
        PickEditorPoint(&editor, r.get(), *content, edits.get(), kW, kH);
        return out;
    }

    // Runs the command and applies the edit it gives as the local player.
    void Run(EditorCommand command)
    {
        const EditorOutcome out = RunEditorCommand(&editor, command);
        ASSERT_EQ(out.action, EditorAction::Edit) << editor.message;
        std::string why;
        ASSERT_TRUE(ApplyEdit(edits.get(), "", out.edit, &why)) << why;
    }

    std::unique_ptr<Content, ContentDeleter> content;
    std::unique_ptr<Renderer, RendererDeleter> r{CreateRenderer()};
    std::unique_ptr<EditState, EditsDeleter> edits;
    EditorState editor;
    Camera camera{};
};

bool Same(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

TEST_F(LocalEdit, AHillAndAHouseShowInTheNextFramesAndGoBackExactly)
{
    ASSERT_EQ(editor.meshes.size(), 12u);
    RunEditorCommand(&editor, EditorCommand::Toggle);
    const std::vector<AnsiCell> first = Frame();
    // A cell of open land up the screen from the player.
    SetEditorPointer(&editor, kW / 2 + 12, kH / 2 + 14);
    Frame();
    ASSERT_EQ(editor.pick.surface, PickedSurface::Terrain);
    const EditorPick before = editor.pick;
    const double x = before.ground[0], y = before.ground[1];
    const double height = GroundAt(content->terrain, x, y);
    const std::string land = DescribeTerrain(content->terrain), world = DescribeWorld(edits.get());

    // Raise, 8 units round, by 64 height units at the centre.
    RunEditorCommand(&editor, EditorCommand::Stronger);
    RunEditorCommand(&editor, EditorCommand::Stronger);
    ASSERT_EQ(EditorStrength(editor), 64);
    Run(EditorCommand::Apply);
    const std::vector<AnsiCell> raised = Frame();
    EXPECT_FALSE(Same(raised, first));
    EXPECT_GT(GroundAt(content->terrain, x, y), height + 48);
    EXPECT_LE(GroundAt(content->terrain, x, y), height + 64);
    // The pointer's cell now shows the hill's nearer, higher flank.
    EXPECT_GT(editor.pick.ground[2], before.ground[2]);

    // A cottage on the hill, where the pointer meets it now.
    while (editor.tool != EditorTool::Place)
        RunEditorCommand(&editor, EditorCommand::NextTool);
    while (editor.meshes[size_t(editor.mesh)] != "cottage.ply")
        RunEditorCommand(&editor, EditorCommand::NextChoice);
    const uint32_t house = GetNextInstanceId(edits.get());
    Run(EditorCommand::Apply);
    const std::vector<AnsiCell> built = Frame();
    EXPECT_FALSE(Same(built, raised));
    EXPECT_EQ(editor.pick.surface, PickedSurface::Instance);
    EXPECT_EQ(editor.pick.instance, house);
    EXPECT_EQ(editor.pick.instance_mesh, "cottage.ply");

    // Undone, the frames go back one by one; redone, they come again.
    Run(EditorCommand::Undo);
    EXPECT_TRUE(Same(Frame(), raised));
    Run(EditorCommand::Undo);
    EXPECT_TRUE(Same(Frame(), first));
    EXPECT_EQ(DescribeTerrain(content->terrain), land);
    EXPECT_EQ(DescribeWorld(edits.get()), world);
    Run(EditorCommand::Redo);
    EXPECT_TRUE(Same(Frame(), raised));
    Run(EditorCommand::Redo);
    EXPECT_TRUE(Same(Frame(), built));
}

TEST_F(LocalEdit, SavedAndLoadedAgainGivesTheSameSections)
{
    RunEditorCommand(&editor, EditorCommand::Toggle);
    SetEditorPointer(&editor, kW / 2 - 20, kH / 2 + 10);
    Frame();
    ASSERT_NE(editor.pick.surface, PickedSurface::None);
    Run(EditorCommand::Apply);
    editor.tool = EditorTool::Place;
    Frame();
    Run(EditorCommand::Apply);

    ASSERT_EQ(RunEditorCommand(&editor, EditorCommand::Save).action, EditorAction::Save);
    TempDir dir;
    const std::string path = dir.File("vrn/game.vrn");
    std::string why;
    ASSERT_TRUE(SaveGameData(path, edits.get(), content->materials, &why)) << why;
    LoadedGame loaded;
    ASSERT_TRUE(loaded.Load(path, DemoContent() + "/meshes", &why)) << why;
    EXPECT_EQ(DescribeTerrain(loaded.terrain), DescribeTerrain(content->terrain));
    EXPECT_EQ(DescribeWorld(loaded.state), DescribeWorld(edits.get()));
    EXPECT_TRUE(SameBytes(GameDataBytes(loaded.state, loaded.materials), ReadFile(path)));
    EXPECT_EQ(std::memcmp(loaded.materials.data(), content->materials, MATERIAL_TABLE_BYTES), 0);
}

}  // namespace
