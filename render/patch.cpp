#include <cmath>

#include <smmintrin.h>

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
// Corners of a height cell's two triangles in first-pass order, by its
// diagonal bit: K00 = 0, K10 = 1, K01 = 2, K11 = 3.
constexpr int kCellTriangles[2][2][3] = {{{1, 3, 0}, {2, 0, 3}}, {{0, 1, 2}, {3, 2, 1}}};

// What a triangle of a patch whose 25 vertices lie within a small box needs
// besides its vertices: every such triangle is small enough for 32-bit edge
// functions and below the rasterizer's area limit.
struct PatchTriangle
{
    const int* v[3];
    int area;
    int x_lo, x_hi, y_lo, y_hi;
};

// Rasterize with the terrain shader for a PatchTriangle, four samples of a
// row at a time: the same coverage, weights, depths and look-ups per sample
// as FillTriangle with PatchShader::Blend, in identical single-precision
// operations per lane. Reads and writes back whole groups of four samples
// of the row (w >= 4 and even), changing only those the triangle draws.
template <bool kRefl>
void FillPatchTriangle(Sample* grid, int w, const PatchTriangle& t, const PatchShader& sh)
{
    VRN_CHECK("vornic_render", t.area < 0x10000);
    const int* const* v = t.v;
    const int x0 = v[0][0], y0 = v[0][1];
    const int x1 = v[1][0], y1 = v[1][1];
    const int x2 = v[2][0], y2 = v[2][1];
    const __m128 inv = _mm_set1_ps(0.9999999f / (float)t.area);
    const __m128 z0 = _mm_set1_ps((float)v[0][2]), z1 = _mm_set1_ps((float)v[1][2]), z2 = _mm_set1_ps((float)v[2][2]);
    const __m128 tu0 = _mm_set1_ps(sh.uv[0]), tv0 = _mm_set1_ps(sh.uv[1]);
    const __m128 tu1 = _mm_set1_ps(sh.uv[2]), tv1 = _mm_set1_ps(sh.uv[3]);
    const __m128 tu2 = _mm_set1_ps(sh.uv[4]), tv2 = _mm_set1_ps(sh.uv[5]);

    // Covered where e >= bias, that is e > bias - 1 (bias as in Fill).
    const __m128i lim0 = _mm_set1_epi32(x2 < x1 ? -1 : 0);
    const __m128i lim1 = _mm_set1_epi32(x0 < x2 ? -1 : 0);
    const __m128i lim2 = _mm_set1_epi32(x1 < x0 ? -1 : 0);
    const int s0 = 2 * (y1 - y2), s1 = 2 * (y2 - y0), s2 = 2 * (y0 - y1);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i ls0 = _mm_setr_epi32(0, s0, 2 * s0, 3 * s0);
    const __m128i ls1 = _mm_setr_epi32(0, s1, 2 * s1, 3 * s1);
    const __m128i ls2 = _mm_setr_epi32(0, s2, 2 * s2, 3 * s2);

    const int X = 2 * t.x_lo + 1, Y = 2 * t.y_lo + 1;
    int e0 = (x2 - x1) * (Y - 2 * y1) - (y2 - y1) * (X - 2 * x1);
    int e1 = (x0 - x2) * (Y - 2 * y2) - (y0 - y2) * (X - 2 * x2);
    int e2 = (x1 - x0) * (Y - 2 * y0) - (y1 - y0) * (X - 2 * x0);
    const int r0 = 2 * (x2 - x1), r1 = 2 * (x0 - x2), r2 = 2 * (x1 - x0);

    const __m128 water = _mm_set1_ps(sh.water);
    const __m128 water_limit = _mm_set1_ps(kRefl ? sh.water + 2 : sh.water - 2);
    const __m128 eight = _mm_set1_ps(8.0f);
    const __m128i zero = _mm_setzero_si128(), seven = _mm_set1_epi32(7);
    // The kept flag bits, and shade and kind put in above the visual.
    const __m128i keep = _mm_set1_epi32((int)0xF0000000u);
    const __m128i put = _mm_set1_epi32(sh.shade << 16 | (kRefl ? 3 : sh.parity) << 24);
    const uint16_t* visual = sh.visual;

    // The steps sum to zero, so the weights sum to the area everywhere once
    // they do at the first sample.
    VRN_CHECK("vornic_render", e0 + e1 + e2 == t.area);
    for (int y = t.y_lo; y < t.y_hi; y++, e0 += r0, e1 += r1, e2 += r2)
    {
        Sample* row = grid + (size_t)y * w;
        // Groups start on even samples: with w even every group is the same
        // pair of 16-byte blocks another triangle reads and writes, so stores
        // forward to later loads. Samples outside the box lie outside the
        // triangle and fail the edge tests.
        for (int x = t.x_lo & ~1; x < t.x_hi; x += 4)
        {
            // The last group of a row starts at most at w - 4; it then
            // repeats samples the group before it did.
            const int cs = x + 4 <= w ? x : w - 4;
            const int d = cs - t.x_lo;
            const __m128i E0 = _mm_add_epi32(_mm_set1_epi32(e0 + s0 * d), ls0);
            const __m128i E1 = _mm_add_epi32(_mm_set1_epi32(e1 + s1 * d), ls1);
            const __m128i E2 = _mm_add_epi32(_mm_set1_epi32(e2 + s2 * d), ls2);
            __m128i in = _mm_and_si128(_mm_cmpgt_epi32(E0, lim0), _mm_cmpgt_epi32(E1, lim1));
            in = _mm_and_si128(in, _mm_cmpgt_epi32(E2, lim2));
            if (cs < x)
                in = _mm_and_si128(in, _mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(cs), lane), _mm_set1_epi32(x - 1)));
            if (!_mm_movemask_ps(_mm_castsi128_ps(in)))
                continue;

            const __m128 b0 = _mm_mul_ps(_mm_cvtepi32_ps(E0), inv);
            const __m128 b1 = _mm_mul_ps(_mm_cvtepi32_ps(E1), inv);
            const __m128 b2 = _mm_mul_ps(_mm_cvtepi32_ps(E2), inv);
            const __m128 z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(z0, b0), _mm_mul_ps(z1, b1)), _mm_mul_ps(z2, b2));
            float* p = (float*)(row + cs);
            const __m128 s01 = _mm_loadu_ps(p), s23 = _mm_loadu_ps(p + 4);
            const __m128 depth = _mm_shuffle_ps(s01, s23, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 m = _mm_and_ps(_mm_castsi128_ps(in), _mm_cmpgt_ps(z, depth));
            // WaterDepth's tests: first pass not below water - 2, reflection
            // not at or above water + 2.
            m = _mm_and_ps(m, kRefl ? _mm_cmpnge_ps(z, water_limit) : _mm_cmpnlt_ps(z, water_limit));
            if (!_mm_movemask_ps(m))
                continue;

            const __m128 fu = _mm_add_ps(_mm_add_ps(_mm_mul_ps(tu0, b0), _mm_mul_ps(tu1, b1)), _mm_mul_ps(tu2, b2));
            const __m128 fv = _mm_add_ps(_mm_add_ps(_mm_mul_ps(tv0, b0), _mm_mul_ps(tv1, b1)), _mm_mul_ps(tv2, b2));
            __m128i u = _mm_cvttps_epi32(_mm_floor_ps(fu));
            __m128i vv = _mm_cvttps_epi32(_mm_floor_ps(fv));
            u = _mm_min_epi32(_mm_max_epi32(u, zero), seven);
            vv = _mm_min_epi32(_mm_max_epi32(vv, zero), seven);
            alignas(16) int32_t ix[4];
            _mm_store_si128((__m128i*)ix, _mm_add_epi32(u, _mm_slli_epi32(vv, 3)));
            const __m128i val = _mm_setr_epi32(visual[ix[0]], visual[ix[1]], visual[ix[2]], visual[ix[3]]);

            const __m128i low = _mm_castps_si128(_mm_shuffle_ps(s01, s23, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i new_low = _mm_or_si128(_mm_and_si128(low, keep), _mm_or_si128(val, put));
            __m128 new_depth;
            if (!kRefl)
            {
                new_depth = _mm_max_ps(water, z);  // water > z ? water : z
                const __m128 raised = _mm_castsi128_ps(_mm_slli_epi32(val, 16));
                new_depth = _mm_blendv_ps(new_depth, _mm_add_ps(new_depth, eight), raised);
            }
            else
            {
                new_depth = _mm_min_ps(water, z);  // water < z ? water : z
            }
            const __m128 n01 = _mm_unpacklo_ps(_mm_castsi128_ps(new_low), new_depth);
            const __m128 n23 = _mm_unpackhi_ps(_mm_castsi128_ps(new_low), new_depth);
            _mm_storeu_ps(p, _mm_blendv_ps(s01, n01, _mm_unpacklo_ps(m, m)));
            _mm_storeu_ps(p + 4, _mm_blendv_ps(s23, n23, _mm_unpackhi_ps(m, m)));
        }
    }
}
}  // namespace

