// Building meshes from boxes, quads and frustums, written as PLY.
#include "tools/gen/mesh_builder.h"

#include "tools/gen/gen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

uint8_t Clamp8(double v)
{
    return (uint8_t)std::clamp((int)std::lround(v), 0, 255);
}

// Linear blend: t = 0 gives a, t = 1 gives b.
Colour Mix(Colour a, Colour b, double t)
{
    return {(int)std::lround(a.r + (b.r - a.r) * t), (int)std::lround(a.g + (b.g - a.g) * t),
            (int)std::lround(a.b + (b.b - a.b) * t)};
}

}  // namespace

// Returns the new vertex's index, which faces use to refer to it. That index also feeds the colour
// hash, so adding a vertex earlier in a model changes the tint of those after it. The factor runs
// from 0.94 to 1.06: a channel of 200 lands between 188 and 212, and one of 255 can exceed the
// byte range, which Clamp8 cuts off.
int MeshBuilder::Vertex(double x, double y, double z, Colour c, uint8_t alpha)
{
    // A little colour variation per vertex breaks up large flat faces.
    double k = 1.0 + 0.06 * (((HashInts(jitter_seed, (int)verts.size(), 7) & 255) / 127.5) - 1.0);
    verts.push_back({x, y, z, Clamp8(c.r * k), Clamp8(c.g * k), Clamp8(c.b * k), alpha});
    return (int)verts.size() - 1;
}

void MeshBuilder::Face(const std::vector<int>& idx)
{
    faces.push_back(idx);
}

// Adds four vertices of its own instead of sharing corners, so neighbouring quads can differ in
// colour along a common edge.
void MeshBuilder::Quad(const double* a, const double* b, const double* c, const double* d, Colour col, uint8_t alpha)
{
    int i0 = Vertex(a[0], a[1], a[2], col, alpha), i1 = Vertex(b[0], b[1], b[2], col, alpha);
    int i2 = Vertex(c[0], c[1], c[2], col, alpha), i3 = Vertex(d[0], d[1], d[2], col, alpha);
    Face({i0, i1, i2, i3});
}

