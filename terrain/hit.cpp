// Intersection of a line with the terrain surface, and the surface height at
// a point of a patch.
#include <cmath>

#include "core/check.h"
#include "terrain/tree.h"

namespace {

// The line misses the box when one of the six silhouette edges (as seen
// along v) has the line strictly on its outer side. Case bit 0: v[0] >= 0,
// bit 1: v[1] >= 0; v[2] is negative.
template <int Case>
bool MissesBox(const double line[9], const double lo[3], const double hi[3])
{
    const double* m = line;
    const double* v = line + 3;
    const bool positive[3] = {(Case & 1) != 0, (Case & 2) != 0, false};
    for (int k = 0; k < 3; k++)
    {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        // The edges along k away from the corners met first and last along v.
        for (int e = 0; e < 2; e++)
        {
            // Seen along axis k, the two outline corners pair the entry side on one axis with the
            // exit side on the other. With v_i and v_j both positive, e = 0 gives (lo_i, hi_j) and
            // e = 1 gives (hi_i, lo_j).
            const bool i_min = (e == 0) == positive[i];  // first along v on i is the min side when v_i > 0
            const bool j_min = (e == 0) != positive[j];
            double a[3];
            a[k] = lo[k];
            a[i] = i_min ? lo[i] : hi[i];
            a[j] = j_min ? lo[j] : hi[j];
            // v . (a x e_k) + e_k . m, with e_k the unit axis k.
            double axe[3] = {0, 0, 0};
            axe[i] = a[j];
            axe[j] = -a[i];
            const double side = v[0] * axe[0] + v[1] * axe[1] + v[2] * axe[2] + m[k];
            // inner is the sign side takes when the line passes through the box. For v_i = v_j =
            // 1, a box 0..8 and a line through (4, 4), corner (0, 8) gives side 8 with inner 1,
            // and corner (8, 0) gives -8 with inner -1. A line that only touches an edge has side
            // 0 and is kept.
            const double inner = (i_min ? 1.0 : -1.0) * (positive[j] ? 1.0 : -1.0);
            if (inner * side < 0)
                return true;
        }
    }
    return false;
}

// Tests the subtree of q, whose square has corner (X, Y) and side S in world units. hit carries
// the highest intersection found so far and HitPatch accepts only a strictly higher one, so the
// children need no sorting and the last child to succeed holds the highest point.
template <int Case>
QuadItem* HitWalk(QuadItem* q, int64_t X, int64_t Y, int64_t S, const double line[9], double hit[3], double nrm[3])
{
    // The height range comes from the stored limits, so lo and hi must enclose the real heights,
    // or a patch that the line meets is skipped.
    const double lo[3] = {double(X), double(Y), double(q->lo)};
    const double hi[3] = {double(X + S), double(Y + S), double(q->hi)};
    if (MissesBox<Case>(line, lo, hi))
        return nullptr;
    // S is the only sign of a Patch here, so the caller's S must match q's height in the tree.
    if (S == 8)
        return HitPatch(static_cast<Patch*>(q), int(X), int(Y), line, hit, nrm) ? q : nullptr;
    Node* n = static_cast<Node*>(q);
    const int64_t h = S / 2;
    QuadItem* found = nullptr;
    for (int i = 0; i < 4; i++)
    {
        if (!n->quad[i])
            continue;
        if (QuadItem* r = HitWalk<Case>(n->quad[i], X + (i & 1 ? h : 0), Y + (i & 2 ? h : 0), h, line, hit, nrm))
            found = r;
    }
    return found;
}

using HitFn = QuadItem* (*)(QuadItem*, int64_t, int64_t, int64_t, const double*, double*, double*);
constexpr HitFn kHitWalks[4] = {HitWalk<0>, HitWalk<1>, HitWalk<2>, HitWalk<3>};

void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Corners (column, row) of the two triangles of a cell.
constexpr int kTriSet[2][3][2] = {{{0, 1}, {0, 0}, {1, 0}}, {{0, 1}, {1, 0}, {1, 1}}};
constexpr int kTriClear[2][3][2] = {{{0, 0}, {0, 1}, {1, 1}}, {{0, 0}, {1, 1}, {1, 0}}};

}  // namespace

// hit[2] must hold the height to beat before the call, since nothing here sets it, and v[0] and
// v[1] must both be negative for this case.
QuadItem* HitTerrain0(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3])
{
    return q ? HitWalk<0>(q, X, Y, S, line, hit, nrm) : nullptr;
}

QuadItem* HitTerrain1(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3])
{
    return q ? HitWalk<1>(q, X, Y, S, line, hit, nrm) : nullptr;
}

QuadItem* HitTerrain2(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3])
{
    return q ? HitWalk<2>(q, X, Y, S, line, hit, nrm) : nullptr;
}

QuadItem* HitTerrain3(QuadItem* q, int X, int Y, int S, const double line[9], double hit[3], double nrm[3])
{
    return q ? HitWalk<3>(q, X, Y, S, line, hit, nrm) : nullptr;
}

