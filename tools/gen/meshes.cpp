// The world's models: trees, bushes, rocks, houses, fences, piers, the
// tower and the ruins.
#include "tools/gen/gen.h"
#include "tools/gen/mesh_builder.h"

#include <cmath>

// The models of the world, in world units (the builder writes z in height
// units). Every model stands with its base at z = 0 around the origin;
// plinths, trunks and posts reach a little below so that the placement can
// sink them into uneven ground.

namespace {

const Colour kBark = {95, 65, 40};
const Colour kBarkDark = {60, 40, 25};

MeshBuilder Pine()
{
    MeshBuilder m;
    m.jitter_seed = 11;
    m.Frustum(0, 0, -0.5, 3.5, 0.55, 0.4, 6, kBarkDark, kBark, kSolid);
    m.Frustum(0, 0, 2.5, 7.5, 3.4, 0, 8, {20, 80, 35}, {35, 110, 50}, kSoft, 0.2);
    m.Frustum(0, 0, 6.0, 11.0, 2.7, 0, 8, {25, 95, 40}, {45, 130, 60}, kSoft, 0.6);
    m.Frustum(0, 0, 9.5, 14.5, 1.9, 0, 7, {35, 110, 50}, {60, 150, 70}, kSoft, 1.0);
    return m;
}

MeshBuilder Oak()
{
    MeshBuilder m;
    m.jitter_seed = 13;
    m.Frustum(0, 0, -0.5, 5.0, 0.8, 0.55, 6, kBarkDark, kBark, kSolid);
    m.Blob(0, 0.2, {4.5, 6.5, 9.0, 11.0}, {3.0, 4.4, 4.2, 2.6}, 9, {40, 105, 30}, {90, 165, 55}, kSoft, 0.18);
    return m;
}

MeshBuilder Birch()
{
    MeshBuilder m;
    m.jitter_seed = 17;
    m.Frustum(0, 0, -0.5, 7.5, 0.4, 0.3, 5, {200, 200, 190}, {235, 235, 225}, kSolid);
    m.Blob(0, 0, {5.0, 7.5, 10.0}, {1.8, 2.6, 1.6}, 7, {110, 160, 50}, {170, 210, 80}, kSoft, 0.2);
    return m;
}

MeshBuilder Bush()
{
    MeshBuilder m;
    m.jitter_seed = 19;
    m.Blob(0, 0, {0.2, 1.2, 2.0}, {1.2, 1.7, 1.1}, 7, {30, 90, 30}, {70, 140, 50}, kSolid, 0.2);
    return m;
}

MeshBuilder Rock(double r, double h, uint32_t seed)
{
    MeshBuilder m;
    m.jitter_seed = seed;
    m.Blob(0, 0, {-0.4, h * 0.35, h * 0.75}, {r, r * 1.05, r * 0.7}, 7, {95, 92, 88}, {150, 146, 140}, kSolid, 0.22);
    return m;
}

// A house of w by d units with walls of height hw, a gable roof rising by hr,
// a door on the -y side and windows.
MeshBuilder House(double w, double d, double hw, double hr, Colour wall, Colour roof, bool chimney, uint32_t seed)
{
    MeshBuilder m;
    m.jitter_seed = seed;
    double x0 = -w / 2, x1 = w / 2, y0 = -d / 2, y1 = d / 2;
    m.Box(x0 - 0.3, x1 + 0.3, y0 - 0.3, y1 + 0.3, -1.5, 0.4, {110, 105, 100}, kSolid);  // plinth
    m.Box(x0, x1, y0, y1, 0.4, hw, wall, kSolid);
    // Roof: two slopes overhanging the walls, and the gable ends.
    double o = 0.6, ridge = hw + hr;
    double a[3] = {x0 - o, y0 - o, hw - 0.3}, b[3] = {x1 + o, y0 - o, hw - 0.3};
    double c[3] = {x1 + o, 0, ridge}, dd[3] = {x0 - o, 0, ridge};
    m.Quad(a, b, c, dd, roof, kSolid);
    double e[3] = {x1 + o, y1 + o, hw - 0.3}, f[3] = {x0 - o, y1 + o, hw - 0.3};
    m.Quad(e, f, dd, c, {roof.r * 4 / 5, roof.g * 4 / 5, roof.b * 4 / 5}, kSolid);
    double g0[3] = {x0, y0, hw}, g1[3] = {x0, y1, hw}, g2[3] = {x0, 0, ridge - 0.2};
    int i0 = m.Vertex(g0[0], g0[1], g0[2], wall, kSolid), i1 = m.Vertex(g2[0], g2[1], g2[2], wall, kSolid);
    int i2 = m.Vertex(g1[0], g1[1], g1[2], wall, kSolid);
    m.Face({i0, i1, i2});
    int j0 = m.Vertex(x1, y0, hw, wall, kSolid), j1 = m.Vertex(x1, y1, hw, wall, kSolid);
    int j2 = m.Vertex(x1, 0, ridge - 0.2, wall, kSolid);
    m.Face({j0, j1, j2});
    // Underside of the roof, so that the eaves do not show through.
    m.Quad(dd, c, b, a, {60, 50, 40}, kSoft);
    m.Quad(c, dd, f, e, {60, 50, 40}, kSoft);
    // Door and windows stand just proud of the walls.
    const double p = 0.05;
    double d0[3] = {-0.8, y0 - p, 0.4}, d1[3] = {0.8, y0 - p, 0.4}, d2[3] = {0.8, y0 - p, 3.4},
           d3[3] = {-0.8, y0 - p, 3.4};
    m.Quad(d0, d1, d2, d3, {90, 50, 25}, kSoft);
    for (double wx : {x0 + w * 0.22, x1 - w * 0.22})
    {
        double w0[3] = {wx - 0.7, y0 - p, 1.8}, w1[3] = {wx + 0.7, y0 - p, 1.8};
        double w2[3] = {wx + 0.7, y0 - p, 3.2}, w3[3] = {wx - 0.7, y0 - p, 3.2};
        m.Quad(w0, w1, w2, w3, {250, 220, 120}, kSoft);
        double v0[3] = {wx + 0.7, y1 + p, 1.8}, v1[3] = {wx - 0.7, y1 + p, 1.8};
        double v2[3] = {wx - 0.7, y1 + p, 3.2}, v3[3] = {wx + 0.7, y1 + p, 3.2};
        m.Quad(v0, v1, v2, v3, {250, 220, 120}, kSoft);
    }
    if (chimney)
        m.Box(x1 - 2.0, x1 - 1.0, 0.8, 1.8, hw, ridge + 1.2, {130, 70, 60}, kSolid);
    return m;
}

MeshBuilder Fence()
{
    MeshBuilder m;
    m.jitter_seed = 23;
    Colour wood = {140, 100, 60};
    for (double x : {0.0, 3.0, 6.0})
        m.Box(x - 0.2, x + 0.2, -0.2, 0.2, -0.6, 2.4, {110, 80, 50}, kSolid);
    m.Box(-0.1, 6.1, -0.08, 0.08, 0.8, 1.1, wood, kSolid);
    m.Box(-0.1, 6.1, -0.08, 0.08, 1.7, 2.0, wood, kSolid);
    return m;
}

// A pier 17 units long along +x, deck top at z = 0, posts into the water.
MeshBuilder Pier()
{
    MeshBuilder m;
    m.jitter_seed = 29;
    for (int k = 0; k < 17; k++)
    {
        Colour plank = (k & 1) ? Colour{150, 105, 60} : Colour{130, 90, 50};
        m.Box(-1.0 + k, -0.05 + k, -1.6, 1.6, -0.35, 0, plank, kSolid);
    }
    for (int k = 0; k <= 5; k++)
        for (double y : {-1.4, 1.4})
            m.Box(3.0 * k - 0.25, 3.0 * k + 0.25, y - 0.25, y + 0.25, -3.4, 0.9, {80, 55, 35}, kSolid);
    m.Box(-1.0, 16.0, 1.45, 1.6, 0.6, 0.85, {120, 85, 50}, kSolid);  // hand rail
    return m;
}

// A lighthouse: banded tower, gallery, lantern and cap.
MeshBuilder Tower()
{
    MeshBuilder m;
    m.jitter_seed = 31;
    m.Frustum(0, 0, -1.5, 1.0, 3.0, 2.8, 8, {120, 115, 105}, {140, 135, 125}, kSolid, 0.39);
    for (int k = 0; k < 5; k++)
    {
        double z0 = 1.0 + 3.4 * k, z1 = z0 + 3.4;
        double r0 = 2.3 - 0.12 * k, r1 = r0 - 0.12;
        Colour c = (k & 1) ? Colour{200, 40, 35} : Colour{235, 235, 228};
        m.Frustum(0, 0, z0, z1, r0, r1, 8, c, c, kSolid, 0.39);
    }
    m.Frustum(0, 0, 18.0, 18.5, 2.4, 2.4, 8, {60, 60, 60}, {70, 70, 70}, kSolid, 0.39);
    m.Frustum(0, 0, 18.5, 20.5, 1.3, 1.3, 8, {255, 240, 150}, {255, 250, 200}, kSolid, 0.39);
    m.Frustum(0, 0, 20.5, 22.5, 1.6, 0, 8, {170, 40, 35}, {120, 30, 25}, kSolid, 0.39);
    return m;
}

// Ruins: the broken walls of a keep with a corner tower's stump, and blocks
// fallen from them.
MeshBuilder Ruin()
{
    MeshBuilder m;
    m.jitter_seed = 53;
    const Colour stone = {150, 144, 130}, dark = {112, 106, 96};
    // Wall pieces along the sides of a 12 by 9 square: (x0, x1, y0, y1, top).
    const double walls[][5] = {
        {-6.0, -1.5, -4.5, -3.7, 3.2}, {0.8, 6.0, -4.5, -3.7, 1.6}, {5.2, 6.0, -3.7, 1.0, 4.4},
        {5.2, 6.0, 2.8, 4.5, 2.2},     {-6.0, 2.5, 3.7, 4.5, 2.8},  {-6.0, -5.2, -3.7, 3.7, 5.0},
    };
    for (const auto& w : walls)
        m.Box(w[0], w[1], w[2], w[3], -1.0, w[4], (w[4] > 3 ? dark : stone), kSolid);
    m.Frustum(-5.6, -4.1, -1.0, 7.0, 1.9, 1.6, 8, dark, stone, kSolid, 0.2);
    m.Box(2.0, 3.2, -2.0, -1.0, -0.6, 0.6, stone, kSolid);
    m.Box(-2.5, -1.5, 0.5, 1.3, -0.6, 0.5, stone, kSolid);
    return m;
}

}  // namespace

