#include <cmath>

#include "render/renderer.h"
#include "terrain/terrain.h"

namespace
{
struct PatchShader
{
    float uv[6];               // (u, v) of the three vertices in vertex order
    const uint16_t* visual;    // the patch's 8x8 visual map
    float water;
    float light[4];
    uint8_t shade;
    uint8_t parity;

    void Blend(Sample& s, float z, float b0, float b1, float b2)
    {
        int u = (int)std::floor(uv[0] * b0 + uv[2] * b1 + uv[4] * b2);
        int v = (int)std::floor(uv[1] * b0 + uv[3] * b1 + uv[5] * b2);
        u = u < 0 ? 0 : u > 7 ? 7 : u;
        v = v < 0 ? 0 : v > 7 ? 7 : v;
        const uint16_t value = visual[u + 8 * v];
        float depth;
        if (!WaterDepth(z, water, &depth))
            return;
        s.visual = value;
        s.shade = shade;
        if (!global_refl_mode)
        {
            s.flags = (uint8_t)((s.flags & 0xF0) | parity);
            s.depth = (value & VISUAL_RAISED) ? depth + 8 : depth;
        }
        else
        {
            // Mirrored ground is never raised and never carries a line mark.
            s.flags = (uint8_t)(((s.flags | parity) & 0xF3) | 3);
            s.depth = depth;
        }
    }
};

uint8_t TriangleShade(int nx, int ny, const float* light)
{
    const float len = (float)std::sqrt((double)nx * nx + (double)ny * ny + 256.0);
    const float L = (((float)nx * light[0] + (float)ny * light[1]) + 16 * light[2]) / len;
    const float value = L * (1 - light[3] / 2) + light[3] / 2;
    if (!(value > 0))
        return 0;
    const float t = value * 255;
    return (uint8_t)(t < 65536.0f ? (int)t : 255);
}

// The shade depends only on the height differences and the frame's light.
uint8_t CachedTriangleShade(Renderer& r, int nx, int ny)
{
    constexpr int reach = Renderer::kShadeReach;
    if (nx < -reach || nx > reach || ny < -reach || ny > reach)
        return TriangleShade(nx, ny, r.light);
    uint16_t& e = r.shade_cache[(ny + reach) * (2 * reach + 1) + (nx + reach)];
    if (!e)
        e = (uint16_t)(256 | TriangleShade(nx, ny, r.light));
    return (uint8_t)e;
}

int ClipBits(int x, int y, int w, int h)
{
    return (x < 0 ? 1 : 0) | (x > w ? 2 : 0) | (y < 0 ? 4 : 0) | (y > h ? 8 : 0);
}

// Marks the grid line from a to b (projected vertices) in the samples that
// lie at or below it.
void MarkSegment(const SampleBuffer& buf, const int* a, const int* b)
{
    const int dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    if (dx == 0 && dy == 0)
        return;
    Sample* grid = buf.sample_buffer;
    const int w = buf.sample_w, h = buf.sample_h;
    if (std::abs(dx) >= std::abs(dy))
    {
        const float inv = 1.0f / (float)dx;
        const int* S = a[0] <= b[0] ? a : b;
        const int* E = S == a ? b : a;
        const int end = E[0] < w ? E[0] : w;
        int x = S[0] <= 0 ? 0 : S[0] + (S[0] & 1);
        for (; x < end; x += 2)
        {
            const float t = (float)(x - S[0]) + 0.5f;
            const int y = SaturateToInt(std::floor(t * (float)dy * inv + (float)S[1] + 0.5f));
            if (y < 0 || y >= h)
                continue;
            const float zl = (float)dz * t * inv + (float)S[2];
            Sample* row = grid + (size_t)y * w;
            if (row[x].depth <= zl)
                row[x].flags |= SAMPLE_MARK;
            if (x + 1 < w && row[x + 1].depth <= zl)
                row[x + 1].flags |= SAMPLE_MARK;
        }
    }
    else
    {
        const float inv = 1.0f / (float)dy;
        const int* S = a[1] <= b[1] ? a : b;
        const int* E = S == a ? b : a;
        const int end = E[1] < h ? E[1] : h;
        for (int y = S[1] > 0 ? S[1] : 0; y < end; y++)
        {
            const float t = (float)(y - S[1]);
            const int x = SaturateToInt(std::floor((float)dx * t * inv + (float)S[0] + 0.5f));
            if (x < 0 || x >= w)
                continue;
            const float zl = (float)dz * t * inv + (float)S[2];
            Sample& s = grid[(size_t)y * w + x];
            if (s.depth <= zl)
                s.flags |= SAMPLE_MARK;
        }
    }
}
// Whether the box of the projected patch touches a tile the reflection can
// still write; every triangle's box lies inside it.
bool PatchMayReflect(const Renderer& r, const int (&vert)[5][5][4])
{
    int x_lo = vert[0][0][0], x_hi = x_lo, y_lo = vert[0][0][1], y_hi = y_lo;
    for (const auto& row : vert)
        for (const int* v : row)
        {
            x_lo = v[0] < x_lo ? v[0] : x_lo;
            x_hi = v[0] > x_hi ? v[0] : x_hi;
            y_lo = v[1] < y_lo ? v[1] : y_lo;
            y_hi = v[1] > y_hi ? v[1] : y_hi;
        }
    x_lo = x_lo > 0 ? x_lo : 0;
    y_lo = y_lo > 0 ? y_lo : 0;
    x_hi = x_hi < r.buf.sample_w ? x_hi : r.buf.sample_w;
    y_hi = y_hi < r.buf.sample_h ? y_hi : r.buf.sample_h;
    return AnyOpenTile(r.open_tiles, x_lo, x_hi, y_lo, y_hi);
}
}  // namespace

