// Picking agrees with the picture: wherever a cell and the cells around it
// show a model, the pick under it hits that model; where they show land, it
// hits the land; where they show open water, it meets nothing and gives the
// water level's plane; and the point picked lies in the cell, at a height
// the picture drew there. Over scenes, yaws, zooms, and frames snapped and
// turning.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "editor/editor.h"
#include "tests/render/scene.h"

namespace {

struct RendererDeleter
{
    void operator()(Renderer* r) const { DestroyRenderer(r); }
};
using RendererPtr = std::unique_ptr<Renderer, RendererDeleter>;

// What the samples of a cell show.
enum class Shows
{
    Model,
    Land,
    Water,
    Mixed,
};

Shows SampleShows(const Sample& s)
{
    const int kind = s.flags & SAMPLE_KIND;
    if (s.flags & SAMPLE_RGB)
        return kind == KIND_PARITY1                           ? Shows::Model
               : kind == KIND_REFLECTED || kind == KIND_CLEAR ? Shows::Water
                                                              : Shows::Mixed;
    return kind == KIND_PARITY1 || kind == KIND_PARITY2 ? Shows::Land : Shows::Water;
}

// What the cell (cx, cy) and its eight neighbours show alike (Mixed where
// they differ or reach off the picture), and the lowest and highest depth
// drawn in them.
Shows Around(const RenderInfo& info, int w, int h, int cx, int cy, float* lo, float* hi)
{
    if (cx < 1 || cy < 1 || cx >= w - 1 || cy >= h - 1)
        return Shows::Mixed;
    Shows all = Shows::Mixed;
    *lo = 1e30f;
    *hi = -1e30f;
    for (int y = 2 * cy; y < 2 * cy + 6; y++)
        for (int x = 2 * cx; x < 2 * cx + 6; x++)
        {
            const Sample& s = info.buffer.sample_buffer[(size_t)y * info.buffer.sample_w + x];
            const Shows here = SampleShows(s);
            if (all == Shows::Mixed && x == 2 * cx && y == 2 * cy)
                all = here;
            else if (here != all)
                return Shows::Mixed;
            *lo = std::min(*lo, s.depth);
            *hi = std::max(*hi, s.depth);
        }
    return all;
}

// A model of the scene standing on land well above the water.
struct Scene
{
    const char* name;
    bool pyramid;  // else a house
};

// A gentle slope of land above the water, 64 units square, ending at sea
// on every side, with one model on it in the tree.
struct Land
{
    Terrain* terrain = nullptr;
    World* world = nullptr;
    EditState* edits = nullptr;
    std::unique_ptr<Content> content;

