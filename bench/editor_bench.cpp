// Editor: an edit at the pointer until the next frame shows it, as the game
// loop will run it. PointerBrush32Frame picks the land under a cell of the
// last 160 x 90 frame by the open pose, raises it there with the raise
// tool's brush of radius 32 (heights, diagonals, summaries, the undo image)
// and draws the next frame with the marker; PointerPlace picks and places a
// cottage there with the instance tree rebuilt; Pick is the pick alone. The
// edit is undone outside the measured time, so every iteration edits the same
// land. The world is a copy of the demo's game data.
#include <string>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "bench/demo.h"
#include "bench/suite.h"
#include "edit/edit.h"
#include "editor/editor.h"
#include "render/render.h"
#include "world/mesh.h"

namespace {

struct EditorDemo
{
    Content* content = nullptr;  // a copy of the demo's, edited here alone
    EditState* edits = nullptr;
    Renderer* r = nullptr;
    EditorState editor;
    Camera camera{};
    ViewerPose viewer{};
    std::vector<AnsiCell> cells;
};

EditorDemo& Demo()
{
    static EditorDemo d = [] {
        EditorDemo e;
        e.content = LoadContent(DemoDir().c_str(), nullptr);
        if (!e.content || !e.content->terrain || !e.content->world)
            return e;
        e.edits = CreateEditState(e.content->terrain, e.content->world);
        e.editor.meshes = ListMeshFiles(DemoDir());
        LoadEditorMeshes(e.content, &e.editor.meshes, nullptr);
        e.r = CreateRenderer();
        const Frame f = LandedFrame(kPoses[0]);
        const float* l = e.content->light;
        e.camera = Camera{{f.pos[0], f.pos[1], f.pos[2]}, f.yaw, 1.0f, {l[0], l[1], l[2], l[3]}};
        e.viewer = ViewerPose{f.player_dir, f.anim, 15000};
        e.cells.resize((size_t)kFull.width * kFull.height);
        RenderView(e.r, *e.content, e.camera, e.viewer, nullptr, 0, e.cells.data(), kFull.width, kFull.height);
        RunEditorCommand(&e.editor, EditorCommand::Toggle);
        // Up the screen from the player, on the meadow by the lake.
        SetEditorPointer(&e.editor, kFull.width / 2 + 6, kFull.height / 2 + 12);
        return e;
    }();
    return d;
}

void Pick(EditorDemo& d)
{
    PickEditorPoint(&d.editor, d.r, *d.content, d.edits, kFull.width, kFull.height);
}

void BM_Pick(benchmark::State& state)
{
    EditorDemo& d = Demo();
    if (!d.edits)
    {
        state.SkipWithError("no demo game data");
        return;
    }
    for (auto _ : state)
    {
        Pick(d);
        benchmark::DoNotOptimize(d.editor.pick.point);
    }
    if (d.editor.pick.surface != PickedSurface::Terrain)
        state.SkipWithError("the pointer is not on the land");
}

// The tool applied at the pointer, then the next frame with its marker when
// frame is set; undone outside the measured time.
void BM_Apply(benchmark::State& state, EditorTool tool, bool frame)
{
    EditorDemo& d = Demo();
    if (!d.edits)
    {
        state.SkipWithError("no demo game data");
        return;
    }
    EditorState& editor = d.editor;
    editor.tool = tool;
    editor.radius = 9;    // 32 units
    editor.strength = 5;  // 32 height units
    for (size_t i = 0; i < editor.meshes.size(); i++)
        if (editor.meshes[i] == "cottage.ply")
            editor.mesh = int(i);
    std::string why;
    Edit undo;
    undo.kind = EditKind::Undo;
    for (auto _ : state)
    {
        Pick(d);
        const EditorOutcome out = RunEditorCommand(&editor, EditorCommand::Apply);
        if (out.action != EditorAction::Edit || !ApplyEdit(d.edits, "", out.edit, &why))
        {
            state.SkipWithError((editor.message + why).c_str());
            break;
        }
        if (frame)
        {
            RenderView(d.r, *d.content, d.camera, d.viewer, nullptr, 0, d.cells.data(), kFull.width, kFull.height);
            DrawEditorMarker(editor, d.r, *d.content, d.cells.data(), kFull.width, kFull.height);
            benchmark::DoNotOptimize(d.cells.data());
        }
        state.PauseTiming();
        ApplyEdit(d.edits, "", undo, &why);
        state.ResumeTiming();
    }
    state.counters["instances"] = benchmark::Counter((double)d.content->world->insts);
}

}  // namespace

void RegisterEditorBenchmarks()
{
    benchmark::RegisterBenchmark("Editor/Pick/160x90", BM_Pick)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Editor/PointerBrush32Frame/160x90", BM_Apply, EditorTool::Raise, true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Editor/PointerPlace", BM_Apply, EditorTool::Place, false)
        ->Unit(benchmark::kMicrosecond);
}
