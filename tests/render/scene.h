#pragma once
// Small synthetic scenes for the renderer's tests: a material table, terrain
// built with the terrain API, a mesh instance and an in-memory sprite.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/game.h"
#include "render/dispatch.h"
#include "render/render.h"
#include "render/stages.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace scene {
inline const float kLight[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
constexpr float kWater = 55;

// Materials 1 (grass), 2 (sand) and 3 (rock): colours rising with the light
// level, a glyph ramp, and class rows that differ a little so that edge
// classes show.
inline void FillMaterials()
{
    std::memset(mat, 0, sizeof(mat));
    const uint8_t base[4][3] = {{0, 0, 0}, {40, 150, 40}, {200, 180, 110}, {120, 110, 100}};
    const uint8_t ramp[16] = {' ', ' ', '.', '.', ',', ',', ':', ':', ';', ';', '+', '+', '*', '*', '#', '#'};
    for (int m = 1; m < 4; m++)
        for (int cls = 0; cls < 4; cls++)
            for (int level = 0; level < 16; level++)
            {
                MatCell& c = mat[m].shade[cls][level];
                for (int ch = 0; ch < 3; ch++)
                {
                    const int v = base[m][ch] * (level + 4) / 16 + 8 * cls;
                    c.bg[ch] = (uint8_t)(v > 255 ? 255 : v);
                    c.fg[ch] = (uint8_t)(c.bg[ch] / 2);
                }
                c.gl = ramp[level];
            }
}

// A content record of a scene: its terrain, world and sprite borrowed (a
// record frees nothing by itself), the materials as FillMaterials left the
// default content's, the scene's water level.
inline std::unique_ptr<Content> SceneContent(Terrain* t, World* w, Sprite* sprite)
{
    auto c = std::make_unique<Content>();
    c->terrain = t;
    c->world = w;
    c->sprite = sprite;
    c->water = kWater;
    std::memcpy(c->materials, mat, sizeof c->materials);
    return c;
}

// The camera of a scene's view: looking at pos with the yaw, at zoom 1, in
// the scene's light.
inline Camera SceneCamera(const float pos[3], float yaw)
{
    return Camera{{pos[0], pos[1], pos[2]}, yaw, 1.0f, {kLight[0], kLight[1], kLight[2], kLight[3]}};
}

// Sets every height of a patch from f(x, y) at its world position and
// recomputes its limits and diagonals.
template <typename F>
inline void ShapePatch(Terrain* t, int px, int py, F f)
{
    Patch* p = AddTerrainPatch(t, px, py, 0);
    uint16_t* h = GetTerrainHeightMap(p);
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
            h[5 * j + i] = (uint16_t)f(8 * px + 2 * i, 8 * py + 2 * j);
}

// Material by height: sand near the water, grass above, rock high up.
inline void PaintByHeight(Terrain* t, int px, int py)
{
    Patch* p = GetTerrainPatch(t, px, py);
    const uint16_t* h = GetTerrainHeightMap(p);
    uint16_t* v = GetTerrainVisualMap(p);
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
        {
            const int z = h[5 * (j / 2) + i / 2];
            v[i + 8 * j] = (uint16_t)(z < 70 ? 2 : z < 150 ? 1 : 3);
        }
}

// A terrain of nx by ny patches from (x0, y0), shaped by f, painted by
// height, with the diagonals recomputed after all heights are set.
template <typename F>
inline Terrain* MakeTerrain(int x0, int y0, int nx, int ny, F f)
{
    Terrain* t = CreateTerrain(-1);
    for (int py = y0; py < y0 + ny; py++)
        for (int px = x0; px < x0 + nx; px++)
            ShapePatch(t, px, py, f);
    for (int py = y0; py < y0 + ny; py++)
        for (int px = x0; px < x0 + nx; px++)
        {
            UpdateTerrainHeightMap(GetTerrainPatch(t, px, py));
            PaintByHeight(t, px, py);
        }
    return t;
}

// A mesh of the given triangles (9 floats each) with one colour per corner.
inline Mesh* MakeMesh(World* w, const char* name, const std::vector<float>& tris, const std::vector<uint8_t>& rgb)
{
    Mesh* m = CreateMesh(w, name);
    const int n = (int)tris.size() / 3;
    for (int k = 0; k < n; k++)
    {
        Vert v = {{tris[3 * k], tris[3 * k + 1], tris[3 * k + 2], 1},
                  {rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2], 255}};
        m->vert_list.push_back(v);
    }
    for (int k = 0; k < n / 3; k++)
        m->face_list.push_back(Face{{3 * k, 3 * k + 1, 3 * k + 2}, 0});
    m->verts = n;
    m->faces = n / 3;
    for (int a = 0; a < 3; a++)
    {
        m->bbox[2 * a] = m->bbox[2 * a + 1] = tris[a];
        for (int k = 0; k < n; k++)
        {
            m->bbox[2 * a] = tris[3 * k + a] < m->bbox[2 * a] ? tris[3 * k + a] : m->bbox[2 * a];
            m->bbox[2 * a + 1] = tris[3 * k + a] > m->bbox[2 * a + 1] ? tris[3 * k + a] : m->bbox[2 * a + 1];
        }
    }
    return m;
}