bool HitPatch(Patch* p, int X, int Y, const double line[9], double hit[3], double nrm[3])
{
    if (!p)
        return false;
    const double* v = line + 3;
    const double* o = line + 6;
    bool improved = false;
    for (int cy = 0; cy < HEIGHT_CELLS; cy++)
        for (int cx = 0; cx < HEIGHT_CELLS; cx++)
        {
            const bool set = (p->diag >> (cx + 4 * cy)) & 1;
            const auto& tris = set ? kTriSet : kTriClear;
            for (const auto& tri : tris)
            {
                double K[3][3];
                for (int c = 0; c < 3; c++)
                {
                    const int col = cx + tri[c][0], row = cy + tri[c][1];
                    K[c][0] = double(int64_t(X) + 2 * col);
                    K[c][1] = double(int64_t(Y) + 2 * row);
                    K[c][2] = double(p->height[col + 5 * row]);
                }
                const double e1[3] = {K[1][0] - K[0][0], K[1][1] - K[0][1], K[1][2] - K[0][2]};
                const double e2[3] = {K[2][0] - K[0][0], K[2][1] - K[0][1], K[2][2] - K[0][2]};
                double q[3];
                Cross(v, e2, q);
                const double det = Dot(e1, q);
                // det nears zero when the line runs almost parallel to the triangle's plane, and
                // the divisions below need it to be non-zero.
                if (det > -1e-7 && det < 1e-7)
                    continue;
                const double s[3] = {o[0] - K[0][0], o[1] - K[0][1], o[2] - K[0][2]};
                const double alpha = Dot(s, q) / det;
                if (alpha < 0 || alpha > 1)
                    continue;
                double r[3];
                Cross(s, e1, r);
                const double beta = Dot(v, r) / det;
                if (beta < 0 || alpha + beta > 1)
                    continue;
                const double t = Dot(e2, r) / det;
                const double z = o[2] + v[2] * t;
                // With v[2] negative, a point above o[2] has a negative t: from height 0 with v[2]
                // = -1, a surface at 40 gives t = -40. The negated comparison also drops a NaN
                // height.
                if (!(hit[2] < z))
                    continue;
                hit[0] = o[0] + v[0] * t;
                hit[1] = o[1] + v[1] * t;
                hit[2] = o[2] + v[2] * t;
                if (nrm)
                {
                    Cross(e1, e2, nrm);
                    // The corner order of kTriClear gives e1 x e2 a z of -4 and that of kTriSet
                    // gives 4, so the flip applies to cells whose diag bit is clear.
                    if (nrm[2] < 0)
                    {
                        nrm[0] = -nrm[0];
                        nrm[1] = -nrm[1];
                        nrm[2] = -nrm[2];
                    }
                }
                improved = true;
            }
        }
    return improved;
}

Patch* HitTerrain(Terrain* t, const double p[3], const double v[3], double hit[3], double nrm[3])
{
    if (!t || !t->root || !p || !v || !hit)
        return nullptr;
    const int sign_case = (v[0] >= 0 ? 1 : 0) + (v[1] >= 0 ? 2 : 0) + (v[2] >= 0 ? 4 : 0);
    VRN_CHECK("terrain", (sign_case & 4) == 0);
    const double line[9] = {
        p[1] * v[2] - p[2] * v[1],
        p[2] * v[0] - p[0] * v[2],
        p[0] * v[1] - p[1] * v[0],
        v[0],
        v[1],
        v[2],
        p[0],
        p[1],
        p[2],
    };
    hit[0] = p[0];
    hit[1] = p[1];
    hit[2] = p[2];
    // The root's corner is tree position (0, 0), which is patch (-t->x, -t->y). With t->x = 3 and
    // levels = 2 the square spans x from -24 to 8.
    const int64_t X = -8 * int64_t(t->x), Y = -8 * int64_t(t->y), S = int64_t(8) << t->levels;
    return static_cast<Patch*>(kHitWalks[sign_case](t->root, X, Y, S, line, hit, nrm));
}

double HitTerrain(Patch* p, double u, double w)
{
    if (!p || !(u >= 0 && u <= 1 && w >= 0 && w <= 1))
        return -1;
    const double a = 4 * u, b = 4 * w;
    int cx = int(std::floor(a)), cy = int(std::floor(b));
    double fa = a - cx, fb = b - cy;
    // u = 1 gives cx = 4, one past the last cell, so it becomes the right edge of cell 3.
    if (cx == 4)
    {
        cx = 3;
        fa = 1;
    }
    if (cy == 4)
    {
        cy = 3;
        fb = 1;
    }
    const double h00 = p->height[cx + 5 * cy], h10 = p->height[cx + 1 + 5 * cy];
    const double h01 = p->height[cx + 5 * (cy + 1)], h11 = p->height[cx + 1 + 5 * (cy + 1)];
    if ((p->diag >> (cx + 4 * cy)) & 1)
    {
        // Each triangle is a plane measured from its right-angled corner. With h00 = 10, h10 = 14,
        // h01 = 18, h11 = 30, fa = 0.25 and fb = 0.5 this gives 10 + 1 + 4 = 15.
        if (fa + fb < 1)
            return h00 + fa * (h10 - h00) + fb * (h01 - h00);
        return h11 + (1 - fb) * (h10 - h11) + (1 - fa) * (h01 - h11);
    }
    // With the bit clear, the same numbers take the upper-left triangle and give 18 + 3 - 4 = 17,
    // so the diagonal matters to the height.
    if (fa - fb > 0)
        return h10 + (1 - fa) * (h00 - h10) + fb * (h11 - h10);
    return h01 + fa * (h11 - h01) + (1 - fb) * (h00 - h01);
}
