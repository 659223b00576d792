// Tests of whole pictures rendered from terrains, worlds and sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scene.h"

namespace {
using scene::kLight;
using scene::kWater;

// The cell count is fixed at construction, while Render gets only a bare pointer with w and h, so
// the two sizes must stay as they were when out was made.
struct Frame
{
    int w, h;
    std::vector<AnsiCell> out;
    Frame(int w_, int h_) : w(w_), h(h_), out(w_ * h_) {}
};

// Goes through the shared renderer, so the snapping state and sample buffer carry over from
// earlier calls and earlier tests. The returned info points into that buffer: a later draw of the
// same size overwrites the samples, so a test comparing two draws has to copy the first one's
// samples before the second.
RenderInfo Draw(Frame& f, Terrain* t, World* world, float yaw, const float* pos, int dt = 0,
                const float* light = kLight, float player_dir = 0, int anim = -1)
{
    Render(t, world, kWater, 1, yaw, pos, light, f.w, f.h, f.out.data(), player_dir, anim, dt, nullptr);
    RenderInfo info;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one.
    EXPECT_TRUE(GetRenderInfo(&info));
    return info;
}

// The working sample that world point (x, y, z) projects to in the first
// pass (with its translations as drawn).
const Sample& SampleAt(const RenderInfo& info, double x, double y, double z)
{
    // The view is stored by columns: entries 0 and 1 take x, 2 and 3 take y, 5 lifts the row by
    // the height, and 6 and 7 are the translations. The horizontal part is scaled by 4, as in the
    // full matrix. The point must lie inside the picture.
    const double* v = info.first_view;
    // floor, not a plain cast: a cast rounds -0.5 up to 0 and would let a point just off the grid
    // pass as column 0.
    const int sx = (int)std::floor(v[0] * 4 * x + v[2] * 4 * y + v[6]);
    const int sy = (int)std::floor(v[1] * 4 * x + v[3] * 4 * y + v[5] * z + v[7]);
    EXPECT_TRUE(sx >= 0 && sx < info.buffer.sample_w && sy >= 0 && sy < info.buffer.sample_h) << sx << ", " << sy;
    return info.buffer.sample_buffer[sy * info.buffer.sample_w + sx];
}

// Compares field by field and runs over the length of a, so b must hold at least as many cells.
bool SameCells(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b)
{
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].gl != b[i].gl || a[i].spare != b[i].spare)
            return false;
    return true;
}

// Puts the corner of the terrain at patch (0, 0), so world coordinates start at 0 and patch (1, 0)
// begins at x = 8. The ground is as uneven as the height function makes it.
template <typename F>
Terrain* Flat(int nx, int ny, F height)
{
    return scene::MakeTerrain(0, 0, nx, ny, height);
}
}  // namespace

// Each cell covers 2 by 2 samples and the grid has a border of 2 samples on every side: 2 * 80 + 4
// = 164 and 2 * 24 + 4 = 52.
TEST(Render, WaterLevelAndGridSize)
{
    Frame f(80, 24);
    const float pos[3] = {0, 15, 0};
    const RenderInfo info = Draw(f, nullptr, nullptr, 45, pos);
    EXPECT_NEAR(info.water, 49.26722, 1e-5);
    EXPECT_EQ(info.buffer.sample_w, 164);
    EXPECT_EQ(info.buffer.sample_h, 52);
}

// Terrain and world may both be null. The foreground is not checked, since on water it changes
// with time.
TEST(Render, EmptySceneIsOpenWater)
{
    Frame f(20, 8);
    const float pos[3] = {3, 4, 100};
    Draw(f, nullptr, nullptr, 10, pos);
    for (const AnsiCell& c : f.out)
    {
        EXPECT_EQ(c.bg, 104);
        EXPECT_EQ(c.gl, '.');
    }
}

