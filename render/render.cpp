// The renderer: the view and clip planes, the passes of terrain, world,
// reflection and sprite, and renderers made and freed.
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "core/game.h"
#include "core/matrix.h"
#include "render/noise.h"
#include "render/pipeline.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {
constexpr double kSin30 = 0.49999999999999994;
constexpr double kCos30 = 0.8660254037844387;
constexpr double kPi = 3.14159265358979323846;

// Clears the lowest bit: rounds an integral value down to even.
double FloorEven(double v)
{
    return (double)(SaturateToInt(v) & ~1);
}

// The view of the first pass, or of the mirror image at the water level for
// the reflection pass: V exactly (for the clip planes and the inverse) and
// the coefficients as drawn, with the translations snapped when asked. The
// rows' coefficients are scaled by vertical (1 leaves every bit as it was).
void BuildView(double s, double vertical, double yaw_deg, const float* pos, int sample_w, int sample_h, bool refl,
               float water, bool snap, double V[16], double view[9])
{
    const double psi = yaw_deg * kPi / 180.0;
    const double c = std::cos(psi), sn = std::sin(psi);
    const double px = pos[0], py = pos[1];
    const double two_water = (double)(water + water);
    const double pz = refl ? two_water - (double)pos[2] : (double)pos[2];

    view[0] = s * c;
    view[1] = -s * kSin30 * sn * vertical;
    view[2] = s * sn;
    view[3] = s * kSin30 * c * vertical;
    view[4] = 0;
    view[5] = s * kCos30 / 4 * vertical;
    if (refl)
        view[5] = -view[5];
    const double tx = sample_w / 2 - 4 * s * (c * px + sn * py);
    const double ty = sample_h / 2 - (4 * s * kSin30 * (c * py - sn * px) * vertical + view[5] * pz);

    const double M[16] = {view[0],
                          view[1],
                          0,
                          0,
                          view[2],
                          view[3],
                          0,
                          0,
                          0,
                          view[5],
                          refl ? -1.0 : 1.0,
                          0,
                          tx,
                          ty,
                          refl ? two_water : 0.0,
                          1};
    std::memcpy(V, M, sizeof(M));

    if (snap)
    {
        view[6] = FloorEven(std::floor(tx + 0.5));
        view[7] = FloorEven(std::floor(ty + 1.0));
    }
    else
    {
        view[6] = tx;
        view[7] = ty + 0.5;
    }
    view[8] = refl ? two_water : 0.0;
}

// The five planes of the view volume in world coordinates: the four sides of
// the sample grid and, in the first pass, what reaches above water - 1 (in
// the reflection pass, above water + 1).
void BuildPlanes(const double V[16], int sample_w, int sample_h, bool refl, float water, double planes[5][4])
{
    const double hw = sample_w / 2.0, hh = sample_h / 2.0;
    // World (x, y, z, 1) to clip coordinates, column by column.
    const double K[16] = {4 * V[0] / hw,
                          4 * V[1] / hh,
                          0,
                          0,
                          4 * V[4] / hw,
                          4 * V[5] / hh,
                          0,
                          0,
                          V[8] / hw,
                          V[9] / hh,
                          refl ? -2 / 65535.0 : 2 / 65535.0,
                          0,
                          (V[12] - hw) / hw,
                          (V[13] - hh) / hh,
                          refl ? 1.0 : -1.0,
                          1};
    const double clip[5][4] = {
        {1, 0, 0, 1},
        {-1, 0, 0, 1},
        {0, 1, 0, 1},
        {0, -1, 0, 1},
        {0, 0, refl ? -1.0 : 1.0, refl ? 1 - 2 * ((double)water + 1) / 65535 : 1 - 2 * ((double)water - 1) / 65535},
    };
    for (int i = 0; i < 5; i++)
        TransposeProduct(K, clip[i], planes[i]);
}

void DrawPass(Renderer& r, Terrain* terrain, World* world, const double planes[5][4], bool refl)
{
    r.refl = refl;
    QueryTerrain(terrain, 5, planes, 0xAA, Renderer::RenderPatch, &r);
    QueryWorld(world, 5, planes, Renderer::RenderMesh, &r);
    r.refl = false;
}

