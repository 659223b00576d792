// Undo then redo gives back the same: on a small land with models, random
// tools applied at random cells of the picture through the commands, every
// edit undone gives back the land and world before it exactly, and redone
// the land and world after it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/content.h"
#include "editor/editor.h"
#include "tests/support/edit_fixture.h"
#include "world/mesh.h"

namespace {

struct RendererDeleter
{
    void operator()(Renderer* r) const { DestroyRenderer(r); }
};

TEST(UndoRedo, EveryEditOfTheToolsGoesBackAndComesAgainExactly)
{
    EditScene scene(6);
    LoadedGame& game = scene.game;
    Content content;  // borrows the game's land and world
    content.terrain = game.terrain;
    content.world = game.world;
    std::memcpy(content.materials, game.materials.data(), sizeof content.materials);
    content.water = 900;  // the land's lower slopes lie under water

    EditorState editor;
    editor.meshes = ListMeshFiles(scene.Dir().Path());
    std::string problems;
    LoadEditorMeshes(&content, &editor.meshes, &problems);
    ASSERT_EQ(editor.meshes, (std::vector<std::string>{"box.ply", "tall.ply"})) << problems;
    RunEditorCommand(&editor, EditorCommand::Toggle);

    std::unique_ptr<Renderer, RendererDeleter> r(CreateRenderer());
    constexpr int kW = 64, kH = 32;
    std::vector<AnsiCell> out((size_t)kW * kH);
    std::mt19937 rng(12);
    int applied = 0;
    for (int step = 0; step < 200; step++)
    {
        const float pos[3] = {float(int(rng() % 40) - 20), float(int(rng() % 40) - 20), 1000};
        const Camera camera{{pos[0], pos[1], pos[2]}, float(rng() % 360), 1, {0.6f, -0.6f, 0.5f, 0.5f}};
        RenderView(r.get(), content, camera, ViewerPose{0, -1, 0}, nullptr, 0, out.data(), kW, kH);
        editor.tool = EditorTool(rng() % EDITOR_TOOLS);
        SetEditorPointer(&editor, int(rng() % kW), int(rng() % kH));
        // The model tools mostly point at a model.
        Inst* inst = GetInstance(game.state, uint32_t(rng() % GetNextInstanceId(game.state)));
        int at[2];
        double tm[16];
        if (editor.tool >= EditorTool::Turn && inst && rng() % 4)
        {
            GetInstTM(inst, tm);
            const double up[3] = {tm[12], tm[13], tm[14] + 8};
            if (GetPointCell(r.get(), kW, kH, up, at))
                SetEditorPointer(&editor, at[0], at[1]);
        }
        PickEditorPoint(&editor, r.get(), content, game.state, kW, kH);
        for (int k = int(rng() % 4); k > 0; k--)
            RunEditorCommand(&editor, rng() % 2 ? EditorCommand::Stronger : EditorCommand::Bigger);
        if (rng() % 3 == 0)
            RunEditorCommand(&editor, EditorCommand::NextChoice);

        const EditorOutcome out_of = RunEditorCommand(&editor, EditorCommand::Apply);
        if (out_of.action != EditorAction::Edit)
            continue;
        const std::string land = DescribeTerrain(game.terrain), world = DescribeWorld(game.state);
        std::string why;
        if (!ApplyEdit(game.state, "", out_of.edit, &why))
        {
            EXPECT_TRUE(DescribeTerrain(game.terrain) == land) << why;
            continue;
        }
        const std::string land_after = DescribeTerrain(game.terrain), world_after = DescribeWorld(game.state);
        // An edit that changed nothing is not kept: there is nothing to undo.
        if (land_after == land && world_after == world)
            continue;
        applied++;
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << EditorToolName(editor.tool));

        EditorOutcome undo = RunEditorCommand(&editor, EditorCommand::Undo);
        ASSERT_TRUE(ApplyEdit(game.state, "", undo.edit, &why)) << why;
        EXPECT_TRUE(DescribeTerrain(game.terrain) == land);
        EXPECT_TRUE(DescribeWorld(game.state) == world);
        EditorOutcome redo = RunEditorCommand(&editor, EditorCommand::Redo);
        ASSERT_TRUE(ApplyEdit(game.state, "", redo.edit, &why)) << why;
        EXPECT_TRUE(DescribeTerrain(game.terrain) == land_after);
        EXPECT_TRUE(DescribeWorld(game.state) == world_after);
    }
    EXPECT_GT(applied, 60);
}

}  // namespace