// A four-sided pyramid 6 wide and 60 high with coloured corners, placed at
// (x, y, z).
inline void PlacePyramid(World* w, double x, double y, double z)
{
    const std::vector<float> tris = {
        -3, -3, 0, 3,  -3, 0, 0, 0, 60,  // south
        3,  -3, 0, 3,  3,  0, 0, 0, 60,  // east
        3,  3,  0, -3, 3,  0, 0, 0, 60,  // north
        -3, 3,  0, -3, -3, 0, 0, 0, 60,  // west
    };
    const std::vector<uint8_t> rgb = {
        250, 40,  40,  250, 200, 40,  255, 255, 255, 250, 200, 40,  40,  200, 250, 255, 255, 255,
        40,  200, 250, 120, 40,  250, 255, 255, 255, 120, 40,  250, 250, 40,  40,  255, 255, 255,
    };
    Mesh* m = MakeMesh(w, "pyramid", tris, rgb);
    const double tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    CreateInst(m, 0, tm, "pyramid");
}

// A box house from (x0, y0) to (x1, y1), standing from z0 to z1, walls and
// roof each in one colour, every face wound to face outward.
inline void PlaceHouse(World* w, float x0, float y0, float x1, float y1, float z0, float z1)
{
    const std::vector<float> tris = {
        x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z0, x1, y0, z1, x0, y0, z1,  // south
        x1, y1, z0, x0, y1, z0, x0, y1, z1, x1, y1, z0, x0, y1, z1, x1, y1, z1,  // north
        x1, y0, z0, x1, y1, z0, x1, y1, z1, x1, y0, z0, x1, y1, z1, x1, y0, z1,  // east
        x0, y1, z0, x0, y0, z0, x0, y0, z1, x0, y1, z0, x0, y0, z1, x0, y1, z1,  // west
        x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y0, z1, x1, y1, z1, x0, y1, z1,  // roof
    };
    std::vector<uint8_t> rgb;
    for (int k = 0; k < 30; k++)
    {
        const bool roof = k >= 24;
        rgb.insert(rgb.end(), {(uint8_t)(roof ? 170 : 210), (uint8_t)(roof ? 40 : 190), (uint8_t)(roof ? 30 : 150)});
    }
    Mesh* m = MakeMesh(w, "house", tris, rgb);
    const double tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CreateInst(m, 0, tm, "house");
}

// A sprite with the sheet's tables (8 directions; 1 standing and 8 walking
// frames; upright and reflection images) of 3 by 4 cell images whose glyphs
// name the direction ('0' + d) upright and ('a' + d) in the reflection.
struct TestSprite
{
    std::vector<SpriteCell> cells;
    std::vector<SpriteImage> images;
    std::vector<int32_t> index[2];
    Sprite sprite{};

    TestSprite()
    {
        const int fw = 3, fh = 4;
        cells.resize(144 * fw * fh);
        images.resize(144);
        for (int d = 0; d < 8; d++)
            for (int k = 0; k < 18; k++)
            {
                const bool refl = k >= 9;
                SpriteImage& img = images[d * 18 + k];
                img = SpriteImage{fw, fh, fw, refl ? 2 * fh - 2 : 2, refl ? -15 : -1, &cells[(d * 18 + k) * fw * fh]};
                for (int r = 0; r < fh; r++)
                    for (int i = 0; i < fw; i++)
                    {
                        SpriteCell& c = img.cells[r * fw + i];
                        // Transparent corners, a half-block top, a body.
                        if ((i != 1 && r == fh - 1) || (i != 1 && r == 0))
                            c = SpriteCell{255, 255, 0, 255};
                        else if (r == fh - 1)
                            c = SpriteCell{255, (uint8_t)(refl ? 94 : 214), 223, (uint8_t)r};
                        else
                            c = SpriteCell{(uint8_t)(refl ? 59 : 231), (uint8_t)(refl ? 17 : 19 + k % 9),
                                           (uint8_t)(refl ? 'a' + d : '0' + d), (uint8_t)r};
                    }
            }
        for (int a = 0; a < 2; a++)
        {
            const int frames = a == 0 ? 1 : 8;
            index[a].resize(2 * 8 * frames);
            sprite.anim[a] = SpriteAnim{frames, index[a].data()};
        }
        for (int p = 0; p < 2; p++)
            for (int d = 0; d < 8; d++)
            {
                int n = 9 * p;
                for (int a = 0; a < 2; a++)
                    for (int f = 0; f < sprite.anim[a].frames; f++)
                        index[a][(p * 8 + d) * sprite.anim[a].frames + f] = 18 * d + n++;
            }
        sprite.anims = 2;
        sprite.image_count = 144;
        sprite.angles = 8;
        sprite.images = images.data();
    }
};
}  // namespace scene
