#pragma once
// Content that a loader accepted is used the way the game uses it: queried,
// hit by rays, rendered into a small grid (also by views sharing their work,
// which must give the same cells) and walked on by the physics. Data that
// passes the loader but breaks an invariant shows up here.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/content.h"
#include "core/game.h"
#include "memfile.h"

#include "physics/physics.h"
#include "render/render.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace fuzz {

// Stops the run with a report when a value the game relies on is broken.
inline void Require(bool ok)
{
    if (!ok)
        std::abort();
}

inline bool Finite(const double* v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

struct Probe
{
    double x, y;
};

inline void CountPatch(Patch* p, int, int, int border, void* cookie)
{
    Require(p != nullptr && (border & ~0xAA) == 0);
    (*static_cast<int*>(cookie))++;
}

inline void NotePatch(Patch* p, int x, int y, int, void* cookie)
{
    auto* probes = static_cast<std::vector<Probe>*>(cookie);
    uint16_t lo = 0, hi = 0;
    GetTerrainLimits(p, &lo, &hi);
    Require(lo <= hi);
    if (probes->size() < 3)
        probes->push_back({x + 3.25, y + 5.5});
}

inline void TouchFace(float* tri, uint8_t* rgba, uint32_t, void* cookie)
{
    // Every corner and colour byte must be readable.
    float sum = 0;
    for (int i = 0; i < 9; i++)
        sum += tri[i];
    for (int i = 0; i < 12; i++)
        sum += rgba[i];
    *static_cast<float*>(cookie) += sum * 0.0f;
}

inline void VisitInst(Mesh* m, double* tm, void* cookie)
{
    Require(m != nullptr && tm != nullptr);
    float sink = 0;
    QueryMesh(m, TouchFace, &sink);
    auto* probes = static_cast<std::vector<Probe>*>(cookie);
    if (probes && probes->size() < 6 && std::isfinite(tm[12]) && std::isfinite(tm[13]))
        probes->push_back({tm[12], tm[13]});
}

inline void CountBSP(int level, const float*, void* cookie)
{
    Require(level >= 1);
    (*static_cast<int*>(cookie))++;
}

// Five planes of a view volume around (x, y) looking down.
inline void BoxPlanes(const Probe& at, double r, double planes[5][4])
{
    const double p[5][4] = {
        {1, 0, 0, r - at.x}, {-1, 0, 0, r + at.x}, {0, 1, 0, r - at.y}, {0, -1, 0, r + at.y}, {0, 0, -1, 70000},
    };
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            planes[i][j] = p[i][j];
}

inline void Rays(Terrain* t, World* w, const Probe& at)
{
    // Straight down and slanted in each of the four sign cases.
    static const double dirs[5][3] = {{0, 0, -1}, {0.7, 0.3, -1}, {-0.4, 0.9, -1}, {0.5, -0.6, -1}, {-1, -1, -0.5}};
    for (const auto& v : dirs)
    {
        // Both take the whole line through p and keep crossings above it:
        // from below everything, and from high above looking forward.
        const double below[3] = {at.x, at.y, -1}, above[3] = {at.x, at.y, 70000};
        double hit[3] = {0, 0, 0}, nrm[3] = {0, 0, 0};
        Patch* hp = HitTerrain(t, below, v, hit, nrm);
        if (hp)
        {
            Require(Finite(hit, 3));
            int px = 0, py = 0;
            GetTerrainPatch(t, hp, &px, &py);
            // The surface height inside the patch hit.
            double u = (hit[0] - 8.0 * px) / 8.0, s = (hit[1] - 8.0 * py) / 8.0;
            if (u >= 0 && u <= 1 && s >= 0 && s <= 1)
                Require(HitTerrain(hp, u, s) >= 0);
        }
        double wh[3] = {0, 0, -1e30}, wn[3] = {0, 0, 0};
        HitWorld(w, above, v, wh, wn, true);
        HitWorld(w, below, v, wh, wn, false);
    }
}

inline void Picture(Terrain* t, World* w, const Probe& at, float yaw, int anim)
{
    static const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    const int width = 14, height = 9;
    AnsiCell cells[width * height];
    float trail[64][3] = {};
    const float pos[3] = {(float)at.x, (float)at.y, 100.0f};
    Render(t, w, 55.0f, 1.0f, yaw, pos, light, width, height, cells, 30.0f, anim, 7000, trail);
}

// The same picture drawn by views of their own at one shimmer clock: alone,
// and twice with one share and in one scratch (the second reading what the
// first stored), at the terminal's vertical scale or the window's, with
// hidden players' silhouettes or without. Every view gives the same cells.
inline void SharedPictures(Terrain* t, World* w, const Probe& at, float yaw, int anim)
{
    static const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    const int width = 14, height = 9;
    const float pos[3] = {(float)at.x, (float)at.y, 100.0f};
    const double clock = 3.5 + 0.01 * anim;
    Renderer* r[3] = {CreateRenderer(), CreateRenderer(), CreateRenderer()};
    ViewShare* share = CreateViewShare();
    RenderScratch* scratch = CreateRenderScratch();
    if (r[0] && r[1] && r[2] && share && scratch)
    {
        SetViewShareClock(share, clock);
        // The scene with the default content's materials and sprite, as
        // Render draws it; the record only borrows its parts.
        Content scene;
        const Content& defaults = DefaultContent();
        scene.terrain = t;
        scene.world = w;
        scene.sprite = defaults.sprite;
        std::memcpy(scene.materials, defaults.materials, sizeof scene.materials);
        scene.water = 55.0f;
        const Camera camera = {{pos[0], pos[1], pos[2]},
                               yaw,
                               1.0f,
                               {light[0], light[1], light[2], light[3]},
                               anim & 1 ? TERMINAL_ASPECT : 1.0f,
                               (anim & 2) != 0};
        AnsiCell cells[3][width * height];
        for (int k = 0; k < 3; k++)
        {
            SetRendererNoiseClock(r[k], clock);
            SetRendererViewShare(r[k], k ? share : nullptr);
            SetRendererScratch(r[k], k ? scratch : nullptr);
            RenderView(r[k], scene, camera, ViewerPose{30.0f, anim, 0}, nullptr, 0, cells[k], width, height);
        }
        Require(std::memcmp(cells[0], cells[1], sizeof(cells[0])) == 0);
        Require(std::memcmp(cells[0], cells[2], sizeof(cells[0])) == 0);
    }
    for (Renderer* v : r)
        DestroyRenderer(v);
    DestroyViewShare(share);
    DestroyRenderScratch(scratch);
}

inline void Walk(Terrain* t, World* w, const Probe& at, uint32_t seed)
{
    const float start[3] = {(float)at.x, (float)at.y, 0.0f};
    Physics* phys = CreatePhysics(t, w, start, 0.0f, 45.0f, 1000000);
    if (!phys)
        return;
    PhysicsIO io = {};
    uint64_t now = 1000000;
    for (int frame = 0; frame < 12; frame++)
    {
        io = PhysicsIO{};
        seed = seed * 1103515245u + 12345u;
        io.x_force = (float)((seed >> 16) % 3) - 1.0f;
        io.y_force = (float)((seed >> 18) % 3) - 1.0f;
        io.torque = (float)((seed >> 20) % 3) - 1.0f;
        io.jump = (seed >> 22) & 1;
        io.water = 55.0f;
        now += 45000;
        Animate(phys, now, &io);
        for (int i = 0; i < 3; i++)
            Require(std::isfinite(io.pos[i]));
        Require(std::isfinite(io.yaw) && std::isfinite(io.player_dir));
    }
    DeletePhysics(phys);
}

// Varies the walk and the view with the input.
inline uint32_t Seed(const uint8_t* data, size_t size)
{
    uint32_t h = 2166136261u ^ (uint32_t)size;
    for (size_t i = 0; i < size && i < 64; i++)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

// Meshes named by a world file have no geometry until their file is read;
// each gets a solid box (half its faces see-through) as a stand-in.
inline void FillMeshes(World* w)
{
    static const char kBox[] =
        "ply\nformat ascii 1.0\nelement vertex 8\n"
        "property float x\nproperty float y\nproperty float z\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
        "element face 6\nproperty list uchar uint vertex_indices\nend_header\n"
        "-1 -1 0 255 255 255 0\n1 -1 0 255 255 255 0\n1 1 0 255 255 255 0\n-1 1 0 255 255 255 0\n"
        "-1 -1 32 200 50 50 0\n1 -1 32 200 50 50 255\n1 1 32 200 50 50 0\n-1 1 32 200 50 50 0\n"
        "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
    static MemFile box(reinterpret_cast<const uint8_t*>(kBox), std::strlen(kBox));
    for (Mesh* m = GetFirstMesh(w); m; m = GetNextMesh(m))
        UpdateMesh(m, box.path());
}

// Exercises a loaded terrain and world (either may be null); seed varies the
// walk and the view.
inline void Exercise(Terrain* t, World* w, uint32_t seed)
{
    int all = 0;
    QueryTerrain(t, 0, nullptr, 0xAA, CountPatch, &all);
    Require(all == GetTerrainPatches(t));
    std::vector<Probe> probes = {{0, 15}};
    QueryTerrain(t, 0, nullptr, 0, NotePatch, &probes);
    QueryWorld(w, 0, nullptr, VisitInst, &probes);
    int elements = 0;
    QueryWorldBSP(w, 0, nullptr, CountBSP, &elements);

    for (const Probe& at : probes)
    {
        double planes[5][4];
        BoxPlanes(at, 12, planes);
        int near = 0;
        QueryTerrain(t, 5, planes, 0xAA, CountPatch, &near);
        QueryTerrain(t, at.x, at.y, 6.5, 0xAA, CountPatch, &near);
        QueryWorld(w, 5, planes, VisitInst, nullptr);
        Rays(t, w, at);
        Picture(t, w, at, (float)(seed % 360), (int)(seed >> 9) % 64 - 1);
        if (&at == &probes[0])
            SharedPictures(t, w, at, (float)(seed % 360), (int)(seed >> 9) % 64 - 1);
        // The player walks from the start; far out, where single precision
        // cannot tell the patch's samples apart, no player ever gets.
        if (std::fabs(at.x) < 1e6 && std::fabs(at.y) < 1e6)
            Walk(t, w, at, seed);
    }
}

}  // namespace fuzz