TEST(Render, ResizeReallocatesAndTheSameSizeKeepsTheBuffer)
{
    const float pos[3] = {0, 15, 0};
    Frame a(80, 24), b(81, 24);
    const RenderInfo first = Draw(a, nullptr, nullptr, 45, pos);
    const RenderInfo again = Draw(a, nullptr, nullptr, 45, pos);
    // Equal pointers show that the buffer was kept, not merely remade at the same size.
    EXPECT_EQ(again.buffer.sample_buffer, first.buffer.sample_buffer);
    // One more column of cells adds two samples: 2 * 81 + 4 = 166. The height stays at 52, so a
    // change in width alone must be enough to reallocate.
    const RenderInfo wider = Draw(b, nullptr, nullptr, 45, pos);
    EXPECT_EQ(wider.buffer.sample_w, 166);
    EXPECT_EQ(wider.buffer.sample_h, 52);
    // The new buffer starts clear.
    for (int i = 0; i < 166 * 52; i++)
    {
        // There is no terrain or world to draw, so the values from clearing are still in place
        // after the whole frame.
        const Sample& s = wider.buffer.sample_buffer[i];
        ASSERT_EQ(s.visual, CLEAR_VISUAL);
        ASSERT_EQ(s.shade, CLEAR_SHADE);
        ASSERT_EQ(s.flags, CLEAR_FLAGS);
        ASSERT_EQ(s.depth, CLEAR_DEPTH);
    }
}

// Each step is judged against the frame before it, so the order of the rows matters. A turn
// releases snapping, even together with a move; a move at an unchanged yaw brings it back; a frame
// at rest keeps the state it finds. So yaw 30 to 31 gives false, the rest after it stays false,
// and x from 1.3 to 1.9 at yaw 31 gives true.
TEST(Render, SnappingFollowsMovesAndTurns)
{
    struct Step
    {
        const char* what;
        float x, y, yaw;
        bool snap;
    };
    const float nan = std::nanf("");
    const Step steps[] = {
        {"new size", 1.3f, 2.7f, 30, true}, {"rest", 1.3f, 2.7f, 30, true},
        {"turn", 1.3f, 2.7f, 31, false},    {"rest", 1.3f, 2.7f, 31, false},
        {"move", 1.9f, 2.7f, 31, true},     {"move and turn", 2.4f, 2.9f, 33, false},
        {"move", 2.4f, 3.1f, 33, true},     {"not a number", nan, 3.1f, 33, true},
        {"turn", 2.4f, 3.1f, 40, false},
    };
    Frame f(33, 11);  // a size no other test uses
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        const float pos[3] = {s.x, s.y, 60};
        const RenderInfo info = Draw(f, nullptr, nullptr, s.yaw, pos);
        EXPECT_EQ(info.snap, s.snap);
        // Without snapping the translations may be fractional, and a NaN translation would fail
        // even the comparison with its own floor.
        if (!s.snap || std::isnan(s.x))
            continue;
        // Both passes are checked, as each has translations of its own.
        for (const double* v : {info.first_view, info.view})
            for (int k : {6, 7})
            {
                EXPECT_EQ(v[k], std::floor(v[k]));
                // A cell is two samples wide and high, so an even translation shifts the picture
                // by whole cells. A value of 7 would pass the floor check above but leave half a
                // cell here.
                EXPECT_EQ(std::fmod(v[k], 2.0), 0.0) << v[k];
            }
    }
}

