// Where the player, moving along a direction, first meets a gathered
// triangle.
#include <cmath>

#include "physics/physics.h"
#include "physics/shape.h"

namespace {

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void Sub(const float a[3], const float b[3], float out[3])
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// ((b - a) x (p - a)) . n >= 0: p lies on the inner side of edge a->b.
bool Inside(const float a[3], const float b[3], const float p[3], const float n[3])
{
    float e[3], w[3], c[3];
    Sub(b, a, e);
    Sub(p, a, w);
    Cross(e, w, c);
    return Dot(c, n) >= 0;
}

}  // namespace

float HitItemFrom(const Physics::Item& it, const float o[3], const float q[3], const float d[3], float contact[3])
{
    const float* nrm = it.nrm;
    float dn = Dot(d, nrm);
    if (!(dn < 0))  // moving along or away from the face (or a degenerate normal)
        return 2;

    float t[3][3];
    for (int i = 0; i < 3; i++)
        Sub(it.t[i], o, t[i]);
    float plane = (float)(it.d + ((double)nrm[0] * o[0] + (double)nrm[1] * o[1] + (double)nrm[2] * o[2]));

    float qn[3];
    Sub(q, nrm, qn);
    float s = Dot(nrm, qn) + plane;
    float e;
    if (s > 0)
        e = s / -dn;
    else if (s > -1)
        e = 0;  // already touching, centre in front of the plane
    else
        return 2;  // centre behind the plane (also any NaN)

    float p[3];
    for (int i = 0; i < 3; i++)
        p[i] = q[i] + d[i] * e - nrm[i];
    if (Inside(t[0], t[1], p, nrm) && Inside(t[1], t[2], p, nrm) && Inside(t[2], t[0], p, nrm))
    {
        if (e > 1)
            return 2;
        for (int i = 0; i < 3; i++)
            contact[i] = p[i];
        return e;
    }

    // The plane contact misses the triangle: try the corners, then the edges.
    e = 2;
    float dd = Dot(d, d);
    for (int v = 0; v < 3; v++)
    {
        float qv[3];
        Sub(q, t[v], qv);
        float beta = 2 * Dot(d, qv);
        float gamma = Dot(qv, qv) - 1;
        float disc = beta * beta - 4 * dd * gamma;
        if (disc >= 0)
        {
            float r = (-beta - sqrtf(disc)) / (2 * dd);
            if (r >= 0 && r <= 1 && r < e)
            {
                e = r;
                for (int i = 0; i < 3; i++)
                    contact[i] = t[v][i];
            }
        }
    }
    for (int v = 0; v < 3; v++)
    {
        const float* a = t[v];
        float edge[3], qa[3], f[3], g[3];
        Sub(t[(v + 1) % 3], a, edge);
        Sub(q, a, qa);
        float k = Dot(edge, edge);
        float de = Dot(d, edge);
        float eq = Dot(edge, qa);
        for (int i = 0; i < 3; i++)
        {
            f[i] = d[i] * k - edge[i] * de;
            g[i] = qa[i] * k - edge[i] * eq;
        }
        float fa = Dot(f, f);
        if (!(fa > 0))  // moving along the edge, or an edge of no length
            continue;
        float fb = 2 * Dot(f, g);
        float fc = Dot(g, g) - k * k;
        float disc = fb * fb - 4 * fa * fc;
        if (!(disc >= 0))
            continue;
        float r = (-fb - sqrtf(disc)) / (2 * fa);
        if (!(r >= 0 && r <= 1 && r < e))
            continue;
        float at[3];
        for (int i = 0; i < 3; i++)
            at[i] = q[i] + d[i] * r - a[i];
        float w = Dot(at, edge);
        if (w >= 0 && w <= k)
        {
            e = r;
            for (int i = 0; i < 3; i++)
                contact[i] = a[i] + edge[i] * (w / k);
        }
    }
    return e;
}

float HitItem(const Physics::Item& item, const float q[3], const float d[3], float contact[3])
{
    static const float origin[3] = {0, 0, 0};
    return HitItemFrom(item, origin, q, d, contact);
}
