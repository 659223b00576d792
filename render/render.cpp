#include <climits>
#include <cmath>
#include <cstring>

#include "core/game.h"
#include "core/matrix.h"
#include "render/noise.h"
#include "render/pipeline.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

bool global_refl_mode;

namespace
{
constexpr double kSin30 = 0.49999999999999994;
constexpr double kCos30 = 0.8660254037844387;
constexpr double kPi = 3.14159265358979323846;

bool rendered;
double first_view[9];

// Clears the lowest bit: rounds an integral value down to even.
double FloorEven(double v)
{
    return (double)(SaturateToInt(v) & ~1);
}

// The view of the first pass, or of the mirror image at the water level for
// the reflection pass: V exactly (for the clip planes and the inverse) and
// the coefficients as drawn, with the translations snapped when asked.
void BuildView(double s, double yaw_deg, const float* pos, int sample_w, int sample_h, bool refl, float water,
               bool snap, double V[16], double view[9])
{
    const double psi = yaw_deg * kPi / 180.0;
    const double c = std::cos(psi), sn = std::sin(psi);
    const double px = pos[0], py = pos[1];
    const double two_water = (double)(water + water);
    const double pz = refl ? two_water - (double)pos[2] : (double)pos[2];

    view[0] = s * c;
    view[1] = -s * kSin30 * sn;
    view[2] = s * sn;
    view[3] = s * kSin30 * c;
    view[4] = 0;
    view[5] = s * kCos30 / 4;
    if (refl)
        view[5] = -view[5];
    const double tx = sample_w / 2 - 4 * s * (c * px + sn * py);
    const double ty = sample_h / 2 - (4 * s * kSin30 * (c * py - sn * px) + view[5] * pz);

    const double M[16] = {view[0], view[1], 0, 0, view[2], view[3], 0, 0, 0, view[5], refl ? -1.0 : 1.0, 0,
                          tx,      ty,      refl ? two_water : 0.0, 1};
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
    const double K[16] = {4 * V[0] / hw, 4 * V[1] / hh, 0, 0,
                          4 * V[4] / hw, 4 * V[5] / hh, 0, 0,
                          V[8] / hw,     V[9] / hh,     refl ? -2 / 65535.0 : 2 / 65535.0, 0,
                          (V[12] - hw) / hw, (V[13] - hh) / hh, refl ? 1.0 : -1.0, 1};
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
    global_refl_mode = refl;
    QueryTerrain(terrain, 5, planes, 0xAA, Renderer::RenderPatch, &r);
    QueryWorld(world, 5, planes, Renderer::RenderMesh, &r);
    global_refl_mode = false;
}

void DrawPlayer(Renderer& r, float s, float yaw, const float* pos, int width, int height, AnsiCell* out,
                float player_dir, int anim)
{
    static const double dy_dz = (double)s * 0.5 * 3.464101615137755 * 0.0625;
    Sprite* sprite = player_sprite;
    if (!sprite || sprite->angles <= 0 || sprite->anims < 2 || sprite->anim[1].frames <= 0)
        return;
    const int N = sprite->angles;
    const int F = sprite->anim[1].frames;
    float a = std::floor((player_dir - yaw) * (float)N / 360.0f + 0.5f);
    a = std::fmod(a, (float)N);
    if (a < 0)
        a += (float)N;
    int angle = std::isfinite(a) ? (int)a : 0;
    if (angle >= N)
        angle = 0;
    const int sprite_anim = anim >= 0 ? 1 : 0;
    const int frame = anim >= 0 ? (anim >> 10) % F : 0;

    int at[3] = {width / 2, height / 2, SaturateToInt(std::floor(pos[2] + 0.5f)) + 4};
    r.RenderSprite(out, width, height, sprite, false, sprite_anim, frame, angle, at);
    at[1] = height / 2 - SaturateToInt(std::floor((double)(pos[2] - r.water) * 2 * dy_dz + 0.5));
    at[2] = SaturateToInt(std::floor(2 * r.water - pos[2] + 0.5f)) - 4;
    r.RenderSprite(out, width, height, sprite, true, sprite_anim, frame, angle, at);
}
}  // namespace

Renderer& TheRenderer()
{
    static Renderer renderer;
    return renderer;
}

int Render(Terrain* terrain, World* world, float water, float zoom, float yaw, const float* pos, const float* light,
           int width, int height, AnsiCell* out, float player_dir, int anim, int dt, float (*trail)[3])
{
    (void)trail;
    Renderer& r = TheRenderer();
    BuildNoiseTable();
    AdvanceNoiseClock(dt);
    if (width <= 0 || height <= 0 || !out)
        return 1;

    const float s = zoom * 3 * 2 * 0.125f;
    const int sample_w = width < (INT_MAX - 4) / 2 ? 2 * width + 4 : -1;
    const int sample_h = height < (INT_MAX - 4) / 2 ? 2 * height + 4 : -1;

    // A new buffer or size, or a move without turning, snaps the translations
    // to even samples; any turn releases them.
    if (!r.buf.sample_buffer || r.buf.sample_w != sample_w || r.buf.sample_h != sample_h)
    {
        if (FitSampleBuffer(&r.buf, sample_w, sample_h) == FitResult::failed)
        {
            const AnsiCell water_cell = ClearWaterCell();
            for (size_t i = 0; i < (size_t)width * (size_t)height; i++)
                out[i] = water_cell;
            return 1;
        }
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
    if (std::memcmp(r.light, light, sizeof(r.light)) != 0)
        std::memset(r.shade_cache, 0, sizeof(r.shade_cache));
    for (int k = 0; k < 4; k++)
        r.light[k] = light[k];
    ClearSampleBuffer(&r.buf);

    // The step of water level that moves the picture by one sample row.
    const double step = 16.0 / ((double)(4 * s) * kCos30);
    r.water = (float)(std::floor((double)water / step) * step);

    double V[16], planes[5][4];
    BuildView(s, yaw, pos, sample_w, sample_h, false, r.water, r.snap, V, r.view);
    std::memcpy(first_view, r.view, sizeof(first_view));
    BuildPlanes(V, sample_w, sample_h, false, r.water, planes);
    DrawPass(r, terrain, world, planes, false);

    double inv_view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Invert(V, inv_view);
    const Material* mats = GetMaterialArr();

    LayShadow(r.buf, width, inv_view, pos, mats);

    MarkOpenTiles(r.buf, WaterLimit(true, r.water), &r.open_tiles);
    double RV[16];
    BuildView(s, yaw, pos, sample_w, sample_h, true, r.water, r.snap, RV, r.view);
    BuildPlanes(RV, sample_w, sample_h, true, r.water, planes);
    DrawPass(r, terrain, world, planes, true);
    r.open_tiles.ready = false;

    const CellContext ctx = {r.buf.sample_buffer, sample_w, mats, r.water, inv_view, pn_time};
    ConvertCells(ctx, width, height, out);

    DrawPlayer(r, s, yaw, pos, width, height, out, player_dir, anim);
    rendered = true;
    return 1;
}

bool GetRenderInfo(RenderInfo* info)
{
    if (!rendered || !info)
        return false;
    const Renderer& r = TheRenderer();
    info->buffer = r.buf;
    std::memcpy(info->view, r.view, sizeof(info->view));
    std::memcpy(info->first_view, first_view, sizeof(first_view));
    info->water = r.water;
    info->snap = r.snap;
    return true;
}