// The image of a player facing dir (degrees) at walking clock anim in a view
// of the given yaw.
void ChooseSpriteImage(const Sprite* sprite, float yaw, float dir, int anim, SpriteAt* s)
{
    const int N = sprite->angles;
    const int F = sprite->anim[1].frames;
    float a = std::floor((dir - yaw) * (float)N / 360.0f + 0.5f);
    a = std::fmod(a, (float)N);
    if (a < 0)
        a += (float)N;
    int angle = std::isfinite(a) ? (int)a : 0;
    if (angle >= N)
        angle = 0;
    s->angle = angle;
    s->anim = anim >= 0 ? 1 : 0;
    s->frame = anim >= 0 ? (anim >> 10) % F : 0;
}

// The reflection's anchor row and depth base for a player at height z whose
// upright anchor row is y.
void MirrorSprite(const Renderer& r, float z, SpriteAt* s)
{
    s->refl_at[0] = s->at[0];
    s->refl_at[1] = s->at[1] - SaturateToInt(std::floor((double)(z - r.water) * 2 * r.dy_dz * r.vertical + 0.5));
    s->refl_at[2] = SaturateToInt(std::floor(2 * r.water - z + 0.5f)) - 4;
}

// Distance along the view of the world point p (x, y in world units, z in
// height units): forward up the screen is farther, higher is nearer.
double ViewDistance(float yaw, const float* p)
{
    const double psi = yaw * kPi / 180.0;
    return kCos30 * (std::cos(psi) * p[1] - std::sin(psi) * p[0]) - kSin30 * (p[2] / 16.0);
}

// The viewer's sprite at the centre of the picture, and each other player's
// where its feet fall on the scene as drawn (as a mesh vertex there would);
// all of them upright first, then mirrored, from the farthest to the
// nearest (the viewer last among equals).
void DrawPlayers(Renderer& r, Sprite* sprite, float yaw, const float* pos, int width, int height, AnsiCell* out,
                 float player_dir, int anim, const OtherPlayer* others, int other_count)
{
    if (!sprite || sprite->angles <= 0 || sprite->anims < 2 || sprite->anim[1].frames <= 0)
        return;
    const size_t count = 1 + (size_t)(others && other_count > 0 ? other_count : 0);
    if (r.sprites.size() < count)
        r.sprites.resize(count);
    SpriteAt* list = r.sprites.data();

    SpriteAt& me = list[0];
    me.at[0] = width / 2;
    me.at[1] = height / 2;
    me.at[2] = SaturateToInt(std::floor(pos[2] + 0.5f)) + 4;
    ChooseSpriteImage(sprite, yaw, player_dir, anim, &me);
    MirrorSprite(r, pos[2], &me);
    me.viewer = true;
    me.distance = count > 1 ? ViewDistance(yaw, pos) : 0;

    const double* v = r.first_view;
    for (size_t i = 1; i < count; i++)
    {
        const OtherPlayer& o = others[i - 1];
        SpriteAt& s = list[i];
        const double X = 4.0 * o.pos[0], Y = 4.0 * o.pos[1], Z = o.pos[2];
        const int sx = SaturateToInt(std::floor(v[0] * X + v[2] * Y + v[6] + 0.5));
        const int sy = SaturateToInt(std::floor(v[1] * X + v[3] * Y + v[5] * Z + v[7] + 0.5));
        // Samples 2 cx + 2 and 2 cx + 3 make cell cx.
        s.at[0] = (sx - 2) >> 1;
        s.at[1] = (sy - 2) >> 1;
        s.at[2] = SaturateToInt(std::floor(o.pos[2] + 0.5f)) + 4;
        ChooseSpriteImage(sprite, yaw, o.dir, o.anim, &s);
        MirrorSprite(r, o.pos[2], &s);
        s.viewer = false;
        const double d = ViewDistance(yaw, o.pos);
        s.distance = std::isnan(d) ? 0 : d;
    }
    // Farthest first; a handful of players, sorted in place.
    const auto before = [](const SpriteAt& a, const SpriteAt& b) {
        return a.distance > b.distance || (a.distance == b.distance && !a.viewer && b.viewer);
    };
    for (size_t i = 1; i < count; i++)
        for (size_t j = i; j > 0 && before(list[j], list[j - 1]); j--)
            std::swap(list[j], list[j - 1]);

    const SpriteLook upright = {r.vertical, r.silhouette}, mirrored = {r.vertical, false};
    for (size_t i = 0; i < count; i++)
        r.RenderSprite(out, width, height, sprite, false, list[i].anim, list[i].frame, list[i].angle, list[i].at,
                       upright);
    for (size_t i = 0; i < count; i++)
        r.RenderSprite(out, width, height, sprite, true, list[i].anim, list[i].frame, list[i].angle, list[i].refl_at,
                       mirrored);
}
}  // namespace

