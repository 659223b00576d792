// Picking the point under the pointer: the line the pointer's cell shows,
// by the renderer's projection of its last frame, met by the terrain and the
// world, the nearest (highest on the line) winning.
#include "core/content.h"
#include "editor/editor_internal.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

// The line's point at height z.
void At(const double point[3], const double dir[3], double z, double out[3])
{
    out[0] = point[0] - z * dir[0];
    out[1] = point[1] - z * dir[1];
    out[2] = z;
}

void Copy(const double from[3], double to[3])
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

}  // namespace

void PickEditorPoint(EditorState* s, const Renderer* r, const Content& content, const EditState* edits, int width,
                     int height)
{
    s->pick = EditorPick{};
    if (!s->on || width <= 0 || height <= 0)
        return;
    if (s->pointer[0] < 0 || s->pointer[0] >= width || s->pointer[1] < 0 || s->pointer[1] >= height)
    {
        s->pointer[0] = width / 2;
        s->pointer[1] = height / 2;
    }
    s->width = width;
    s->height = height;

    EditorPick& pick = s->pick;
    double point[3], dir[3];
    if (!GetCellLine(r, width, height, s->pointer[0], s->pointer[1], point, dir))
        return;
    pick.cell[0] = s->pointer[0];
    pick.cell[1] = s->pointer[1];

    // Both hits find the highest crossing above the line's start on the
    // whole line, so it starts below everything: heights are never
    // negative, models may reach lower.
    World* world = content.world;
    double low = -1;
    if (world && world->root && world->root->bbox[4] - 1 < low)
        low = double(world->root->bbox[4]) - 1;
    double start[3];
    At(point, dir, low, start);

    double land[3], model[3];
    const Patch* patch = content.terrain ? HitTerrain(content.terrain, start, dir, land, nullptr) : nullptr;
    Inst* inst = world ? HitWorld(world, start, dir, model, nullptr, false) : nullptr;

    if (patch)
        Copy(land, pick.ground);
    else
        At(point, dir, content.water, pick.ground);
    pick.on_land = patch != nullptr;

    if (inst && (!patch || model[2] >= land[2]))
    {
        pick.surface = PickedSurface::Instance;
        Copy(model, pick.point);
        pick.instance = GetInstanceId(edits, inst);
        char name[EDIT_MAX_MESH_NAME + 1];
        const int len = GetMeshName(GetInstMesh(inst), name, sizeof name);
        if (len > 0 && len <= int(sizeof name))
            pick.instance_mesh.assign(name, size_t(len - 1));
    }
    else
    {
        pick.surface = patch ? PickedSurface::Terrain : PickedSurface::Plane;
        Copy(pick.ground, pick.point);
    }
}