TEST(Render, SameArgumentsSamePictureAndTimeMovesOnlyTheWater)
{
    // The slope crosses the water level of 49.27 near x = 3 (20 + 10 * 3 = 50), so the picture
    // holds both land and water.
    Terrain* t = Flat(2, 2, [](int x, int) { return 20 + 10 * x; });
    scene::FillMaterials();
    const float pos[3] = {8, 8, 100};
    Frame a(30, 12), b(30, 12), c(30, 12);
    Draw(a, t, nullptr, 20, pos);
    Draw(b, t, nullptr, 20, pos);
    EXPECT_TRUE(SameCells(a.out, b.out));
    // Only the elapsed time differs from the first two frames, which passed 0. This is also the
    // last draw, so info describes the samples behind c.
    const RenderInfo info = Draw(c, t, nullptr, 20, pos, 400000);
    bool changed = false;
    for (int cy = 0; cy < c.h; cy++)
        for (int cx = 0; cx < c.w; cx++)
        {
            const AnsiCell& p = a.out[cy * c.w + cx];
            const AnsiCell& q = c.out[cy * c.w + cx];
            EXPECT_EQ(p.bg, q.bg);
            EXPECT_EQ(p.gl, q.gl);
            if (p.fg == q.fg)
                continue;
            changed = true;
            for (int i = 0; i < 4; i++)
            {
                // Cell (cx, cy) starts at sample (2 * cx + 2, 2 * cy + 2), past the border; i % 2
                // picks the column and i / 2 the row. Cell (0, 0) thus reads samples (2, 2), (3,
                // 2), (2, 3) and (3, 3).
                const Sample& s =
                    info.buffer.sample_buffer[(2 * cy + 2 + i / 2) * info.buffer.sample_w + 2 * cx + 2 + i % 2];
                // All four samples must be under water, so a cell that mixes shore and sea may not
                // change. Samples left clear count as water too, their depth being far below the
                // level.
                EXPECT_LT(s.depth, info.water) << cx << ", " << cy;
            }
        }
    // Without this a clock that stands still would pass, as no cell would reach the depth check.
    EXPECT_TRUE(changed);
    DeleteTerrain(t);
}

TEST(Render, FlatPatchAboveAtAndUnderTheWater)
{
    // Water level 49.26722: ground at 100 keeps its height, at 49 it is drawn
    // flat at the water level, at 47 it is not drawn at all. (A patch that
    // stays below water - 1 is not even reported by the query.)
    struct Case
    {
        int height;
        uint16_t visual;
        bool drawn;
        float depth;
    };
    const Case cases[] = {
        {100, 0x0201, true, 100},
        {100, 0x8001, true, 108},  // raised: drawn 8 units higher
        {49, 0x0001, true, 49.26722f},
        {47, 0x0001, false, CLEAR_DEPTH},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.height << " " << std::hex << c.visual);
        Terrain* t = Flat(1, 1, [&](int, int) { return c.height; });
        uint16_t* v = GetTerrainVisualMap(GetTerrainPatch(t, 0, 0));
        // The whole 8 by 8 map gets one visual, so the probe reads the same value wherever on the
        // patch it lands.
        for (int i = 0; i < 64; i++)
            v[i] = c.visual;
        Frame f(40, 24);
        // The shadow test finds ground darkened 63 units below the player but not 65, so 70 keeps
        // the visual under the probe unchanged.
        const float pos[3] = {4, 4, (float)c.height + 70};  // no shadow
        const RenderInfo info = Draw(f, t, nullptr, 0, pos);
        // Projects the nominal height even for raised ground. The raised patch is shifted in the
        // picture, so the probe meets another point of it, which has the same depth and visual.
        const Sample& s = SampleAt(info, 3.3, 2.6, c.height);
        EXPECT_NEAR(s.depth, c.depth, 1e-4);
        if (c.drawn)
        {
            EXPECT_EQ(s.flags & SAMPLE_KIND, 1);
            EXPECT_EQ(s.flags & SAMPLE_RGB, 0);
            EXPECT_EQ(s.visual, c.visual);
        }
        else
        {
            // Compares the whole flags byte, not just the kind, to show that nothing touched the
            // sample.
            EXPECT_EQ(s.flags, CLEAR_FLAGS);
        }
        // A flat patch is never drawn in the reflection pass.
        for (int i = 0; i < info.buffer.sample_w * info.buffer.sample_h; i++)
            ASSERT_NE(info.buffer.sample_buffer[i].flags & SAMPLE_KIND, 3);
        DeleteTerrain(t);
    }
}

