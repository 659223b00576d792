#include <cmath>

#include "core/matrix.h"
#include "render/renderer.h"
#include "world/mesh.h"

namespace
{
struct FaceShader
{
    float rgb[3][3];  // colours of face vertices 0, 1, 2
    bool reversed;    // rasterized in the order 2, 1, 0
    uint8_t shade;
    float water;

    void Blend(Sample& s, float z, float b0, float b1, float b2)
    {
        float depth;
        if (!WaterDepth(z, water, &depth))
            return;
        const float w0 = reversed ? b2 : b0;
        const float w2 = reversed ? b0 : b2;
        int c[3];
        for (int ch = 0; ch < 3; ch++)
            c[ch] = (int)std::floor(rgb[0][ch] * w0 + rgb[1][ch] * b1 + rgb[2][ch] * w2);
        s.depth = depth;
        s.visual = (uint16_t)(C5(c[0]) | C5(c[1]) << 5 | C5(c[2]) << 10);
        s.shade = shade;
        s.flags = (uint8_t)((s.flags & 0xF0) | (global_refl_mode ? 0x0B : 9));
    }
};
// False when no face of the mesh box (x0, x1, y0, y1, z0, z1 in mesh
// coordinates) can draw under the current mesh_tm: the box's projection
// lies off the grid, wholly outside the depths the pass draws, or in the
// reflection pass only over tiles it cannot write. The projected box is
// widened by two samples and two depth units for the rounding of the
// vertices; anything not finite is drawn as usual.
bool MeshMayDraw(const Renderer& r, const float* box)
{
    double lo[3], hi[3];
    for (int c = 0; c < 8; c++)
    {
        const float p[4] = {box[c & 1], box[2 + ((c >> 1) & 1)], box[4 + ((c >> 2) & 1)], 1};
        double q[4];
        Product(r.mesh_tm, p, q);
        for (int a = 0; a < 3; a++)
        {
            lo[a] = c == 0 || q[a] < lo[a] ? q[a] : lo[a];
            hi[a] = c == 0 || q[a] > hi[a] ? q[a] : hi[a];
        }
    }
    for (int a = 0; a < 3; a++)
        if (!(std::fabs(lo[a]) < 1e8) || !(std::fabs(hi[a]) < 1e8))
            return true;
    if (!DepthRangeMayDraw(lo[2] - 2, hi[2] + 2, r.water))
        return false;
    const int w = r.buf.sample_w, h = r.buf.sample_h;
    int x_lo = (int)std::floor(lo[0]) - 2, x_hi = (int)std::ceil(hi[0]) + 2;
    int y_lo = (int)std::floor(lo[1]) - 2, y_hi = (int)std::ceil(hi[1]) + 2;
    x_lo = x_lo > 0 ? x_lo : 0;
    y_lo = y_lo > 0 ? y_lo : 0;
    x_hi = x_hi < w ? x_hi : w;
    y_hi = y_hi < h ? y_hi : h;
    if (x_lo >= x_hi || y_lo >= y_hi)
        return false;
    return !global_refl_mode || AnyOpenTile(r.open_tiles, x_lo, x_hi, y_lo, y_hi);
}
}  // namespace

uint8_t FaceShade(const float* tri, const double* tm, const float* light)
{
    const float e1[3] = {tri[3] - tri[0], tri[4] - tri[1], tri[5] - tri[2]};
    const float e2[3] = {tri[6] - tri[0], tri[7] - tri[1], tri[8] - tri[2]};
    const float N[4] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0], 0};
    float Nt[4];
    Product(tm, N, Nt);
    const float len = std::sqrt((Nt[0] * Nt[0] + Nt[1] * Nt[1]) + Nt[2] * Nt[2]);
    const float value = ((Nt[1] * light[1] + Nt[0] * light[0]) + Nt[2] * light[2]) * (1 / len) * (1 - light[3] / 2) +
                        light[3] / 2;
    const float bright = 0.5f + value;
    if (bright > 1)
        return 255;
    if (!(bright >= 0))
        return 0;
    return (uint8_t)(int)(bright * 255);
}

void Renderer::RenderMesh(Mesh* mesh, double* tm, void* renderer)
{
    Renderer* r = (Renderer*)renderer;
    const double* v = r->view;
    const double g = global_refl_mode ? -1.0 : 1.0;
    // Rows (4v0, 4v2, v4, v6), (4v1, 4v3, v5, v7), (0, 0, g, v8), (0, 0, 0, 1).
    const double W[16] = {4 * v[0], 4 * v[1], 0, 0, 4 * v[2], 4 * v[3], 0, 0, v[4], v[5], g, 0, v[6], v[7], v[8], 1};
    for (int c = 0; c < 4; c++)
        Product(W, tm + 4 * c, r->mesh_tm + 4 * c);
    r->inst_tm = tm;
    float box[6];
    GetMeshBBox(mesh, box);
    if (!MeshMayDraw(*r, box))
        return;


    // Faces share their corners: each vertex is projected once per instance.
    const std::vector<Vert>& verts = mesh->vert_list;
    std::vector<ProjectedVert>& proj = r->mesh_verts;
    if (proj.size() < verts.size())
        proj.resize(verts.size());
    for (size_t i = 0; i < verts.size(); i++)
    {
        const float p[4] = {verts[i].xyzw[0], verts[i].xyzw[1], verts[i].xyzw[2], 1};
        float q[4];
        Product(r->mesh_tm, p, q);
        proj[i].v[0] = SaturateToInt(std::floor(q[0] + 0.5f));
        proj[i].v[1] = SaturateToInt(std::floor(q[1] + 0.5f));
        proj[i].v[2] = SaturateToInt(std::floor(q[2] + 0.5f));
        proj[i].v[3] = 0;
    }

    const SampleBuffer& buf = r->buf;
    for (const Face& f : mesh->face_list)
    {
        // Rasterized in the order 0, 1, 2, or mirrored in the order 2, 1, 0
        // so that what faces away from the mirrored camera is culled.
        const int first = global_refl_mode ? 2 : 0, last = 2 - first;
        const int* v[3] = {proj[(size_t)f.vert[first]].v, proj[(size_t)f.vert[1]].v, proj[(size_t)f.vert[last]].v};
        RasterTriangle t;
        if (!SetupTriangle(buf.sample_w, buf.sample_h, v, &t) || !MayDraw(v, r->water))
            continue;
        if (global_refl_mode && !AnyOpenTile(r->open_tiles, t.x_lo, t.x_hi, t.y_lo, t.y_hi))
            continue;

        float tri[9];
        FaceShader shader;
        for (int k = 0; k < 3; k++)
        {
            const Vert& corner = verts[(size_t)f.vert[k]];
            for (int a = 0; a < 3; a++)
                tri[3 * k + a] = corner.xyzw[a];
            for (int ch = 0; ch < 3; ch++)
                shader.rgb[k][ch] = corner.rgba[ch];
        }
        shader.reversed = global_refl_mode;
        shader.shade = FaceShade(tri, r->inst_tm, r->light);
        shader.water = r->water;
        FillTriangle(buf.sample_buffer, buf.sample_w, t, &shader);
    }
}
