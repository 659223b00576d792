// Tracing a downward ray through the instance tree: a line-box test in
// Pluecker coordinates per sign case of the horizontal direction, then
// Moeller-Trumbore against each face of the instances reached.
#include "core/check.h"
#include "core/matrix.h"
#include "world/world_internal.h"

namespace {

// Line-box miss tests, one per sign case of (v.x, v.y). ray = m, v, p; a box
// is missed as soon as one value is greater than 0.
bool Miss0(const float* b, const double* r)
{
    // Each value places the line against one outline edge of the box, using only m and v. The
    // first asks whether x at height z0 exceeds x1. For p = (5, 0, 10), v = (-1, -1, -1), z0 = 0
    // and x1 = -6, my is -5 and the value is -5 + 6 = 1: the line is at x = -5 there, so the box
    // is missed.
    double x0 = b[0], x1 = b[1], y0 = b[2], y1 = b[3], z0 = b[4], z1 = b[5];
    double mx = r[0], my = r[1], mz = r[2], vx = r[3], vy = r[4], vz = r[5];
    return (my - z0 * vx) + vz * x1 > 0 || (vz * y1 - mx) - z0 * vy > 0 || y1 * vx + (mz - vy * x0) > 0 ||
           (vx * z1 - x0 * vz) - my > 0 || (z1 * vy + mx) - vz * y0 > 0 || (x1 * vy - vx * y0) - mz > 0;
}

// For vx >= 0 and vy < 0. Going down, x grows and y falls, so at z0 x is held against x0 and y
// against y1.
bool Miss1(const float* b, const double* r)
{
    double x0 = b[0], x1 = b[1], y0 = b[2], y1 = b[3], z0 = b[4], z1 = b[5];
    double mx = r[0], my = r[1], mz = r[2], vx = r[3], vy = r[4], vz = r[5];
    return (vz * y1 - mx) - z0 * vy > 0 || (z0 * vx - vz * x0) - my > 0 || (mz - x0 * vy) + vx * y0 > 0 ||
           (z1 * vy + mx) - y0 * vz > 0 || vz * x1 + (my - z1 * vx) > 0 || (vy * x1 - y1 * vx) - mz > 0;
}

// For vx < 0 and vy >= 0, the mirror of Miss1: at z0 x is held against x1 and y against y0.
bool Miss2(const float* b, const double* r)
{
    double x0 = b[0], x1 = b[1], y0 = b[2], y1 = b[3], z0 = b[4], z1 = b[5];
    double mx = r[0], my = r[1], mz = r[2], vx = r[3], vy = r[4], vz = r[5];
    return (z0 * vy + mx) - vz * y0 > 0 || (my - z0 * vx) + vz * x1 > 0 || (vx * y1 + mz) - x1 * vy > 0 ||
           (y1 * vz - mx) - vy * z1 > 0 || (z1 * vx - vz * x0) - my > 0 || (vy * x0 - y0 * vx) - mz > 0;
}

// For vx >= 0 and vy >= 0. A vertical line also lands here; its two terms with mz are then 0 and
// reject nothing.
bool Miss3(const float* b, const double* r)
{
    double x0 = b[0], x1 = b[1], y0 = b[2], y1 = b[3], z0 = b[4], z1 = b[5];
    double mx = r[0], my = r[1], mz = r[2], vx = r[3], vy = r[4], vz = r[5];
    return (z0 * vx - vz * x0) - my > 0 || (z0 * vy + mx) - vz * y0 > 0 || y0 * vx + (mz - vy * x1) > 0 ||
           (my - vx * z1) + x1 * vz > 0 || (vz * y1 - mx) - z1 * vy > 0 || (x0 * vy - vx * y1) - mz > 0;
}

// The walk shared by the four variants; the box test is fixed per ray.
template <bool (*Miss)(const float*, const double*)>
Inst* Walk(BSP* bsp, const double* ray, double* hit, double* nrm, bool forward)
{
    // The box test takes the ray as an endless line, so boxes behind p are entered too and HitFace
    // decides by tt and z.
    if (!bsp || Miss(bsp->bbox, ray))
        return nullptr;
    switch (bsp->type)
    {
    case BSP::BSP_TYPE_INST: {
        Inst* i = static_cast<Inst*>(bsp);
        return i->HitFace(ray, hit, nrm, forward) ? i : nullptr;
    }
    case BSP::BSP_TYPE_NODE: {
        BSP_Node* n = static_cast<BSP_Node*>(bsp);
        Inst* h0 = Walk<Miss>(n->child[0], ray, hit, nrm, forward);
        Inst* h1 = Walk<Miss>(n->child[1], ray, hit, nrm, forward);
        // Both children share hit, and HitFace accepts only a higher z, so a hit in child 1 beats
        // h0. The leaf loop keeps its last hit for the same reason.
        return h1 ? h1 : h0;
    }
    case BSP::BSP_TYPE_LEAF: {
        Inst* last = nullptr;
        for (Inst* i = static_cast<BSP_Leaf*>(bsp)->head; i; i = i->next)
            if (i->HitFace(ray, hit, nrm, forward))
                last = i;
        return last;
    }
    default: return nullptr;
    }
}

void Sub(const double* a, const double* b, double* out)
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

// out must not be a or b: out[0] is stored before a[0] and b[0] are read for the other two.
void Cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

Inst* World::HitWorld0(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward)
{
    return Walk<Miss0>(bsp, ray, hit, nrm, forward);
}

Inst* World::HitWorld1(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward)
{
    return Walk<Miss1>(bsp, ray, hit, nrm, forward);
}

Inst* World::HitWorld2(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward)
{
    return Walk<Miss2>(bsp, ray, hit, nrm, forward);
}

Inst* World::HitWorld3(BSP* bsp, const double ray[9], double hit[3], double nrm[3], bool forward)
{
    return Walk<Miss3>(bsp, ray, hit, nrm, forward);
}

bool Inst::HitFace(const double ray[9], double hit[3], double nrm[3], bool forward)
{
    if (!mesh)
        return false;
    const double* v = ray + 3;
    const double* p = ray + 6;
    bool accepted = false;
    for (const Face& f : mesh->face_list)
    {
        double a[3][3];
        for (int k = 0; k < 3; k++)
        {
            double w[4];
            // Corners go to world space so that hit[2] can be compared across instances.
            Product(tm, mesh->vert_list[(size_t)f.vert[k]].xyzw, w);
            a[k][0] = w[0], a[k][1] = w[1], a[k][2] = w[2];
        }
        double e1[3], e2[3], pv[3], t[3], q[3];
        Sub(a[1], a[0], e1);
        Sub(a[2], a[0], e2);
        Cross(v, e2, pv);
        double det = Dot(e1, pv);
        // Near zero the ray runs almost parallel to the face, and 1 / det would blow up. Either
        // sign passes, so faces are hit from both sides.
        if (det > -1e-7 && det < 1e-7)
            continue;
        double inv = 1 / det;
        Sub(p, a[0], t);
        double u = Dot(t, pv) * inv;
        if (u < 0 || u > 1)
            continue;
        Cross(t, e1, q);
        double w = Dot(v, q) * inv;
        if (w < 0 || u + w > 1)
            continue;
        double tt = Dot(e2, q) * inv;
        if (forward && tt < 1e-7)
            continue;
        double z = p[2] + v[2] * tt;
        // v[2] is negative, so a higher z lies earlier on the ray. With hit[2] = 0 at the start, a
        // crossing at z = 3 is taken, one at 5 replaces it and one at 4 is refused. The negated
        // test also refuses a NaN z.
        if (!(z > hit[2]))
            continue;
        hit[0] = p[0] + v[0] * tt;
        hit[1] = p[1] + v[1] * tt;
        hit[2] = z;
        if (nrm)
            Cross(e1, e2, nrm);
        accepted = true;
    }
    return accepted;
}

Inst* World::HitWorld(const double p[3], const double v[3], double hit[3], double nrm[3], bool forward)
{
    if (!root)
        return nullptr;
    double ray[9];
    Cross(p, v, ray);
    for (int k = 0; k < 3; k++)
    {
        ray[3 + k] = v[k];
        ray[6 + k] = p[k];
    }
    int sign_case = (v[0] >= 0 ? 1 : 0) + (v[1] >= 0 ? 2 : 0) + (v[2] >= 0 ? 4 : 0);
    // v[2] >= 0 would give 4 to 7, past the four table entries, and the miss tests rely on vz
    // being negative.
    VRN_CHECK("mesh", (sign_case & 4) == 0);
    // hit[2] = p[2] becomes the floor for HitFace, so only crossings above p, with negative tt,
    // pass.
    if (!forward)
        for (int k = 0; k < 3; k++)
            hit[k] = p[k];
    // The entries stand in sign_case order: v = (1, -2, -3) gives 1 and so Miss1.
    static Inst* (*const func_vect[4])(BSP*, const double*, double*, double*,
                                       bool) = {World::HitWorld0, World::HitWorld1, World::HitWorld2, World::HitWorld3};
    return func_vect[sign_case](root, ray, hit, nrm, forward);
}

Inst* HitWorld(World* world, const double p[3], const double v[3], double hit[3], double nrm[3], bool forward)
{
    return world ? world->HitWorld(p, v, hit, nrm, forward) : nullptr;
}