TEST(Render, PatchParityAlternatesAndGridLinesAreMarked)
{
    Terrain* t = Flat(2, 2, [](int, int) { return 100; });
    Frame f(40, 24);
    const float pos[3] = {8, 8, 170};
    const RenderInfo info = Draw(f, t, nullptr, 0, pos);
    struct Case
    {
        double x, y;
        int kind;
    };
    // A patch is 8 units wide, so these points lie in patches (0, 0), (1, 0), (0, 1) and (1, 1).
    // The kind is 1 where the patch indices add up to an even number and 2 where the sum is odd.
    // The points also keep clear of the marked middle lines.
    const Case cases[] = {{2.6, 2.3, 1}, {10.6, 2.3, 2}, {2.6, 10.3, 2}, {10.6, 10.3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const Sample& s = SampleAt(info, c.x, c.y, 100);
        EXPECT_EQ(s.flags & SAMPLE_KIND, c.kind);
        EXPECT_EQ(s.flags & SAMPLE_MARK, 0);
    }
    // The lines through a patch's middle carry the mark.
    EXPECT_NE(SampleAt(info, 4.2, 2.5, 100).flags & SAMPLE_MARK, 0);
    EXPECT_NE(SampleAt(info, 10.5, 4.1, 100).flags & SAMPLE_MARK, 0);
    DeleteTerrain(t);
}

TEST(Render, DiagonalChoiceChangesShadingNotCoverage)
{
    // The product term bends the ground, so the two ways of cutting a square give different
    // slopes; on a plane both would shade alike. For x = 2, y = 6 the height is 100 + 14 + 12 % 11
    // * 5 = 119.
    Terrain* t = Flat(1, 1, [](int x, int y) { return 100 + 7 * x + (x * y) % 11 * 5; });
    Patch* p = GetTerrainPatch(t, 0, 0);
    const float pos[3] = {4, 4, 200};
    std::vector<uint8_t> kinds[2], shades[2];
    for (int d = 0; d < 2; d++)
    {
        SetTerrainDiag(p, d ? 0xFFFF : 0);
        Frame f(30, 24);
        const RenderInfo info = Draw(f, t, nullptr, 0, pos);
        for (int i = 0; i < info.buffer.sample_w * info.buffer.sample_h; i++)
        {
            // Copied out now, because the second round draws into the same buffer.
            kinds[d].push_back(info.buffer.sample_buffer[i].flags & SAMPLE_KIND);
            shades[d].push_back(info.buffer.sample_buffer[i].shade);
        }
    }
    // Equal kinds show that flipping every diagonal neither opens a gap nor moves an edge.
    EXPECT_EQ(kinds[0], kinds[1]);
    EXPECT_NE(shades[0], shades[1]);
    DeleteTerrain(t);
}

TEST(Render, PlayerShadowDarkensNearbySamples)
{
    // Ground at 100 around the player; material 1 entry 16 + k gives the
    // shadow colour for shadow level k (level 100 reads the last entry).
    scene::FillMaterials();
    // The index pair is the entry split by 16: 1 * 16 + 2 = 18, and 3 * 16 + 15 = 63 below. mat
    // outlives this test, so a test whose picture depends on materials has to fill them itself.
    mat[1].shade[1][2].bg[0] = 255;  // entry 18
    mat[1].shade[1][2].bg[1] = 0;
    mat[1].shade[1][2].bg[2] = 8;
    mat[1].shade[3][15].bg[0] = 0;  // entry 63
    mat[1].shade[3][15].bg[1] = 255;
    mat[1].shade[3][15].bg[2] = 0;
    struct Case
    {
        uint16_t visual;
        float pz;
        bool dark;
        uint16_t shadow_visual;
    };
    // The visual holds the material in its low byte and the shadow level above it: 0x0201 is level
    // 2, entry 18, and 0x6401 is level 100, whose 116 is held to the last entry, 63. A shadow
    // colour packs three 5-bit channels with the first lowest, so 255, 0, 8 becomes 31, 0, 1. The
    // last two rows bracket the reach of the shadow, 63 and 65 units above the ground.
    const Case cases[] = {
        {0x0201, 100, true, 31 | 0 << 5 | 1 << 10},
        {0x6401, 100, true, 0 | 31 << 5 | 0 << 10},
        {0x0201, 163, true, 31 | 0 << 5 | 1 << 10},
        {0x0201, 165, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.visual << " " << c.pz);
        Terrain* t = Flat(2, 2, [](int, int) { return 100; });
        for (int py = 0; py < 2; py++)
            for (int px = 0; px < 2; px++)
            {
                uint16_t* v = GetTerrainVisualMap(GetTerrainPatch(t, px, py));
                for (int i = 0; i < 64; i++)
                    v[i] = c.visual;
            }
        Frame f(30, 14);
        const float pos[3] = {7.1f, 7.6f, c.pz};
        const RenderInfo info = Draw(f, t, nullptr, 0, pos);
        // The shadow is placed with the exact view while the ground is drawn
        // with snapped translations, so probe right under the player.
        const Sample& near = SampleAt(info, 7.1, 7.6, 100);
        if (c.dark)
        {
            // A shadowed sample holds a colour instead of a material, so the RGB flag must be set
            // and the line mark gone.
            EXPECT_EQ(near.flags & (SAMPLE_RGB | SAMPLE_MARK), SAMPLE_RGB);
            EXPECT_EQ(near.shade, 230);
            EXPECT_EQ(near.visual, c.shadow_visual);
        }
        else
        {
            EXPECT_EQ(near.flags & SAMPLE_RGB, 0);
        }
        const Sample& far = SampleAt(info, 9.6, 9.4, 100);  // three units away
        EXPECT_EQ(far.flags & SAMPLE_RGB, 0);
        // Outside the shadow the sample still carries the material visual, not a colour.
        EXPECT_EQ(far.visual, c.visual);
        DeleteTerrain(t);
    }
}

TEST(Render, MeshFaceShading)
{
    // A white horizontal triangle facing the camera, lit from the listed
    // directions (ambient 0.5): value 1 gives 255, -0.25 gives 63, -0.5
    // gives 0. A scaling transform leaves the shading unchanged.
    struct Case
    {
        float light[4];
        double scale;
        int shade;
    };
    // Makes the slanted light a unit vector: 5 / 9 + 4 / 9 = 1.
    const float s = std::sqrt(5.0f) / 3;
    // With ambient 0.5 the value is dot * 0.75 + 0.25, and the shade is (0.5 + value) * 255 cut to
    // 0..255. The slanted light has dot -2 / 3, so the value is -0.25 and 0.25 * 255 = 63.75 is
    // truncated to 63.
    const Case cases[] = {
        {{0, 0, 1, 0.5f}, 1, 255},
        {{0, s, -2.0f / 3, 0.5f}, 1, 63},
        {{0, 0, -1, 0.5f}, 1, 0},
        {{0, s, -2.0f / 3, 0.5f}, 3, 63},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.light[1] << " " << c.light[2] << " scale " << c.scale);
        World* w = CreateWorld();
        Mesh* m =
            scene::MakeMesh(w, "tri", {-2, -2, 0, 2, -2, 0, 0, 2, 0}, {255, 255, 255, 255, 255, 255, 255, 255, 255});
        // Stored by columns with the translation last, so the triangle lies flat at height 120
        // around (5, 5). The uneven scale lengthens or shortens the normal, and normalizing it
        // removes that again.
        const double tm[16] = {c.scale, 0, 0, 0, 0, c.scale, 0, 0, 0, 0, 0.5, 0, 5, 5, 120, 1};
        ASSERT_NE(CreateInst(m, 0, tm, "i"), nullptr);
        Frame f(30, 20);
        const float pos[3] = {5, 5, 190};
        const RenderInfo info = Draw(f, nullptr, w, 0, pos, 0, c.light);
        const Sample& smp = SampleAt(info, 5, 4.5, 120);
        EXPECT_EQ(smp.flags & 0x0F, 9);
        EXPECT_EQ(smp.shade, c.shade);
        // All three 5-bit channels are full. Weights that sum to just under 1 may turn 255 into
        // 254, which still converts to 31.
        EXPECT_EQ(smp.visual, 0x7FFF);
        EXPECT_NEAR(smp.depth, 120, 1e-3);
        DeleteWorld(w);
    }
}

