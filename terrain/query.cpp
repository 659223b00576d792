// Patches inside a set of planes or a disc, depth first in slot order.
#include "terrain/tree.h"

namespace {

constexpr int kMaxPlanes = 6;

struct Walk
{
    int mask;
    PatchCallback cb;
    void* cookie;
};

// A patch is reported; a node hands each existing child, in slot order, to
// visit(child, X, Y) with the child's lower-left corner in world units.
template <typename Visit>
void ReportOrDescend(const Walk& w, QuadItem* q, int level, int64_t X, int64_t Y, Visit visit)
{
    if (level == 0)
    {
        Patch* p = static_cast<Patch*>(q);
        w.cb(p, int(X), int(Y), w.mask & ~p->flags, w.cookie);
        return;
    }
    Node* n = static_cast<Node*>(q);
    // h is the side of a child: at level 2 the item spans 32 units and its children 16, so slot 3
    // starts at (X + 16, Y + 16).
    const int64_t h = int64_t(8) << (level - 1);
    for (int i = 0; i < 4; i++)
        if (n->quad[i])
            visit(n->quad[i], X + (i & 1 ? h : 0), Y + (i & 2 ? h : 0));
}

// Reports every patch below q without tests.
void ReportAll(const Walk& w, QuadItem* q, int level, int64_t X, int64_t Y)
{
    ReportOrDescend(w, q, level, X, Y,
                    [&](QuadItem* c, int64_t cx, int64_t cy) { ReportAll(w, c, level - 1, cx, cy); });
}

// The bits of k pick the corner, so k = 5 takes x[1], y[0] and z[1]. A corner exactly on the plane
// does not count as inside.
int CornersInside(const double* pl, const double x[2], const double y[2], const double z[2])
{
    int inside = 0;
    for (int k = 0; k < 8; k++)
        if (pl[0] * x[k & 1] + pl[1] * y[(k >> 1) & 1] + pl[2] * z[k >> 2] + pl[3] > 0)
            inside++;
    return inside;
}

// Tests q against the first n planes of the working list, dropping planes
// that hold the whole item for its subtree.
void TestPlanes(const Walk& w, QuadItem* q, int level, int64_t X, int64_t Y, const double** planes, int n)
{
    const int64_t S = int64_t(8) << level;
    const double x[2] = {double(X), double(X + S)};
    const double y[2] = {double(Y), double(Y + S)};
    // Any masked side without its neighbour bit lowers the box to 0. Mask 0xAA with flags 0xAA
    // leaves nothing and keeps lo, while flags 0x2A leave bit 7.
    const double z[2] = {(w.mask & ~q->flags) ? 0.0 : double(q->lo), double(q->hi)};
    for (int i = 0; i < n;)
    {
        const int inside = CornersInside(planes[i], x, y, z);
        if (inside == 0)
            return;
        if (inside == 8)
        {
            // Swaps the plane behind the first n instead of overwriting it. Deeper calls therefore
            // only reorder the first n entries, and the siblings visited later still find the same
            // set there. i stays put because the plane swapped in has not been tested yet.
            n--;
            const double* tmp = planes[i];
            planes[i] = planes[n];
            planes[n] = tmp;
            continue;
        }
        i++;
    }
    ReportOrDescend(w, q, level, X, Y, [&](QuadItem* c, int64_t cx, int64_t cy) {
        if (n == 0)
            ReportAll(w, c, level - 1, cx, cy);
        else
            TestPlanes(w, c, level - 1, cx, cy, planes, n);
    });
}

struct Disc
{
    double x, y, r;
};

void TestDisc(const Walk& w, const Disc& d, QuadItem* q, int level, int64_t X, int64_t Y)
{
    const int64_t S = int64_t(8) << level;
    const double x0 = double(X), x1 = double(X + S), y0 = double(Y), y1 = double(Y + S);
    const double r2 = d.r * d.r;
    int inside = 0;
    for (int k = 0; k < 4; k++)
    {
        const double dx = (k & 1 ? x1 : x0) - d.x, dy = (k & 2 ? y1 : y0) - d.y;
        if (dx * dx + dy * dy < r2)
            inside++;
    }
    // A disc can meet the square without holding a corner, either by lying within it or by bulging
    // over one side. For the square 0..8, a disc at (4, -1) with r = 2 holds no corner, yet
    // across_y is true.
    if (inside == 0)
    {
        const bool across_y = d.x >= x0 && d.x <= x1 && d.y >= y0 - d.r && d.y <= y1 + d.r;
        const bool across_x = d.y >= y0 && d.y <= y1 && d.x >= x0 - d.r && d.x <= x1 + d.r;
        if (!across_y && !across_x)
            return;
    }
    ReportOrDescend(w, q, level, X, Y, [&](QuadItem* c, int64_t cx, int64_t cy) {
        // A disc is convex, so holding all four corners means it holds the whole square and the
        // subtree needs no more tests.
        if (inside == 4)
            ReportAll(w, c, level - 1, cx, cy);
        else
            TestDisc(w, d, c, level - 1, cx, cy);
    });
}

}  // namespace

void QueryTerrain(Terrain* t, int count, const double planes[][4], int mask, PatchCallback cb, void* cookie)
{
    if (!t || !t->root || !cb || count > kMaxPlanes || (count > 0 && !planes))
        return;
    const Walk w{mask & 0xAA, cb, cookie};
    const int64_t X = -8 * int64_t(t->x), Y = -8 * int64_t(t->y);
    if (count <= 0)
    {
        ReportAll(w, t->root, t->levels, X, Y);
        return;
    }
    // The walk reorders these pointers, which leaves the caller's planes unchanged.
    const double* active[kMaxPlanes];
    for (int i = 0; i < count; i++)
        active[i] = planes[i];
    TestPlanes(w, t->root, t->levels, X, Y, active, count);
}

void QueryTerrain(Terrain* t, double x, double y, double r, int mask, PatchCallback cb, void* cookie)
{
    // The negated test also turns away a NaN radius.
    if (!t || !t->root || !cb || !(r > 0))
        return;
    const Walk w{mask & 0xAA, cb, cookie};
    TestDisc(w, Disc{x, y, r}, t->root, t->levels, -8 * int64_t(t->x), -8 * int64_t(t->y));
}
