// Edit: an edit of the demo world and what it takes until the next frame
// can show it. Brush32 raises and lowers (in turn) the land by the lake with
// a brush of radius 32, heights, diagonals and summaries updated and the
// change kept for undo; Brush32Frame adds the 160 x 90 frame that shows it;
// Place puts a model there and rebuilds the instance tree (the model is
// taken away again outside the measured time). The world is a copy of the
// demo's game data, so the other benchmarks see the demo as generated.
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "bench/demo.h"
#include "bench/suite.h"
#include "edit/edit.h"
#include "render/render.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

struct EditDemo
{
    Content* content = nullptr;  // a copy of the demo's, edited here alone
    EditState* state = nullptr;
    std::string mesh;  // the name of a mesh to place
};

EditDemo& Demo()
{
    static EditDemo d = [] {
        EditDemo e;
        e.content = LoadContent(DemoDir().c_str(), nullptr);
        if (!e.content || !e.content->terrain || !e.content->world)
            return e;
        for (Mesh* m = GetFirstMesh(e.content->world); m; m = GetNextMesh(m))
        {
            char name[256];
            GetMeshName(m, name, sizeof name);
            if (e.mesh.empty() || std::string(name) == "cottage.ply")
                e.mesh = name;
        }
        e.state = CreateEditState(e.content->terrain, e.content->world);
        return e;
    }();
    return d;
}

// By the lake, where the "open" pose stands.
constexpr double kX = 30, kY = -60;

Edit Brush(int64_t i)
{
    Edit e;
    e.kind = i % 2 ? EditKind::Lower : EditKind::Raise;
    e.x = int32_t(kX * 16);
    e.y = int32_t(kY * 16);
    e.radius = 32;
    e.strength = 40;
    return e;
}

void BM_Brush(benchmark::State& state, bool frame)
{
    EditDemo& d = Demo();
    if (!d.state)
    {
        state.SkipWithError("no demo game data");
        return;
    }
    const Frame f = LandedFrame(kPoses[0]);
    std::vector<AnsiCell> cells((size_t)kFull.width * kFull.height);
    Renderer* r = CreateRenderer();
    int64_t i = 0;
    std::string why;
    for (auto _ : state)
    {
        if (!ApplyEdit(d.state, "bench", Brush(i++), &why))
        {
            state.SkipWithError(why.c_str());
            break;
        }
        if (frame)
        {
            const Camera camera{{f.pos[0], f.pos[1], f.pos[2]},
                                f.yaw,
                                1.0f,
                                {d.content->light[0], d.content->light[1], d.content->light[2], d.content->light[3]}};
            RenderView(r, *d.content, camera, ViewerPose{f.player_dir, f.anim, 15000}, nullptr, 0, cells.data(),
                       kFull.width, kFull.height);
            benchmark::DoNotOptimize(cells.data());
        }
    }
    DestroyRenderer(r);
    state.counters["edits_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Place(benchmark::State& state)
{
    EditDemo& d = Demo();
    if (!d.state)
    {
        state.SkipWithError("no demo game data");
        return;
    }
    Edit place;
    place.kind = EditKind::Place;
    place.mesh = d.mesh;
    place.x = int32_t(kX * 16);
    place.y = int32_t(kY * 16);
    place.z = 70 * 16;
    std::string why;
    for (auto _ : state)
    {
        if (!ApplyEdit(d.state, "bench", place, &why))
        {
            state.SkipWithError(why.c_str());
            break;
        }
        state.PauseTiming();
        Edit undo;
        undo.kind = EditKind::Undo;
        ApplyEdit(d.state, "bench", undo, &why);
        state.ResumeTiming();
    }
    state.counters["instances"] = benchmark::Counter((double)d.content->world->insts);
}

}  // namespace

void RegisterEditBenchmarks()
{
    benchmark::RegisterBenchmark("Edit/Brush32", BM_Brush, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Edit/Brush32Frame/160x90", BM_Brush, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Edit/Place", BM_Place)->Unit(benchmark::kMicrosecond);
}