TEST(Render, MeshStandingInWater)
{
    // A ramp rising from height 40 at y = 0 to 60 at y = 20 (water level
    // 49.27): drawn above the water, flat at the level within 2 units under
    // it, not drawn deeper (only reflections land there).
    World* w = CreateWorld();
    // Two triangles sharing the diagonal, with the shared corners listed twice. That makes 6
    // vertices of 3 colour bytes, hence the 18 below. The height at any point is 40 + y, which
    // gives the heights probed further down.
    Mesh* m = scene::MakeMesh(w, "ramp", {-4, 0, 40, 4, 0, 40, 4, 20, 60, -4, 0, 40, 4, 20, 60, -4, 20, 60},
                              std::vector<uint8_t>(18, 200));
    CreateInst(m, 0, nullptr, nullptr);
    Frame f(30, 20);
    const float pos[3] = {0, 10, 50};
    const RenderInfo info = Draw(f, nullptr, w, 0, pos);
    const Sample& high = SampleAt(info, 0.3, 18, 58);
    EXPECT_EQ(high.flags & 0x0F, 9);
    EXPECT_NEAR(high.depth, 58, 1.5);
    // Height 48.3 lies between the level and the cut-off at 49.27 - 2 = 47.27, so the depth must
    // be exactly the water level, not merely close to it.
    const Sample& shallow = SampleAt(info, 0.3, 8.3, 48.3);
    EXPECT_EQ(shallow.flags & 0x0F, 9);
    EXPECT_EQ(shallow.depth, info.water);
    // Height 42 is below the cut-off. Kind 3 is allowed here, as a reflection of the upper ramp
    // may cover the sample.
    const Sample& deep = SampleAt(info, 0.3, 2, 42);
    EXPECT_NE(deep.flags & SAMPLE_KIND, 1);
    DeleteWorld(w);
}