std::vector<MeshKind> MakeMeshes()
{
    struct Entry
    {
        const char* name;
        MeshBuilder m;
    };
    Entry all[] = {
        {"pine.ply", Pine()},
        {"oak.ply", Oak()},
        {"birch.ply", Birch()},
        {"bush.ply", Bush()},
        {"rock_small.ply", Rock(1.1, 1.6, 37)},
        {"rock_large.ply", Rock(2.8, 3.6, 41)},
        {"cottage.ply", House(8, 6, 4.6, 3.2, {225, 215, 190}, {165, 60, 45}, false, 43)},
        {"farmhouse.ply", House(12, 8, 5.4, 4.2, {200, 185, 150}, {90, 80, 75}, true, 47)},
        {"fence.ply", Fence()},
        {"pier.ply", Pier()},
        {"lighthouse.ply", Tower()},
        {"ruin.ply", Ruin()},
    };
    std::vector<MeshKind> out;
    for (Entry& e : all)
    {
        MeshKind k;
        k.name = e.name;
        k.ply = e.m.Ply(std::string("vornic model ") + e.name);
        double zmin = 1e9;
        for (const auto& v : e.m.verts)
            zmin = std::min(zmin, v.z);
        for (const auto& v : e.m.verts)
            if (v.z <= zmin + 1e-6)
                k.base.push_back({v.x, v.y, v.z * kHeightPerUnit});
        double r = 0;
        for (const auto& v : e.m.verts)
            r = std::max(r, std::hypot(v.x, v.y));
        k.radius = r;
        double top = 0;
        for (const auto& v : e.m.verts)
        {
            if (v.a <= kSolid)
                k.foot = std::max(k.foot, std::hypot(v.x, v.y));
            top = std::max(top, v.z);
        }
        // The camera looks down at 30 degrees: a point z units up covers
        // the ground sqrt(3) z units farther on.
        k.reach = std::sqrt(3.0) * top;
        out.push_back(std::move(k));
    }
    return out;
}