void Renderer::RenderPatch(Patch* patch, int x, int y, int /*edges*/, void* renderer)
{
    Renderer* r = (Renderer*)renderer;
    const SampleBuffer& buf = r->buf;
    const int w = buf.sample_w, h = buf.sample_h;
    const uint16_t* height = GetTerrainHeightMap(patch);
    const uint16_t* visual = GetTerrainVisualMap(patch);
    const uint16_t diag = GetTerrainDiag(patch);
    const double* view = r->view;
    const bool refl = global_refl_mode;
    const int refl_base = refl ? SaturateToInt(std::trunc(r->water + r->water)) : 0;

    // The products of the columns' X and the rows' Y, each rounded as in
    // view[0] * X + view[2] * Y + 0.5 and view[1] * X + view[3] * Y + ...
    double ax[5], ay[5], bx[5], by[5];
    for (int k = 0; k < 5; k++)
    {
        const double X = 4.0 * ((double)x + 2 * k);
        const double Y = 4.0 * ((double)y + 2 * k);
        ax[k] = view[0] * X;
        bx[k] = view[1] * X;
        ay[k] = view[2] * Y;
        by[k] = view[3] * Y;
    }
    const bool snap = r->snap;
    const double tx = snap ? view[6] : std::trunc(view[6]);
    const double ty = snap ? view[7] : std::trunc(view[7]);

    int vert[5][5][4];
    int x_min = INT32_MAX, x_max = INT32_MIN, y_min = INT32_MAX, y_max = INT32_MIN;
    int z_min = INT32_MAX, z_max = INT32_MIN;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
        {
            const int hv = height[5 * j + i];
            const double a = ax[i] + ay[j] + 0.5;
            const double b = bx[i] + by[j] + view[5] * hv + 0.5;
            int sx, sy;
            if (snap)
            {
                sx = SaturateToInt(std::floor(a + tx));
                sy = SaturateToInt(std::floor(b + ty));
            }
            else
            {
                sx = SaturateToInt(std::floor(a) + tx);
                sy = SaturateToInt(std::floor(b) + ty);
            }
            int* v = vert[j][i];
            v[0] = sx;
            v[1] = sy;
            v[2] = refl ? refl_base - hv : hv;
            v[3] = 0;
            x_min = sx < x_min ? sx : x_min;
            x_max = sx > x_max ? sx : x_max;
            y_min = sy < y_min ? sy : y_min;
            y_max = sy > y_max ? sy : y_max;
            z_min = v[2] < z_min ? v[2] : z_min;
            z_max = v[2] > z_max ? v[2] : z_max;
        }

    if (x_min < 0 || x_max > w || y_min < 0 || y_max > h)
        for (auto& row : vert)
            for (int* v : row)
                v[3] = ClipBits(v[0], v[1], w, h);

    if (refl && !PatchMayReflect(*r, vert))
        return;

    // Whether the water tests pass for some sample of every triangle, of
    // none, or must be asked triangle by triangle (MayDraw is monotonic in
    // the depth range, and every triangle's range lies within the patch's).
    const float water = r->water;
    const bool all_may_draw =
        refl ? DepthRangeMayDraw(z_max, z_max, water) : DepthRangeMayDraw(z_min, z_min, water);
    const bool none_may_draw =
        refl ? !DepthRangeMayDraw(z_min, z_max, water) : !DepthRangeMayDraw(z_max, z_max, water);

    // Every triangle of a patch inside a small box needs no coordinate-limit
    // checks and fits the 32-bit fill; its doubled area is at most twice the
    // box's.
    const bool small = w >= 4 && w % 2 == 0 && x_min >= -RASTER_COORD_LIMIT && x_max <= RASTER_COORD_LIMIT &&
                       y_min >= -RASTER_COORD_LIMIT && y_max <= RASTER_COORD_LIMIT &&
                       (int64_t)(x_max - x_min) * (y_max - y_min) < 0x8000;

    PatchShader shader;
    shader.visual = visual;
    shader.water = water;
    for (int k = 0; k < 4; k++)
        shader.light[k] = r->light[k];
    shader.parity = (uint8_t)(1 + (((x ^ y) / 8) & 1));

    const int32_t* uvt = r->uv_table;
    for (int qy = 0; qy < 4 && !none_may_draw; qy++)
        for (int qx = 0; qx < 4; qx++)
        {
            const int z00 = height[5 * qy + qx], z10 = height[5 * qy + qx + 1];
            const int z01 = height[5 * qy + 5 + qx], z11 = height[5 * qy + 5 + qx + 1];
            const int* K[4] = {vert[qy][qx], vert[qy][qx + 1], vert[qy + 1][qx], vert[qy + 1][qx + 1]};
            const int32_t U[4][2] = {{uvt[2 * qx], uvt[2 * qy]},
                                     {uvt[2 * qx + 1], uvt[2 * qy]},
                                     {uvt[2 * qx], uvt[2 * qy + 1]},
                                     {uvt[2 * qx + 1], uvt[2 * qy + 1]}};
            const bool cut = diag & (1 << (qx + 4 * qy));
            // Height differences along each triangle's x and y edges.
            const int n[2][2] = {{z00 - z10, cut ? z00 - z01 : z10 - z11}, {z01 - z11, cut ? z10 - z11 : z00 - z01}};
            for (int t = 0; t < 2; t++)
            {
                const int* tri = kCellTriangles[cut][t];
                // Mirrored: reverse the winding, and light the image as a
                // surface of its own.
                const int order[3] = {tri[refl ? 2 : 0], tri[1], tri[refl ? 0 : 2]};
                const int* v[3] = {K[order[0]], K[order[1]], K[order[2]]};
                if (v[0][3] & v[1][3] & v[2][3])
                    continue;
                PatchTriangle pt{};
                RasterTriangle tri_box{};
                if (small)
                {
                    const int ax0 = v[0][0], ay0 = v[0][1];
                    const int area = 2 * ((v[1][0] - ax0) * (v[2][1] - ay0) - (v[1][1] - ay0) * (v[2][0] - ax0));
                    if (area <= 0)
                        continue;
                    int lo_x = v[0][0] < v[1][0] ? v[0][0] : v[1][0], hi_x = v[0][0] ^ v[1][0] ^ lo_x;
                    int lo_y = v[0][1] < v[1][1] ? v[0][1] : v[1][1], hi_y = v[0][1] ^ v[1][1] ^ lo_y;
                    lo_x = v[2][0] < lo_x ? v[2][0] : lo_x;
                    hi_x = v[2][0] > hi_x ? v[2][0] : hi_x;
                    lo_y = v[2][1] < lo_y ? v[2][1] : lo_y;
                    hi_y = v[2][1] > hi_y ? v[2][1] : hi_y;
                    pt.x_lo = lo_x > 0 ? lo_x : 0;
                    pt.x_hi = hi_x < w ? hi_x : w;
                    pt.y_lo = lo_y > 0 ? lo_y : 0;
                    pt.y_hi = hi_y < h ? hi_y : h;
                    if (pt.x_lo >= pt.x_hi || pt.y_lo >= pt.y_hi)
                        continue;
                    pt.area = area;
                    for (int k = 0; k < 3; k++)
                        pt.v[k] = v[k];
                }
                else
                {
                    if (!SetupTriangle(w, h, v, &tri_box))
                        continue;
                    pt.x_lo = tri_box.x_lo, pt.x_hi = tri_box.x_hi;
                    pt.y_lo = tri_box.y_lo, pt.y_hi = tri_box.y_hi;
                }
                if (!all_may_draw && !MayDraw(v, water))
                    continue;
                if (refl && !AnyOpenTile(r->open_tiles, pt.x_lo, pt.x_hi, pt.y_lo, pt.y_hi))
                    continue;
                // Converted once per triangle; small integers are exact as floats.
                for (int k = 0; k < 3; k++)
                {
                    shader.uv[2 * k] = (float)U[order[k]][0];
                    shader.uv[2 * k + 1] = (float)U[order[k]][1];
                }
                const int nx = refl ? -n[t][0] : n[t][0], ny = refl ? -n[t][1] : n[t][1];
                shader.shade = CachedTriangleShade(*r, nx, ny);
                if (!small)
                    FillTriangle(buf.sample_buffer, w, tri_box, &shader);
                else if (refl)
                    FillPatchTriangle<true>(buf.sample_buffer, w, pt, shader);
                else
                    FillPatchTriangle<false>(buf.sample_buffer, w, pt, shader);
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