TEST(Render, WildInputsStillFillEveryCell)
{
    // Positions and angles far outside anything the game produces must not
    // overflow a conversion; every cell is still written (the renderer never
    // writes a palette index below 16).
    scene::FillMaterials();
    Terrain* t = Flat(2, 2, [](int x, int y) { return 60 + 9 * x + 5 * y; });
    World* w = CreateWorld();
    Mesh* m = scene::MakeMesh(w, "tri", {0, 0, 0, 4, 0, 0, 0, 4, 30}, std::vector<uint8_t>(9, 128));
    const double tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 4, 70, 1};
    CreateInst(m, 0, tm, nullptr);
    scene::TestSprite sprite;
    // The renderer reads this global pointer and the sprite is local, so it is reset before the
    // test ends.
    player_sprite = &sprite.sprite;
    const float nan = std::nanf("");
    struct Case
    {
        float x, y, z, yaw, dir;
    };
    // The last row is an ordinary pose: after the wild ones the renderer must still draw, whatever
    // state they left behind.
    const Case cases[] = {
        {nan, 4, 80, 0, 0},  {4, 4, nan, 0, 0},    {4, 4, 80, nan, nan},      {1e30f, -1e30f, 80, 0, 0},
        {4, 4, 3e38f, 0, 0}, {4, 4, -3e38f, 0, 0}, {4, 4, 80, 1e30f, -1e30f}, {4, 4, 80, 45, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " " << c.yaw << " " << c.dir);
        Frame f(26, 12);
        // 7 is below every background the renderer writes, so a skipped cell fails the check after
        // the draw.
        for (AnsiCell& cell : f.out)
            cell = AnsiCell{7, 7, 7, 7};
        const float pos[3] = {c.x, c.y, c.z};
        EXPECT_EQ(Render(t, w, kWater, 1, c.yaw, pos, kLight, f.w, f.h, f.out.data(), c.dir, 5000, 16666, nullptr), 1);
        for (const AnsiCell& cell : f.out)
            ASSERT_GE(cell.bg, 16);
    }
    player_sprite = nullptr;
    DeleteWorld(w);
    DeleteTerrain(t);
}

