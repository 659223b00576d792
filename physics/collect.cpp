// Gathering the terrain and mesh triangles near the player for a step.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/check.h"
#include "physics/physics.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

// Makes room for `need` items in all; grows by about 1.414 plus `extra`.
// False when the buffer cannot grow: the caller then gathers nothing, so the
// player misses those triangles rather than the step writing out of bounds.
bool Reserve(Physics* phys, int64_t need, int64_t extra)
{
    if (phys->capacity >= need)
        return true;
    int64_t cap = (int64_t)phys->capacity * 1414 / 1000 + extra;
    if (cap < need || cap > INT_MAX || (uint64_t)cap > SIZE_MAX / sizeof(Physics::Item))
        return false;
    void* grown = realloc(phys->items, (size_t)cap * sizeof(Physics::Item));
    if (!grown)
        return false;
    phys->items = static_cast<Physics::Item*>(grown);
    phys->capacity = (int)cap;
    return true;
}

// Normalises the item's cross product in place and sets the plane through
// `on`. A cross product that is zero, or so small against its edges that
// rounding decides its direction, gives a normal that is not a number: the
// sweep never hits such an item rather than a plane of arbitrary direction.
void Finish(Physics::Item* it, const float on[3], double edges2)
{
    float* n = it->nrm;
    float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (!(len2 > 1e-12 * edges2) || !std::isfinite(len2))
    {
        for (int i = 0; i < 3; i++)
            n[i] = NAN;
        it->d = NAN;
        return;
    }
    float len = sqrtf(len2);
    for (int i = 0; i < 3; i++)
        n[i] /= len;
    it->d = -(n[0] * on[0] + n[1] * on[1] + n[2] * on[2]);
}

// (a - o) x (b - o); returns |a - o|^2 * |b - o|^2.
double Cross(const float a[3], const float b[3], const float o[3], float out[3])
{
    float u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    float v[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
    return (double)(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

void Physics::PatchCollect(Patch* patch, int x, int y, int, void* cookie)
{
    Physics* phys = static_cast<Physics*>(cookie);
    if (!patch || !Reserve(phys, (int64_t)phys->count + 32, 32))
        return;
    const uint16_t* hm = GetTerrainHeightMap(patch);
    const uint16_t diag = GetTerrainDiag(patch);
    const double s = phys->xy_scale;
    const float zs = phys->z_scale;
    Item* item = phys->items + phys->count;
    for (int cy = 0; cy < HEIGHT_CELLS; cy++)
    {
        const float y0 = (float)((y + 2 * cy) * s);
        const float y1 = (float)((y + 2 * cy) * s + 2 * s);
        for (int cx = 0; cx < HEIGHT_CELLS; cx++)
        {
            const float x0 = (float)((x + 2 * cx) * s);
            const float x1 = (float)((x + 2 * cx) * s + 2 * s);
            const int i = cx + 5 * cy;
            // Corners (0,0), (1,0), (0,1), (1,1).
            const float c[4][3] = {
                {x0, y0, hm[i] * zs},
                {x1, y0, hm[i + 1] * zs},
                {x0, y1, hm[i + 5] * zs},
                {x1, y1, hm[i + 6] * zs},
            };
            static const int split[2][2][3] = {
                {{0, 3, 2}, {0, 1, 3}},  // along (0,0)-(1,1)
                {{2, 0, 1}, {2, 1, 3}},  // along (1,0)-(0,1)
            };
            const bool set = (diag >> (cx + 4 * cy)) & 1;
            for (int tri = 0; tri < 2; tri++, item++)
            {
                for (int k = 0; k < 3; k++)
                    for (int j = 0; j < 3; j++)
                        item->t[k][j] = c[split[set][tri][k]][j];
                double edges2 = Cross(item->t[1], item->t[2], item->t[0], item->nrm);
                if (set && tri == 0)
                    VRN_CHECK("physics", fabsf(item->nrm[0]) + fabsf(item->nrm[1]) + fabsf(item->nrm[2]) > 0.001);
                Finish(item, item->t[0], edges2);
            }
        }
    }
    phys->count += 32;
}

void Physics::MeshCollect(Mesh* mesh, double* tm, void* cookie)
{
    Physics* phys = static_cast<Physics*>(cookie);
    if (!mesh || !tm)
        return;
    const int faces = GetMeshFaces(mesh);
    if (!Reserve(phys, (int64_t)faces + phys->count, faces))
        return;
    phys->tm = tm;
    QueryMesh(mesh, Physics::FaceCollect, phys);
    phys->tm = nullptr;
}

void Physics::FaceCollect(float* tri, uint8_t* rgba, unsigned, void* cookie)
{
    Physics* phys = static_cast<Physics*>(cookie);
    // Only opaque-enough faces are solid.
    if (rgba[3] > 128 || rgba[7] > 128 || rgba[11] > 128)
        return;
    // The room was reserved for the whole mesh; never write past it.
    if (!phys->tm || phys->count >= phys->capacity)
        return;
    const double* tm = phys->tm;
    Item* item = phys->items + phys->count;
    for (int k = 0; k < 3; k++)
    {
        const double x = tri[3 * k], y = tri[3 * k + 1], z = tri[3 * k + 2];
        item->t[k][0] = (float)(tm[0] * x + tm[4] * y + tm[8] * z + tm[12]) * phys->xy_scale;
        item->t[k][1] = (float)(tm[1] * x + tm[5] * y + tm[9] * z + tm[13]) * phys->xy_scale;
        item->t[k][2] = (float)(tm[2] * x + tm[6] * y + tm[10] * z + tm[14]) * phys->z_scale;
    }
    // Counter-clockwise seen from the front faces the normal. A degenerate
    // face gets a normal that is not a number and is never hit.
    double edges2 = Cross(item->t[0], item->t[1], item->t[2], item->nrm);
    Finish(item, item->t[2], edges2);
    phys->count++;
}