void MeshBuilder::Box(double x0, double x1, double y0, double y1, double z0, double z1, Colour c, uint8_t alpha)
{
    // Corners 0 to 3 go round the bottom counter-clockwise seen from above, and 4 to 7 sit over
    // them in the same order. The windings below rely on x0 < x1, y0 < y1 and z0 < z1.
    double p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                      {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    Quad(p[4], p[5], p[6], p[7], c, alpha);  // top
    Quad(p[0], p[3], p[2], p[1], c, alpha);  // bottom
    Quad(p[0], p[1], p[5], p[4], c, alpha);  // -y
    Quad(p[1], p[2], p[6], p[5], c, alpha);  // +x
    Quad(p[2], p[3], p[7], p[6], c, alpha);  // +y
    Quad(p[3], p[0], p[4], p[7], c, alpha);  // -x
}

// Sides and caps share the ring vertices. A cone with n = 8 and r1 = 0 has 9 vertices, 8 side
// triangles and 6 cap triangles.
void MeshBuilder::Frustum(double cx, double cy, double z0, double z1, double r0, double r1, int n, Colour c0, Colour c1,
                          uint8_t alpha, double phase)
{
    std::vector<int> bot, top;
    int apex = -1, base = -1;
    for (int i = 0; i < n; i++)
    {
        double a = phase + 2 * M_PI * i / n;
        if (r0 > 0)
            bot.push_back(Vertex(cx + r0 * std::cos(a), cy + r0 * std::sin(a), z0, c0, alpha));
        if (r1 > 0)
            top.push_back(Vertex(cx + r1 * std::cos(a), cy + r1 * std::sin(a), z1, c1, alpha));
    }
    // A zero radius has no ring, so a single point on the axis closes that end.
    if (r1 <= 0)
        apex = Vertex(cx, cy, z1, c1, alpha);
    if (r0 <= 0)
        base = Vertex(cx, cy, z0, c0, alpha);
    for (int i = 0; i < n; i++)
    {
        // Wraps round so that the last side joins the first.
        int j = (i + 1) % n;
        if (r0 > 0 && r1 > 0)
            Face({bot[i], bot[j], top[j], top[i]});
        else if (r0 > 0)
            Face({bot[i], bot[j], apex});
        else if (r1 > 0)
            Face({base, top[j], top[i]});
    }
    if (r1 > 0)
    {
        // Top cap as a fan (counter-clockwise from above).
        for (int i = 1; i + 1 < n; i++)
            Face({top[0], top[i], top[i + 1]});
    }
    // The bottom fan runs in reverse order, since it is seen from below.
    if (r0 > 0)
    {
        for (int i = 1; i + 1 < n; i++)
            Face({bot[0], bot[i + 1], bot[i]});
    }
}

// Needs at least one ring, a radius for each height, and heights in rising order for the faces to
// point outwards.
void MeshBuilder::Blob(double cx, double cy, const std::vector<double>& zs, const std::vector<double>& radii, int n,
                       Colour c0, Colour c1, uint8_t alpha, double lumps)
{
    size_t rings = zs.size();
    std::vector<std::vector<int>> ring(rings);
    for (size_t k = 0; k < rings; k++)
    {
        // A single ring takes c0, avoiding a division by zero.
        double t = rings > 1 ? (double)k / (rings - 1) : 0;
        for (int i = 0; i < n; i++)
        {
            double a = 2 * M_PI * (i + 0.5 * (k & 1)) / n;
            // Hashed by ring and corner, not by vertex index, so the shape doesn't depend on what
            // was added before. With lumps = 0.2 the radius varies from 0.8 to 1.2 times its given
            // value.
            double jit = 1 + lumps * (((HashInts(jitter_seed + 5, (int)k, i) & 1023) / 511.5) - 1);
            double r = radii[k] * jit;
            ring[k].push_back(Vertex(cx + r * std::cos(a), cy + r * std::sin(a), zs[k], Mix(c0, c1, t), alpha));
        }
    }
    // The end points lie beyond the given heights: a first ring at 0.2 with radius 1.2 puts the
    // bottom at -0.16.
    int bottom = Vertex(cx, cy, zs.front() - 0.3 * radii.front(), c0, alpha);
    int top = Vertex(cx, cy, zs.back() + 0.35 * radii.back(), c1, alpha);
    for (int i = 0; i < n; i++)
    {
        int j = (i + 1) % n;
        Face({bottom, ring[0][j], ring[0][i]});
        Face({ring[rings - 1][i], ring[rings - 1][j], top});
    }
    for (size_t k = 0; k + 1 < rings; k++)
    {
        // Odd rings are turned by half a step: two triangles per gap.
        for (int i = 0; i < n; i++)
        {
            int j = (i + 1) % n;
            // From an even ring, upper corner i lies between lower corners i and j; from an odd
            // one, upper corner j does. The diagonal is switched to suit.
            if ((k & 1) == 0)
            {
                Face({ring[k][i], ring[k][j], ring[k + 1][i]});
                Face({ring[k][j], ring[k + 1][j], ring[k + 1][i]});
            }
            else
            {
                Face({ring[k][i], ring[k][j], ring[k + 1][j]});
                Face({ring[k][i], ring[k + 1][j], ring[k + 1][i]});
            }
        }
    }
}

// The comment must not contain a line break, as it fills one header line.
std::string MeshBuilder::Ply(const std::string& comment) const
{
    std::string s = "ply\nformat ascii 1.0\ncomment " + comment + "\n";
    char line[256];
    snprintf(line, sizeof line, "element vertex %zu\n", verts.size());
    s += line;
    s += "property float x\nproperty float y\nproperty float z\n"
         "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
    snprintf(line, sizeof line, "element face %zu\n", faces.size());
    s += line;
    s += "property list uchar uint vertex_indices\nend_header\n";
    for (const V& v : verts)
    {
        // Only the written z is scaled; verts stays in world units, so code reading it must
        // convert heights itself.
        snprintf(line, sizeof line, "%.4f %.4f %.4f %d %d %d %d\n", v.x, v.y, v.z * kHeightPerUnit, v.r, v.g, v.b, v.a);
        s += line;
    }
    for (const auto& f : faces)
    {
        if (f.size() == 3)
            snprintf(line, sizeof line, "3 %d %d %d\n", f[0], f[1], f[2]);
        else
            snprintf(line, sizeof line, "4 %d %d %d %d\n", f[0], f[1], f[2], f[3]);
        s += line;
    }
    return s;
}