// A zero or negative size counts as success and returns 1. There is a single cell behind the
// pointer, and it must keep its value.
TEST(Render, EmptyOutputSizesDrawNothing)
{
    const float pos[3] = {0, 0, 60};
    AnsiCell cell = {7, 7, 7, 7};
    EXPECT_EQ(Render(nullptr, nullptr, kWater, 1, 0, pos, kLight, 0, 5, &cell, 0, -1, 0, nullptr), 1);
    EXPECT_EQ(Render(nullptr, nullptr, kWater, 1, 0, pos, kLight, 5, -3, &cell, 0, -1, 0, nullptr), 1);
    EXPECT_EQ(cell.fg, 7);
}

TEST(SampleBuffer, RefusesSizesItCannotHold)
{
    // Starts zeroed, so the first fit finds no buffer to keep or release.
    SampleBuffer buf{};
    ASSERT_EQ(FitSampleBuffer(&buf, 20, 10), FitResult::reallocated);
    EXPECT_EQ(FitSampleBuffer(&buf, 20, 10), FitResult::kept);
    // 2^40 samples: the product does not fit in 32 bits, so a size computed that way would wrap
    // and look small.
    EXPECT_EQ(FitSampleBuffer(&buf, 1 << 20, 1 << 20), FitResult::failed);
    // A failed fit also gives up the buffer held before, so the caller must not go on using the
    // old samples. The fit at the end shows that the same struct can be used again.
    EXPECT_EQ(buf.sample_buffer, nullptr);
    EXPECT_EQ(FitSampleBuffer(&buf, -4, 10), FitResult::failed);
    EXPECT_EQ(FitSampleBuffer(&buf, 6, 6), FitResult::reallocated);
    // After clearing every working sample reads back clear.
    for (int i = 0; i < 36; i++)
        buf.sample_buffer[i] = Sample{1, 2, 3, 4};
    ClearSampleBuffer(&buf);
    for (int i = 0; i < 36; i++)
    {
        const Sample& s = buf.sample_buffer[i];
        // Literal values on purpose of the check: comparing with the CLEAR constants would not
        // notice a change to the constants themselves.
        EXPECT_EQ(s.visual, 0x6D8C);
        EXPECT_EQ(s.shade, 255);
        EXPECT_EQ(s.flags, 0x08);
        EXPECT_EQ(s.depth, -1000000.0f);
    }
    FreeSampleBuffer(&buf);
}

TEST(Render, ReflectionsCarryNoMarksAndNoRgbFlag)
{
    // A steep ridge standing in deep water, seen from the side of either
    // flank, mirrors that flank into the water; mirrored ground is kind 3,
    // without line marks or RGB flag, and never above the water level.
    scene::FillMaterials();
    // The flanks drop 25 per unit and go under the water about 6 units from the crest (200 - 25 *
    // 6 = 50), then level out at 10.
    Terrain* t = scene::MakeTerrain(-2, -1, 4, 2, [](int x, int) {
        const int h = 200 - 25 * (x < 0 ? -x : x);
        return h < 10 ? 10 : h;
    });
    Frame f(40, 24);
    const float pos[3] = {0, 0, 120};
    for (float yaw : {90.0f, 270.0f, 250.0f})
    {
        SCOPED_TRACE(yaw);
        const RenderInfo info = Draw(f, t, nullptr, yaw, pos);
        bool mirrored = false;
        for (int i = 0; i < info.buffer.sample_w * info.buffer.sample_h; i++)
        {
            const Sample& s = info.buffer.sample_buffer[i];
            if ((s.flags & SAMPLE_KIND) != 3)
                continue;
            mirrored = true;
            ASSERT_EQ(s.flags & (SAMPLE_MARK | SAMPLE_RGB), 0);
            // Equality is allowed because reflected depths are held to the water level.
            ASSERT_LE(s.depth, info.water);
        }
        // Keeps the loop from passing on a picture without any reflection.
        EXPECT_TRUE(mirrored);
    }
    DeleteTerrain(t);
}