Renderer* DefaultRenderer()
{
    static Renderer renderer;
    return &renderer;
}

Renderer* CreateRenderer()
{
    return new (std::nothrow) Renderer();
}

void DestroyRenderer(Renderer* r)
{
    delete r;
}

void SetNoiseClock(double t)
{
    SetRendererNoiseClock(DefaultRenderer(), t);
}

void SetRendererNoiseClock(Renderer* r, double t)
{
    if (r)
        r->noise_time = t;
}

void SetRendererViewShare(Renderer* r, ViewShare* share)
{
    if (r)
        r->shimmer.share = share;
}

RenderScratch* CreateRenderScratch()
{
    return new (std::nothrow) RenderScratch();
}

void DestroyRenderScratch(RenderScratch* scratch)
{
    delete scratch;
}

void SetRendererScratch(Renderer* r, RenderScratch* scratch)
{
    if (!r)
        return;
    r->scratch = scratch;
    // Its own memory is needed no more; the last frame's grid goes with it.
    if (scratch)
    {
        FreeSampleBuffer(&r->own.buf);
        r->own.capacity = 0;
        r->buf = SampleBuffer{};
    }
}

namespace {
// What one frame draws: the scene of a content, or of the default content's
// materials and sprite with the terrain, world and water Render was given.
struct Scene
{
    Terrain* terrain;
    World* world;
    const Material* materials;
    Sprite* sprite;
    float water;
};

void DrawFrame(Renderer& r, const Scene& scene, const Camera& camera, const ViewerPose& viewer,
               const OtherPlayer* others, int other_count, AnsiCell* out, int width, int height)
{
    const float* pos = camera.pos;
    const float yaw = camera.yaw;
    AdvanceNoiseClock(&r.noise_time, viewer.dt);
    if (width <= 0 || height <= 0 || !out)
        return;
    const float s = camera.zoom * 3 * 2 * 0.125f;
    // Any other vertical scale than a positive one draws as the default.
    r.vertical = camera.vertical > 0 && std::isfinite(camera.vertical) ? camera.vertical : 1.0f;
    r.silhouette = camera.silhouette;
    const int sample_w = width < (INT_MAX - 4) / 2 ? 2 * width + 4 : -1;
    const int sample_h = height < (INT_MAX - 4) / 2 ? 2 * height + 4 : -1;

    // A first frame or a new size, or a move without turning, snaps the
    // translations to even samples; any turn releases them.
    RenderScratch& memory = r.scratch ? *r.scratch : r.own;
    if (FitSampleBufferIn(&memory.buf, &memory.capacity, sample_w, sample_h) == FitResult::failed)
    {
        r.buf = SampleBuffer{};
        r.grid_w = r.grid_h = 0;
        const AnsiCell water_cell = ClearWaterCell();
        for (size_t i = 0; i < (size_t)width * (size_t)height; i++)
            out[i] = water_cell;
        return;
    }
    r.buf = memory.buf;
    if (r.grid_w != sample_w || r.grid_h != sample_h)
    {
        r.grid_w = sample_w;
        r.grid_h = sample_h;
        for (int k = 0; k < 8; k++)
            r.uv_table[k] = 2 * ((k + 1) / 2);
        r.snap = true;
    }
    else
    {
        if (!(pos[0] == r.pos[0]) || !(pos[1] == r.pos[1]) || !(pos[2] == r.pos[2]))
            r.snap = true;
        if (yaw != r.yaw)
            r.snap = false;
    }

    r.yaw = yaw;
    for (int k = 0; k < 3; k++)
        r.pos[k] = pos[k];
    if (std::memcmp(r.light, camera.light, sizeof(r.light)) != 0)
        std::memset(r.shade_cache, 0, sizeof(r.shade_cache));
    for (int k = 0; k < 4; k++)
        r.light[k] = camera.light[k];
    ClearSampleBuffer(&r.buf);

    // The step of water level that moves the picture by one sample row.
    const double step = 16.0 / ((double)(4 * s) * kCos30 * (double)r.vertical);
    r.water = (float)(std::floor((double)scene.water / step) * step);

    double V[16], planes[5][4];
    BuildView(s, r.vertical, yaw, pos, sample_w, sample_h, false, r.water, r.snap, V, r.view);
    std::memcpy(r.first_view, r.view, sizeof(r.first_view));
    BuildPlanes(V, sample_w, sample_h, false, r.water, planes);
    DrawPass(r, scene.terrain, scene.world, planes, false);

    double inv_view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Invert(V, inv_view);
    const Material* mats = scene.materials;

    LayShadow(r.buf, width, inv_view, pos, mats);

    MarkOpenTiles(r.buf, WaterLimit(true, r.water), &r.open_tiles);
    double RV[16];
    BuildView(s, r.vertical, yaw, pos, sample_w, sample_h, true, r.water, r.snap, RV, r.view);
    BuildPlanes(RV, sample_w, sample_h, true, r.water, planes);
    DrawPass(r, scene.terrain, scene.world, planes, true);
    r.open_tiles.ready = false;

    const CellContext ctx = {r.buf.sample_buffer, sample_w, mats, r.water, inv_view, r.noise_time};
    ConvertCells(ctx, width, height, out, &r.shimmer);

    // Fixed by the scale of the renderer's first frame.
    if (!r.dy_dz_set)
    {
        r.dy_dz = (double)s * 0.5 * 3.464101615137755 * 0.0625;
        r.dy_dz_set = true;
    }
    DrawPlayers(r, scene.sprite, yaw, pos, width, height, out, viewer.dir, viewer.anim, others, other_count);
    r.rendered = true;
}
}  // namespace