    explicit Land(const Scene& scene)
    {
        scene::FillMaterials();
        terrain = scene::MakeTerrain(-4, -4, 8, 8, [](int x, int y) { return 90 + x + y / 2 + (x * y) % 5; });
        world = CreateWorld();
        if (scene.pyramid)
        {
            const std::vector<float> tris = {-3, -3, 0, 3,  -3, 0, 0, 0, 60, 3,  -3, 0, 3,  3,  0, 0, 0, 60,
                                             3,  3,  0, -3, 3,  0, 0, 0, 60, -3, 3,  0, -3, -3, 0, 0, 0, 60};
            Mesh* m = scene::MakeMesh(world, "pyramid", tris, std::vector<uint8_t>(36, 200));
            const double tm[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -6, 4, 92, 1};
            CreateInst(m, INST_USE_TREE, tm, "pyramid");
        }
        else
        {
            const float x0 = 2, y0 = 2, x1 = 10, y1 = 9, z0 = 80, z1 = 150;
            const std::vector<float> tris = {
                x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z0, x1, y0, z1, x0, y0, z1, x1, y1, z0, x0, y1,
                z0, x0, y1, z1, x1, y1, z0, x0, y1, z1, x1, y1, z1, x1, y0, z0, x1, y1, z0, x1, y1, z1, x1,
                y0, z0, x1, y1, z1, x1, y0, z1, x0, y1, z0, x0, y0, z0, x0, y0, z1, x0, y1, z0, x0, y0, z1,
                x0, y1, z1, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y0, z1, x1, y1, z1, x0, y1, z1,
            };
            Mesh* m = scene::MakeMesh(world, "house", tris, std::vector<uint8_t>(90, 180));
            CreateInst(m, INST_USE_TREE, nullptr, "house");
        }
        RebuildWorld(world, true);
        edits = CreateEditState(terrain, world);
        content = scene::SceneContent(terrain, world, nullptr);
    }
    ~Land()
    {
        DeleteEditState(edits);
        DeleteWorld(world);
        DeleteTerrain(terrain);
    }
};

struct Look
{
    float pos[3];
    float yaw;
    float zoom;
    bool turning;  // drawn right after a frame at another yaw: translations not snapped
};

const Scene kScenes[] = {{"house", false}, {"pyramid", true}};
const Look kLooks[] = {
    {{14, 6, 100}, 0, 1, false},   {{14, 6, 100}, 37, 1, true},  {{-12, 14, 100}, 135, 1, false},
    {{0, -14, 100}, 210, 1, true}, {{4, 4, 100}, 300, 2, false}, {{-4, 0, 100}, 80, 0.5f, true},
};

TEST(Pick, HitsWhatTheCellShows)
{
    constexpr int kW = 60, kH = 30;
    for (const Scene& sc : kScenes)
    {
        int seen[3] = {0, 0, 0};  // cells of the model, the land and the sea checked
        for (const Look& look : kLooks)
        {
            SCOPED_TRACE(testing::Message() << sc.name << " yaw " << look.yaw << " zoom " << look.zoom
                                            << (look.turning ? " turning" : " snapped"));
            Land land(sc);
            RendererPtr r(CreateRenderer());
            std::vector<AnsiCell> out((size_t)kW * kH);
            Camera camera = scene::SceneCamera(look.pos, look.yaw);
            camera.zoom = look.zoom;
            if (look.turning)
            {
                Camera before = camera;
                before.yaw -= 3;
                RenderView(r.get(), *land.content, before, ViewerPose{0, -1, 0}, nullptr, 0, out.data(), kW, kH);
            }
            RenderView(r.get(), *land.content, camera, ViewerPose{0, -1, 0}, nullptr, 0, out.data(), kW, kH);
            RenderInfo info;
            ASSERT_TRUE(GetRenderInfo(r.get(), &info));
            ASSERT_EQ(info.snap, !look.turning);

            EditorState editor;
            editor.on = true;
            for (int cy = 0; cy < kH; cy++)
                for (int cx = 0; cx < kW; cx++)
                {
                    float lo, hi;
                    const Shows shows = Around(info, kW, kH, cx, cy, &lo, &hi);
                    if (shows == Shows::Mixed)
                        continue;
                    // The player's shadow colours the land within 1.5 units
                    // of the camera's target as models are coloured.
                    double line[3], dir[3];
                    ASSERT_TRUE(GetCellLine(r.get(), kW, kH, cx, cy, line, dir));
                    const double z = (lo + hi) / 2;
                    const double dx = line[0] - z * dir[0] - look.pos[0], dy = line[1] - z * dir[1] - look.pos[1];
                    if (dx * dx + dy * dy < 9)
                        continue;
                    SetEditorPointer(&editor, cx, cy);
                    PickEditorPoint(&editor, r.get(), *land.content, land.edits, kW, kH);
                    const EditorPick& pick = editor.pick;
                    ASSERT_EQ(pick.cell[0], cx);
                    ASSERT_EQ(pick.cell[1], cy);
                    int at[2];
                    ASSERT_TRUE(GetPointCell(r.get(), kW, kH, pick.point, at)) << cx << "," << cy;
                    EXPECT_EQ(at[0], cx);
                    EXPECT_EQ(at[1], cy);
                    switch (shows)
                    {
                    case Shows::Model:
                        seen[0]++;
                        EXPECT_EQ(pick.surface, PickedSurface::Instance) << cx << "," << cy;
                        EXPECT_EQ(pick.instance, 0u) << cx << "," << cy;
                        break;
                    case Shows::Land:
                        seen[1]++;
                        EXPECT_EQ(pick.surface, PickedSurface::Terrain) << cx << "," << cy;
                        EXPECT_TRUE(pick.on_land);
                        break;
                    default:
                        seen[2]++;
                        EXPECT_EQ(pick.surface, PickedSurface::Plane) << cx << "," << cy;
                        EXPECT_EQ(pick.point[2], scene::kWater);
                        break;
                    }
                    if (shows != Shows::Water)
                    {
                        EXPECT_GE(pick.point[2], lo - 1) << cx << "," << cy;
                        EXPECT_LE(pick.point[2], hi + 1) << cx << "," << cy;
                    }
                }
        }
        // The looks saw the model, the land and the sea.
        EXPECT_GT(seen[0], 20) << sc.name;
        EXPECT_GT(seen[1], 500) << sc.name;
        EXPECT_GT(seen[2], 100) << sc.name;
    }
}

TEST(Pick, NothingWithoutAFrameOfThatSize)
{
    Land land(kScenes[0]);
    RendererPtr r(CreateRenderer());
    EditorState editor;
    editor.on = true;
    PickEditorPoint(&editor, r.get(), *land.content, land.edits, 40, 20);
    EXPECT_EQ(editor.pick.surface, PickedSurface::None);

    std::vector<AnsiCell> out(40 * 20);
    const float pos[3] = {0, 0, 100};
    RenderView(r.get(), *land.content, scene::SceneCamera(pos, 0), ViewerPose{0, -1, 0}, nullptr, 0, out.data(), 40,
               20);
    PickEditorPoint(&editor, r.get(), *land.content, land.edits, 41, 20);
    EXPECT_EQ(editor.pick.surface, PickedSurface::None);
    PickEditorPoint(&editor, r.get(), *land.content, land.edits, 40, 20);
    EXPECT_NE(editor.pick.surface, PickedSurface::None);
    // The pointer not placed yet is the picture's centre.
    EXPECT_EQ(editor.pick.cell[0], 20);
    EXPECT_EQ(editor.pick.cell[1], 10);

    editor.on = false;
    PickEditorPoint(&editor, r.get(), *land.content, land.edits, 40, 20);
    EXPECT_EQ(editor.pick.surface, PickedSurface::None);
}

}  // namespace