TEST(Render, PlainAndAvx2TerrainFillsDrawTheSameSamples)
{
    // Rolling ground crossing the water, with raised visuals and both
    // diagonals, drawn with the plain fill and with the AVX2 one where the
    // processor has it: every working sample is the same bit for bit. Odd
    // widths shift every other row's alignment; turning releases snapping.
    scene::FillMaterials();
    Terrain* t = scene::MakeTerrain(-3, -3, 6, 6, [](int x, int y) {
        // The waves reach from about -120 to 204 before the floor at 0, so the ground has deep
        // sea, steep shores and high land.
        const int h = 40 + (int)(160 * std::sin(0.37 * x) * std::cos(0.23 * y)) + ((x * 7 + y * 13) % 5);
        return h < 0 ? 0 : h;
    });
    for (int py = -3; py < 3; py++)
        for (int px = -3; px < 3; px++)
        {
            Patch* p = GetTerrainPatch(t, px, py);
            // Mixes the patch position into the bits, so neighbouring patches get different
            // patterns of diagonals.
            SetTerrainDiag(p, (uint16_t)(0x5A3C ^ (px * 977 + py * 131)));
            uint16_t* v = GetTerrainVisualMap(p);
            for (int i = 0; i < 64; i++)
                v[i] = (uint16_t)(v[i] | ((i * 5 + px) % 7 == 0 ? VISUAL_RAISED : 0));
        }
    struct Case
    {
        int w, h;
        float yaw;
    };
    const Case cases[] = {{40, 24, 0}, {41, 23, 37}, {33, 30, 200}, {40, 24, 300}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " yaw " << c.yaw);
        const float pos[3] = {1.5f, -2.25f, 150};
        std::vector<Sample> drawn[2];
        for (int wide = 0; wide < 2; wide++)
        {
            // The switch only permits the AVX2 fill. On a processor without it both rounds use the
            // plain fill and agree trivially. The second round repeats size and pose, so the
            // snapping state is the same for both.
            render_allow_avx2 = wide != 0;
            Frame f(c.w, c.h);
            const RenderInfo info = Draw(f, t, nullptr, c.yaw, pos);
            drawn[wide].assign(info.buffer.sample_buffer,
                               info.buffer.sample_buffer + info.buffer.sample_w * info.buffer.sample_h);
        }
        // Restored before the assertions, since a failing ASSERT leaves the test at once and later
        // tests would inherit the setting.
        render_allow_avx2 = true;
        bool land = false, water = false, mirrored = false;
        for (size_t i = 0; i < drawn[0].size(); i++)
        {
            const Sample& a = drawn[0][i];
            const Sample& b = drawn[1][i];
            // Depths are compared as bytes, because == would accept 0.0 against -0.0.
            ASSERT_TRUE(a.visual == b.visual && a.shade == b.shade && a.flags == b.flags &&
                        std::memcmp(&a.depth, &b.depth, sizeof(float)) == 0)
                << "sample " << i;
            land |= (a.flags & SAMPLE_KIND) == 1 || (a.flags & SAMPLE_KIND) == 2;
            water |= (a.flags & SAMPLE_KIND) == 0;
            mirrored |= (a.flags & SAMPLE_KIND) == 3;
        }
        // Each case has to show ground, open water and reflections, or the comparison would leave
        // one of them untested.
        EXPECT_TRUE(land && water && mirrored);
    }
    DeleteTerrain(t);
}