int Render(Terrain* terrain, World* world, float water, float zoom, float yaw, const float* pos, const float* light,
           int width, int height, AnsiCell* out, float player_dir, int anim, int dt, float (*trail)[3])
{
    (void)trail;
    const Content& defaults = DefaultContent();
    const Scene scene = {terrain, world, defaults.materials, defaults.sprite, water};
    const Camera camera = {{pos[0], pos[1], pos[2]}, yaw, zoom, {light[0], light[1], light[2], light[3]}};
    DrawFrame(*DefaultRenderer(), scene, camera, ViewerPose{player_dir, anim, dt}, nullptr, 0, out, width, height);
    return 1;
}

void RenderView(Renderer* r, const Content& content, const Camera& camera, const ViewerPose& viewer,
                const OtherPlayer* others, int other_count, AnsiCell* out, int width, int height)
{
    if (!r)
        return;
    const Scene scene = {content.terrain, content.world, content.materials, content.sprite, content.water};
    DrawFrame(*r, scene, camera, viewer, others, other_count, out, width, height);
}

bool GetRenderInfo(RenderInfo* info)
{
    return GetRenderInfo(DefaultRenderer(), info);
}

bool GetRenderInfo(const Renderer* renderer, RenderInfo* info)
{
    if (!renderer || !renderer->rendered || !info)
        return false;
    const Renderer& r = *renderer;
    info->buffer = r.buf;
    std::memcpy(info->view, r.view, sizeof(info->view));
    std::memcpy(info->first_view, r.first_view, sizeof(r.first_view));
    info->water = r.water;
    info->snap = r.snap;
    return true;
}

size_t GetRendererBytes(const Renderer* r)
{
    if (!r)
        return 0;
    const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    const Shimmer& sh = r->shimmer;
    return sizeof(Renderer) + r->own.capacity * sizeof(Sample) + bytes(r->open_tiles.open) + bytes(r->open_tiles.sum) +
           bytes(r->mesh_verts) + bytes(r->front_faces) + bytes(r->faces_to_draw) + bytes(r->sprites) +
           bytes(sh.under_water) + bytes(sh.field.axis);
}