void Renderer::RenderPatch(Patch* patch, int x, int y, int /*edges*/, void* renderer)
{
    Renderer* r = (Renderer*)renderer;
    const SampleBuffer& buf = r->buf;
    const uint16_t* height = GetTerrainHeightMap(patch);
    const uint16_t* visual = GetTerrainVisualMap(patch);
    const uint16_t diag = GetTerrainDiag(patch);
    const double* view = r->view;
    const bool refl = global_refl_mode;
    const int refl_base = refl ? SaturateToInt(std::trunc(r->water + r->water)) : 0;

    int vert[5][5][4];
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
        {
            const int h = height[5 * j + i];
            const double X = 4.0 * ((double)x + 2 * i);
            const double Y = 4.0 * ((double)y + 2 * j);
            const double a = view[0] * X + view[2] * Y + 0.5;
            const double b = view[1] * X + view[3] * Y + view[5] * h + 0.5;
            int sx, sy;
            if (r->snap)
            {
                sx = SaturateToInt(std::floor(a + view[6]));
                sy = SaturateToInt(std::floor(b + view[7]));
            }
            else
            {
                sx = SaturateToInt(std::floor(a) + std::trunc(view[6]));
                sy = SaturateToInt(std::floor(b) + std::trunc(view[7]));
            }
            int* v = vert[j][i];
            v[0] = sx;
            v[1] = sy;
            v[2] = refl ? refl_base - h : h;
            v[3] = ClipBits(sx, sy, buf.sample_w, buf.sample_h);
        }

    if (refl && !PatchMayReflect(*r, vert))
        return;

    PatchShader shader;
    shader.visual = visual;
    shader.water = r->water;
    for (int k = 0; k < 4; k++)
        shader.light[k] = r->light[k];
    shader.parity = (uint8_t)(1 + (((x ^ y) / 8) & 1));

    const int32_t* uvt = r->uv_table;
    for (int qy = 0; qy < 4; qy++)
        for (int qx = 0; qx < 4; qx++)
        {
            const int z00 = height[5 * qy + qx], z10 = height[5 * qy + qx + 1];
            const int z01 = height[5 * qy + 5 + qx], z11 = height[5 * qy + 5 + qx + 1];
            // Corners as (vertex, u, v): K00, K10, K01, K11.
            const int* K[4] = {vert[qy][qx], vert[qy][qx + 1], vert[qy + 1][qx], vert[qy + 1][qx + 1]};
            const int32_t U[4][2] = {{uvt[2 * qx], uvt[2 * qy]},
                                     {uvt[2 * qx + 1], uvt[2 * qy]},
                                     {uvt[2 * qx], uvt[2 * qy + 1]},
                                     {uvt[2 * qx + 1], uvt[2 * qy + 1]}};
            int tri[2][3];
            int n[2][2];
            if (diag & (1 << (qx + 4 * qy)))
            {
                tri[0][0] = 0, tri[0][1] = 1, tri[0][2] = 2;
                n[0][0] = z00 - z10, n[0][1] = z00 - z01;
                tri[1][0] = 3, tri[1][1] = 2, tri[1][2] = 1;
                n[1][0] = z01 - z11, n[1][1] = z10 - z11;
            }
            else
            {
                tri[0][0] = 1, tri[0][1] = 3, tri[0][2] = 0;
                n[0][0] = z00 - z10, n[0][1] = z10 - z11;
                tri[1][0] = 2, tri[1][1] = 0, tri[1][2] = 3;
                n[1][0] = z01 - z11, n[1][1] = z00 - z01;
            }
            for (int t = 0; t < 2; t++)
            {
                int order[3] = {tri[t][0], tri[t][1], tri[t][2]};
                int nx = n[t][0], ny = n[t][1];
                if (refl)
                {
                    // Mirrored: reverse the winding, and light the image as a
                    // surface of its own.
                    order[0] = tri[t][2];
                    order[2] = tri[t][0];
                    nx = -nx;
                    ny = -ny;
                }
                const int* v[3] = {K[order[0]], K[order[1]], K[order[2]]};
                RasterTriangle tri_box;
                if (!SetupTriangle(buf.sample_w, buf.sample_h, v, &tri_box) || !MayDraw(v, r->water))
                    continue;
                if (refl && !AnyOpenTile(r->open_tiles, tri_box.x_lo, tri_box.x_hi, tri_box.y_lo, tri_box.y_hi))
                    continue;
                // Converted once per triangle; small integers are exact as floats.
                for (int k = 0; k < 3; k++)
                {
                    shader.uv[2 * k] = (float)U[order[k]][0];
                    shader.uv[2 * k + 1] = (float)U[order[k]][1];
                }
                shader.shade = CachedTriangleShade(*r, nx, ny);
                FillTriangle(buf.sample_buffer, buf.sample_w, tri_box, &shader);
            }
        }

    if (refl)
        return;
    for (int k = 0; k < 5; k++)
    {
        vert[k][2][2] += 8;
        if (k != 2)
            vert[2][k][2] += 8;
    }
    for (int k = 0; k < 4; k++)
    {
        MarkSegment(buf, vert[k][2], vert[k + 1][2]);
        MarkSegment(buf, vert[2][k], vert[2][k + 1]);
    }
}
