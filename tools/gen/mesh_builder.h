#pragma once
// Builds low-polygon meshes with per-vertex colours and writes them as ASCII
// PLY. Coordinates are given in world units and written with z in height
// units (16 per world unit), the units the game places meshes in. Faces are
// listed counter-clockwise seen from outside; solid faces carry alpha 128,
// which makes them collide.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kSolid = 128;
constexpr uint8_t kSoft = 255;  // drawn but not collided with

struct Colour
{
    int r, g, b;
};

struct MeshBuilder
{
    struct V
    {
        double x, y, z;
        uint8_t r, g, b, a;
    };
    std::vector<V> verts;
    std::vector<std::vector<int>> faces;
    uint32_t jitter_seed = 0;

    int Vertex(double x, double y, double z, Colour c, uint8_t alpha);
    // A planar polygon of 3 or 4 corners, counter-clockwise seen from outside.
    void Face(const std::vector<int>& idx);
    void Quad(const double* a, const double* b, const double* c, const double* d, Colour col, uint8_t alpha);
    // Axis-aligned box.
    void Box(double x0, double x1, double y0, double y1, double z0, double z1, Colour c, uint8_t alpha);
    // n-sided frustum around (cx, cy) from radius r0 at z0 to r1 at z1 (r1 0:
    // a cone); caps where the radius is not 0. Colour from c0 at the bottom to
    // c1 at the top.
    void Frustum(double cx, double cy, double z0, double z1, double r0, double r1, int n, Colour c0, Colour c1,
                 uint8_t alpha, double phase = 0);
    // A lumpy closed blob: rings of radius profile[k] at heights zs[k],
    // each corner pushed in or out by up to `lumps`.
    void Blob(double cx, double cy, const std::vector<double>& zs, const std::vector<double>& radii, int n, Colour c0,
              Colour c1, uint8_t alpha, double lumps);
    std::string Ply(const std::string& comment) const;
};
