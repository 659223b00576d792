// Plane queries over the instance tree and the loose instances, the face
// walk of a mesh and the tree report.
#include <utility>

#include "core/check.h"
#include "world/world_internal.h"

// Hands a callback the mesh and transform of each instance, in the tree or loose, whose box no
// plane rejects. A box with no corner inside some plane ends the walk of its subtree, while a
// plane that holds the whole box is dropped for everything beneath it; once no plane is left, the
// walk goes on without box tests. The counters are per thread and describe the latest plane query.
// Separate walks report the tree's boxes with their depth and a mesh's triangles, without touching
// the counters.
thread_local constinit int32_t bsp_tests = 0;
thread_local constinit int32_t bsp_nodes = 0;
thread_local constinit int32_t bsp_insts = 0;

namespace {

constexpr int kMaxPlanes = 6;

using InstCallback = void (*)(Mesh*, double*, void*);

// Number of box corners strictly inside the plane.
int CornersInside(const double* p, const float* b)
{
    // A corner exactly on the plane counts as outside. For the plane {1, 0, 0, -2} and a box with
    // x from 1 to 3, the four corners at x = 3 give 1 and the four at x = 1 give -1, so the result
    // is 4: the plane cuts the box.
    int in = 0;
    for (int ix = 0; ix < 2; ix++)
        for (int iy = 0; iy < 2; iy++)
            for (int iz = 0; iz < 2; iz++)
            {
                double x = b[ix], y = b[2 + iy], z = b[4 + iz];
                if (((p[0] * x + p[1] * y) + p[2] * z) + p[3] > 0)
                    in++;
            }
    return in;
}

}  // namespace

void World::Query(BSP* bsp, InstCallback cb, void* cookie)
{
    switch (bsp->type)
    {
    case BSP::BSP_TYPE_NODE:
        bsp_nodes++;
        for (BSP* c : static_cast<BSP_Node*>(bsp)->child)
            if (c)
                Query(c, cb, cookie);
        break;
    case BSP::BSP_TYPE_LEAF:
        bsp_nodes++;
        // The link is read after the callback returns, so the callback must not delete or relink
        // the instance it is given.
        for (Inst* i = static_cast<BSP_Leaf*>(bsp)->head; i; i = i->next)
            Query(i, cb, cookie);
        break;
    case BSP::BSP_TYPE_INST: {
        Inst* i = static_cast<Inst*>(bsp);
        bsp_insts++;
        cb(i->mesh, i->tm, cookie);
        break;
    }
    default: VRN_CHECK("mesh", 0);
    }
}

// The active planes are the first n pointers of one shared array; planes a
// box lies wholly inside are moved behind them for the box's subtree.
void World::Query(BSP* bsp, int n, const double** plane, InstCallback cb, void* cookie)
{
    bsp_tests++;
    for (int i = 0; i < n;)
    {
        int in = CornersInside(plane[i], bsp->bbox);
        if (in == 0)
            return;
        if (in == 8)
        {
            // The pointer swapped in is still untested, so i stays put. With planes A, B, C and a
            // box wholly inside A, the array becomes C, B, A with n = 2, and C is tested next.
            n--;
            if (i < n)
                std::swap(plane[i], plane[n]);
        }
        else
        {
            i++;
        }
    }

    switch (bsp->type)
    {
    case BSP::BSP_TYPE_INST: {
        Inst* i = static_cast<Inst*>(bsp);
        bsp_insts++;
        cb(i->mesh, i->tm, cookie);
        break;
    }
    case BSP::BSP_TYPE_NODE:
        bsp_nodes++;
        for (BSP* c : static_cast<BSP_Node*>(bsp)->child)
        {
            if (!c)
                continue;
            // A callee reorders only the first n pointers among themselves, so each sibling starts
            // with the same set of planes.
            if (n == 0)
                Query(c, cb, cookie);
            else
                Query(c, n, plane, cb, cookie);
        }
        break;
    case BSP::BSP_TYPE_LEAF:
        bsp_nodes++;
        for (Inst* i = static_cast<BSP_Leaf*>(bsp)->head; i; i = i->next)
        {
            if (n == 0)
                Query(i, cb, cookie);
            else
                Query(i, n, plane, cb, cookie);
        }
        break;
    default: VRN_CHECK("mesh", 0);
    }
}

void QueryWorld(World* world, int count, const double (*planes)[4], InstCallback cb, void* cookie)
{
    if (!world)
        return;
    // Cleared ahead of the argument checks: a refused call leaves zeros, but a null world leaves
    // the previous counts.
    bsp_tests = bsp_nodes = bsp_insts = 0;
    // More planes than the walk holds, or none to read: nothing is reported.
    if (count > kMaxPlanes || (count > 0 && !planes) || !cb)
        return;

    const double* ptr[kMaxPlanes];
    for (int i = 0; i < count; i++)
        ptr[i] = planes[i];

    if (world->root)
    {
        if (count > 0)
            World::Query(world->root, count, ptr, cb, cookie);
        else
            World::Query(world->root, cb, cookie);
    }

    for (Inst* i = world->head_inst; i; i = i->next)
    {
        if (count > 0)
        {
            // Earlier walks may have permuted the pointers; this restores the caller's plane
            // order.
            for (int k = 0; k < count; k++)
                ptr[k] = planes[k];
            World::Query(i, count, ptr, cb, cookie);
        }
        else
        {
            bsp_insts++;
            cb(i->mesh, i->tm, cookie);
        }
    }
}

void World::QueryBSP(int level, BSP* bsp, int planes, const double (*plane)[4], void (*cb)(int, const float*, void*),
                     void* cookie)
{
    // A box is reported before its children: a root node, a leaf in it and an instance in that
    // leaf get levels 1, 2 and 3.
    cb(level, bsp->bbox, cookie);
    if (bsp->type == BSP::BSP_TYPE_NODE)
    {
        for (BSP* c : static_cast<BSP_Node*>(bsp)->child)
            if (c)
                QueryBSP(level + 1, c, planes, plane, cb, cookie);
    }
    else if (bsp->type == BSP::BSP_TYPE_LEAF)
    {
        for (Inst* i = static_cast<BSP_Leaf*>(bsp)->head; i; i = i->next)
            QueryBSP(level + 1, i, planes, plane, cb, cookie);
    }
    else
    {
        VRN_CHECK("mesh", bsp->type == BSP::BSP_TYPE_INST);
    }
}

void QueryWorldBSP(World* world, int count, const double (*planes)[4],
                   void (*cb)(int level, const float* bbox, void* cookie), void* cookie)
{
    if (!world || !world->root || !cb)
        return;
    World::QueryBSP(1, world->root, count, planes, cb, cookie);
}

void QueryMesh(Mesh* mesh, void (*cb)(float* tri, uint8_t* rgba, uint32_t visual, void* cookie), void* cookie)
{
    if (!mesh || !cb)
        return;
    for (const Face& f : mesh->face_list)
    {
        // Corner k fills tri[3k] to tri[3k + 2] and rgba[4k] to rgba[4k + 3]. Both arrays are
        // locals refilled for each face, so a callback that keeps the data must copy it.
        float tri[9];
        uint8_t rgba[12];
        for (int k = 0; k < 3; k++)
        {
            const Vert& v = mesh->vert_list[(size_t)f.vert[k]];
            for (int a = 0; a < 3; a++)
                tri[3 * k + a] = v.xyzw[a];
            for (int c = 0; c < 4; c++)
                rgba[4 * k + c] = v.rgba[c];
        }
        cb(tri, rgba, f.visual, cookie);
    }
}
