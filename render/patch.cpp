// Drawing terrain patches: their triangles, grid lines and reflections, and
// the checks that skip patches nothing of which shows.
#include <climits>
#include <cmath>

#include "render/dispatch.h"
#include "render/pipeline.h"
#include "terrain/terrain.h"
#if defined(VORNIC_SSE41)
#include <smmintrin.h>

#include "render/patch_fill.h"
#endif

namespace {
struct PatchShader
{
    float uv[6];             // (u, v) of the three vertices in vertex order
    const uint16_t* visual;  // the patch's 8x8 visual map
    float water;
    uint8_t shade;
    uint8_t parity;
    bool refl;  // the reflection pass

    void Blend(Sample& s, float z, float b0, float b1, float b2)
    {
        int u = (int)std::floor(uv[0] * b0 + uv[2] * b1 + uv[4] * b2);
        int v = (int)std::floor(uv[1] * b0 + uv[3] * b1 + uv[5] * b2);
        u = u < 0 ? 0 : u > 7 ? 7 : u;
        v = v < 0 ? 0 : v > 7 ? 7 : v;
        const uint16_t value = visual[u + 8 * v];
        float depth;
        if (!WaterDepth(refl, z, water, &depth))
            return;
        s.visual = value;
        s.shade = shade;
        if (!refl)
        {
            s.flags = (uint8_t)((s.flags & SAMPLE_KEPT) | parity);
            s.depth = (value & VISUAL_RAISED) ? depth + 8 : depth;
        }
        else
        {
            // Mirrored ground is never raised and never carries a line mark.
            s.flags = (uint8_t)((s.flags & SAMPLE_KEPT) | KIND_REFLECTED);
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
// Corners of a height cell's two triangles in first-pass order, by its
// diagonal bit: K00 = 0, K10 = 1, K01 = 2, K11 = 3.
constexpr int kCellTriangles[2][2][3] = {{{1, 3, 0}, {2, 0, 3}}, {{0, 1, 2}, {3, 2, 1}}};

// One of the two triangles of a height cell, in drawing order.
struct CellTriangle
{
    int corner[3];  // K00 = 0, K10 = 1, K01 = 2, K11 = 3
    int nx, ny;     // the shade vector's height differences
};

// The corners whose height differences make each triangle's shade vector, by
// the diagonal bit: n = (z[a] - z[b], z[c] - z[d]).
constexpr int kCellShadeCorners[2][2][4] = {{{0, 1, 1, 3}, {2, 3, 0, 2}}, {{0, 1, 0, 2}, {2, 3, 1, 3}}};

// The triangles of height cell (qx, qy), T1 then T2; looked up by the
// diagonal bit rather than branched on it.
void GetCellTriangles(const uint16_t* height, uint16_t diag, int qx, int qy, bool refl, CellTriangle (&out)[2])
{
    const int z[4] = {height[5 * qy + qx], height[5 * qy + qx + 1], height[5 * qy + 5 + qx],
                      height[5 * qy + 5 + qx + 1]};
    const int cut = (diag >> (qx + 4 * qy)) & 1;
    for (int t = 0; t < 2; t++)
    {
        const int* tri = kCellTriangles[cut][t];
        const int* n = kCellShadeCorners[cut][t];
        // Mirrored: reverse the winding, and light the image as a surface of
        // its own.
        out[t].corner[0] = tri[refl ? 2 : 0];
        out[t].corner[1] = tri[1];
        out[t].corner[2] = tri[refl ? 0 : 2];
        out[t].nx = refl ? z[n[1]] - z[n[0]] : z[n[0]] - z[n[1]];
        out[t].ny = refl ? z[n[3]] - z[n[2]] : z[n[2]] - z[n[3]];
    }
}

#if defined(VORNIC_SSE41)
// The 32 triangles of a patch whose vertices lie within a small box.
template <bool kRefl>
void DrawSmallPatch(Renderer& r, const int (&vert)[5][5][4], const uint16_t* height, uint16_t diag, PatchTriangles& ts,
                    bool all_may_draw)
{
    const SampleBuffer& buf = r.buf;
    const int w = buf.sample_w, h = buf.sample_h;
    float uv[8];  // small integers, exact as floats
    for (int k = 0; k < 8; k++)
        uv[k] = (float)r.uv_table[k];
    const __m128i wh = _mm_setr_epi32(w, h, 0, 0);
    // The loops over a row's cells and a cell's triangles unrolled: their
    // exits would be branches the predictor misses.
    for (int qy = 0; qy < 4; qy++)
#pragma GCC unroll 4
        for (int qx = 0; qx < 4; qx++)
        {
            const int* K[4] = {vert[qy][qx], vert[qy][qx + 1], vert[qy + 1][qx], vert[qy + 1][qx + 1]};
            // (u, v) of the corners K00, K10, K01, K11.
            const float corner_uv[4][2] = {{uv[2 * qx], uv[2 * qy]},
                                           {uv[2 * qx + 1], uv[2 * qy]},
                                           {uv[2 * qx], uv[2 * qy + 1]},
                                           {uv[2 * qx + 1], uv[2 * qy + 1]}};
            CellTriangle cell[2];
            GetCellTriangles(height, diag, qx, qy, kRefl, cell);
#pragma GCC unroll 2
            for (const CellTriangle& c : cell)
            {
                const int* order = c.corner;
                const int* const v[3] = {K[order[0]], K[order[1]], K[order[2]]};
                // Lanes: sample x, sample y, depth value, clip bits.
                const __m128i p0 = _mm_loadu_si128((const __m128i*)v[0]);
                const __m128i p1 = _mm_loadu_si128((const __m128i*)v[1]);
                const __m128i p2 = _mm_loadu_si128((const __m128i*)v[2]);
                if (_mm_extract_epi32(_mm_and_si128(p0, _mm_and_si128(p1, p2)), 3))
                    continue;
                PatchTriangle& pt = ts.t[ts.count];
                // (x1 - x0) (y2 - y0) - (y1 - y0) (x2 - x0) in lane 0 minus lane 1.
                const __m128i cross = _mm_mullo_epi32(
                    _mm_sub_epi32(p1, p0), _mm_shuffle_epi32(_mm_sub_epi32(p2, p0), _MM_SHUFFLE(3, 2, 0, 1)));
                pt.area = 2 * (_mm_cvtsi128_si32(cross) - _mm_extract_epi32(cross, 1));
                if (pt.area <= 0)
                    continue;
                // The box within the grid: x_lo, x_hi, y_lo, y_hi.
                const __m128i lo = _mm_max_epi32(_mm_min_epi32(p0, _mm_min_epi32(p1, p2)), _mm_setzero_si128());
                const __m128i hi = _mm_min_epi32(_mm_max_epi32(p0, _mm_max_epi32(p1, p2)), wh);
                _mm_storeu_si128((__m128i*)&pt.x_lo, _mm_unpacklo_epi32(lo, hi));
                if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(hi, lo))) & 3) != 3)
                    continue;
                if (!all_may_draw && !MayDraw(kRefl, v, ts.water))
                    continue;
                if (kRefl && !AnyOpenTile(r.open_tiles, pt.x_lo, pt.x_hi, pt.y_lo, pt.y_hi))
                    continue;
                for (int k = 0; k < 3; k++)
                {
                    pt.v[k] = v[k];
                    pt.uv[2 * k] = corner_uv[order[k]][0];
                    pt.uv[2 * k + 1] = corner_uv[order[k]][1];
                }
                pt.shade = CachedTriangleShade(r, c.nx, c.ny);
                ts.count++;
            }
        }
    ChoosePatchFill(kRefl)(buf.sample_buffer, w, ts);
}
#endif

// The 32 triangles of any patch, through the general rasterizer.
void DrawPatch(Renderer& r, const int (&vert)[5][5][4], const uint16_t* height, uint16_t diag, PatchShader& shader,
               bool all_may_draw)
{
    const SampleBuffer& buf = r.buf;
    const bool refl = r.refl;
    const int32_t* uvt = r.uv_table;
    for (int qy = 0; qy < 4; qy++)
        for (int qx = 0; qx < 4; qx++)
        {
            const int* K[4] = {vert[qy][qx], vert[qy][qx + 1], vert[qy + 1][qx], vert[qy + 1][qx + 1]};
            CellTriangle cell[2];
            GetCellTriangles(height, diag, qx, qy, refl, cell);
            for (const CellTriangle& c : cell)
            {
                const int* order = c.corner;
                const int* v[3] = {K[order[0]], K[order[1]], K[order[2]]};
                RasterTriangle tri_box;
                if (!SetupTriangle(buf.sample_w, buf.sample_h, v, &tri_box) ||
                    (!all_may_draw && !MayDraw(refl, v, shader.water)))
                    continue;
                if (refl && !AnyOpenTile(r.open_tiles, tri_box.x_lo, tri_box.x_hi, tri_box.y_lo, tri_box.y_hi))
                    continue;
                for (int k = 0; k < 3; k++)
                {
                    shader.uv[2 * k] = (float)uvt[2 * qx + (order[k] & 1)];
                    shader.uv[2 * k + 1] = (float)uvt[2 * qy + (order[k] >> 1)];
                }
                shader.shade = CachedTriangleShade(r, c.nx, c.ny);
                FillTriangle(buf.sample_buffer, buf.sample_w, tri_box, &shader);
            }
        }
}
// Whether a box, clipped to the grid, meets a tile the reflection can still
// write.
bool AnyOpenInGrid(const Renderer& r, int x_lo, int x_hi, int y_lo, int y_hi)
{
    const int w = r.buf.sample_w, h = r.buf.sample_h;
    return AnyOpenTile(r.open_tiles, x_lo > 0 ? x_lo : 0, x_hi < w ? x_hi : w, y_lo > 0 ? y_lo : 0,
                       y_hi < h ? y_hi : h);
}

// The sample box the projected vertices span.
struct VertexBox
{
    int x_min, x_max, y_min, y_max;
};

// The products of the columns' X and the rows' Y of the patch at (x, y),
// each rounded as in view[0] * X + view[2] * Y + 0.5 and view[1] * X +
// view[3] * Y + ...; the fifth column twice for the pairs of the vector path.
struct PatchTerms
{
    alignas(16) double ax[6], bx[6];
    double ay[5], by[5];
    bool snap;
    double tx, ty, v5;

    PatchTerms(const double* view, bool snap_, int x, int y) : snap(snap_)
    {
        for (int k = 0; k < 5; k++)
        {
            const double X = 4.0 * ((double)x + 2 * k);
            const double Y = 4.0 * ((double)y + 2 * k);
            ax[k] = view[0] * X;
            bx[k] = view[1] * X;
            ay[k] = view[2] * Y;
            by[k] = view[3] * Y;
        }
        ax[5] = ax[4], bx[5] = bx[4];
        tx = snap ? view[6] : std::trunc(view[6]);
        ty = snap ? view[7] : std::trunc(view[7]);
        v5 = view[5];
    }
};

#if defined(VORNIC_SSE41)
// The lowest and highest of a patch's 25 heights (horizontal minima of
// 16-bit lanes; the maximum as the minimum of the complements).
void GetHeightRange(const uint16_t* height, int* lo, int* hi)
{
    const __m128i h0 = _mm_loadu_si128((const __m128i*)height), h1 = _mm_loadu_si128((const __m128i*)(height + 8));
    const __m128i h2 = _mm_loadu_si128((const __m128i*)(height + 16));
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i h_lo = _mm_min_epu16(_mm_min_epu16(h0, h1), _mm_min_epu16(h2, _mm_set1_epi16((short)height[24])));
    const __m128i h_hi = _mm_max_epu16(_mm_max_epu16(h0, h1), _mm_max_epu16(h2, _mm_set1_epi16((short)height[24])));
    *lo = _mm_cvtsi128_si32(_mm_minpos_epu16(h_lo)) & 0xFFFF;
    *hi = 0xFFFF - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(h_hi, ones))) & 0xFFFF);
}

// How the vertices of a patch reach the grid, two at a time.
struct PatchProjection : PatchTerms
{
    __m128d tx2, ty2, v52;

    PatchProjection(const double* view, bool snap_, int x, int y)
        : PatchTerms(view, snap_, x, y), tx2(_mm_set1_pd(tx)), ty2(_mm_set1_pd(ty)), v52(_mm_set1_pd(v5))
    {
    }

    // SaturateToInt of integral values, two at a time (a NaN goes low).
    static __m128i Saturate(__m128d v)
    {
        const __m128d lo = _mm_set1_pd(-1073741824.0), hi = _mm_set1_pd(1073741824.0);
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, lo), hi));
    }

    // Sample x and y of two vertices from their sums a and b: x0, y0, x1, y1.
    __m128i SampleXY(__m128d a, __m128d b) const
    {
        const __m128i sx =
            snap ? Saturate(_mm_floor_pd(_mm_add_pd(a, tx2))) : Saturate(_mm_add_pd(_mm_floor_pd(a), tx2));
        const __m128i sy =
            snap ? Saturate(_mm_floor_pd(_mm_add_pd(b, ty2))) : Saturate(_mm_add_pd(_mm_floor_pd(b), ty2));
        return _mm_unpacklo_epi32(sx, sy);
    }
};

// Most patches of the reflection pass lie where nothing open is left.
// Every step from a vertex's terms (column, row, height) to its sample x
// and y is monotonic in each, so the outer columns and rows with the
// heights' extremes bound the projected patch's box: the patch can draw
// nothing if no open tile lies in the bound. (Only while the bound's sums
// and the translations are finite: no vertex can then meet inf - inf,
// whose NaN would break the order.)
bool ReflectionBoundIsClosed(const Renderer& r, const PatchProjection& pp, int height_min, int height_max)
{
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d a04 = _mm_set_pd(pp.ax[4], pp.ax[0]), b04 = _mm_set_pd(pp.bx[4], pp.bx[0]);
    const __m128d hz[2] = {_mm_mul_pd(pp.v52, _mm_set1_pd((double)height_min)),
                           _mm_mul_pd(pp.v52, _mm_set1_pd((double)height_max))};
    const __m128d inf = _mm_set1_pd(INFINITY), sign = _mm_set1_pd(-0.0);
    const auto finite = [&](__m128d v) { return _mm_cmplt_pd(_mm_andnot_pd(sign, v), inf); };
    __m128d all_finite = _mm_and_pd(finite(pp.tx2), finite(pp.ty2));
    __m128i lo_xy = _mm_set1_epi32(INT32_MAX), hi_xy = _mm_set1_epi32(INT32_MIN);
    for (int j = 0; j < 5; j += 4)
        for (const __m128d& hv : hz)
        {
            const __m128d a = _mm_add_pd(_mm_add_pd(a04, _mm_set1_pd(pp.ay[j])), half);
            const __m128d b = _mm_add_pd(_mm_add_pd(_mm_add_pd(b04, _mm_set1_pd(pp.by[j])), hv), half);
            all_finite = _mm_and_pd(all_finite, _mm_and_pd(finite(a), finite(b)));
            const __m128i xy = pp.SampleXY(a, b);
            lo_xy = _mm_min_epi32(lo_xy, xy);
            hi_xy = _mm_max_epi32(hi_xy, xy);
        }
    lo_xy = _mm_min_epi32(lo_xy, _mm_srli_si128(lo_xy, 8));
    hi_xy = _mm_max_epi32(hi_xy, _mm_srli_si128(hi_xy, 8));
    const int bx_lo = _mm_cvtsi128_si32(lo_xy), by_lo = _mm_extract_epi32(lo_xy, 1);
    const int bx_hi = _mm_cvtsi128_si32(hi_xy), by_hi = _mm_extract_epi32(hi_xy, 1);
    return _mm_movemask_pd(all_finite) == 3 && !AnyOpenInGrid(r, bx_lo, bx_hi, by_lo, by_hi);
}

// The 25 vertices on the grid (sample x, sample y, depth value, clip bits;
// mirrored depths from refl_base in the reflection pass) and their box.
VertexBox ProjectPatch(const PatchProjection& pp, const uint16_t* height, bool refl, int refl_base, int w, int h,
                       int (&vert)[5][5][4])
{
    const __m128d half = _mm_set1_pd(0.5);
    __m128i xy_min = _mm_set1_epi32(INT32_MAX), xy_max = _mm_set1_epi32(INT32_MIN);
    for (int j = 0; j < 5; j++)
    {
        const __m128d ayj = _mm_set1_pd(pp.ay[j]), byj = _mm_set1_pd(pp.by[j]);
        for (int i = 0; i < 6; i += 2)
        {
            const int h0 = height[5 * j + i], h1 = height[5 * j + (i < 4 ? i + 1 : i)];
            const __m128d hv = _mm_set_pd((double)h1, (double)h0);
            const __m128d a = _mm_add_pd(_mm_add_pd(_mm_load_pd(pp.ax + i), ayj), half);
            const __m128d b =
                _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_load_pd(pp.bx + i), byj), _mm_mul_pd(pp.v52, hv)), half);
            const __m128i xy = pp.SampleXY(a, b);
            xy_min = _mm_min_epi32(xy_min, xy);
            xy_max = _mm_max_epi32(xy_max, xy);
            const int hs[2] = {h0, h1};
            for (int k = 0; k < 2 && i + k < 5; k++)
            {
                int* v = vert[j][i + k];
                v[0] = _mm_cvtsi128_si32(k ? _mm_srli_si128(xy, 8) : xy);
                v[1] = _mm_cvtsi128_si32(k ? _mm_srli_si128(xy, 12) : _mm_srli_si128(xy, 4));
                v[2] = refl ? refl_base - hs[k] : hs[k];
                v[3] = 0;
            }
        }
    }
    xy_min = _mm_min_epi32(xy_min, _mm_srli_si128(xy_min, 8));
    xy_max = _mm_max_epi32(xy_max, _mm_srli_si128(xy_max, 8));
    const VertexBox box = {_mm_cvtsi128_si32(xy_min), _mm_cvtsi128_si32(xy_max), _mm_extract_epi32(xy_min, 1),
                           _mm_extract_epi32(xy_max, 1)};
    if (box.x_min < 0 || box.x_max > w || box.y_min < 0 || box.y_max > h)
        for (auto& row : vert)
            for (int* v : row)
                v[3] = ClipBits(v[0], v[1], w, h);
    return box;
}

#else
void GetHeightRange(const uint16_t* height, int* lo, int* hi)
{
    int l = height[0], h = height[0];
    for (int k = 1; k < 25; k++)
    {
        l = height[k] < l ? height[k] : l;
        h = height[k] > h ? height[k] : h;
    }
    *lo = l;
    *hi = h;
}

// How the vertices of a patch reach the grid, one at a time.
struct PatchProjection : PatchTerms
{
    using PatchTerms::PatchTerms;

    // SaturateToInt of an integral value (a NaN goes low).
    static int Saturate(double v)
    {
        v = v > -1073741824.0 ? v : -1073741824.0;
        return (int)(v < 1073741824.0 ? v : 1073741824.0);
    }

    // Sample x and y of a vertex from its sums a and b.
    void SampleXY(double a, double b, int* x, int* y) const
    {
        *x = snap ? Saturate(std::floor(a + tx)) : Saturate(std::floor(a) + tx);
        *y = snap ? Saturate(std::floor(b + ty)) : Saturate(std::floor(b) + ty);
    }
};

// The reflection's bound test of the vector path, a corner at a time.
bool ReflectionBoundIsClosed(const Renderer& r, const PatchProjection& pp, int height_min, int height_max)
{
    bool all_finite = std::isfinite(pp.tx) && std::isfinite(pp.ty);
    int x_lo = INT_MAX, x_hi = INT_MIN, y_lo = INT_MAX, y_hi = INT_MIN;
    for (int j = 0; j < 5; j += 4)
        for (int i = 0; i < 5; i += 4)
            for (const int hv : {height_min, height_max})
            {
                const double a = (pp.ax[i] + pp.ay[j]) + 0.5;
                const double b = ((pp.bx[i] + pp.by[j]) + pp.v5 * (double)hv) + 0.5;
                all_finite = all_finite && std::isfinite(a) && std::isfinite(b);
                int sx, sy;
                pp.SampleXY(a, b, &sx, &sy);
                x_lo = sx < x_lo ? sx : x_lo;
                x_hi = sx > x_hi ? sx : x_hi;
                y_lo = sy < y_lo ? sy : y_lo;
                y_hi = sy > y_hi ? sy : y_hi;
            }
    return all_finite && !AnyOpenInGrid(r, x_lo, x_hi, y_lo, y_hi);
}

VertexBox ProjectPatch(const PatchProjection& pp, const uint16_t* height, bool refl, int refl_base, int w, int h,
                       int (&vert)[5][5][4])
{
    VertexBox box = {INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
        {
            const int hv = height[5 * j + i];
            int* v = vert[j][i];
            pp.SampleXY((pp.ax[i] + pp.ay[j]) + 0.5, ((pp.bx[i] + pp.by[j]) + pp.v5 * (double)hv) + 0.5, &v[0], &v[1]);
            v[2] = refl ? refl_base - hv : hv;
            v[3] = 0;
            box.x_min = v[0] < box.x_min ? v[0] : box.x_min;
            box.x_max = v[0] > box.x_max ? v[0] : box.x_max;
            box.y_min = v[1] < box.y_min ? v[1] : box.y_min;
            box.y_max = v[1] > box.y_max ? v[1] : box.y_max;
        }
    if (box.x_min < 0 || box.x_max > w || box.y_min < 0 || box.y_max > h)
        for (auto& row : vert)
            for (int* v : row)
                v[3] = ClipBits(v[0], v[1], w, h);
    return box;
}
#endif

// The patch's 32 triangles: with SSE4.1 those of a patch inside a small box
// through the batched fill, which draws the same samples, the others through
// the general rasterizer.
void DrawPatchTriangles(Renderer& r, Patch* patch, int x, int y, const int (&vert)[5][5][4], const VertexBox& box,
                        bool all_may_draw)
{
    const int w = r.buf.sample_w;
    const uint16_t* height = GetTerrainHeightMap(patch);
    const uint16_t* visual = GetTerrainVisualMap(patch);
    const uint16_t diag = GetTerrainDiag(patch);
    const uint8_t parity = (uint8_t)(1 + (((x ^ y) / 8) & 1));
    // Every triangle of a patch inside a small box needs no coordinate-limit
    // checks and fits the 32-bit fill: its doubled area is at most twice the
    // box's.
#if defined(VORNIC_SSE41)
    const bool small = w >= 8 && box.x_min >= -RASTER_COORD_LIMIT && box.x_max <= RASTER_COORD_LIMIT &&
                       box.y_min >= -RASTER_COORD_LIMIT && box.y_max <= RASTER_COORD_LIMIT &&
                       (int64_t)(box.x_max - box.x_min) * (box.y_max - box.y_min) < 0x8000;
    if (small)
    {
        // The visual map widened for the fill's look-ups.
        alignas(32) int32_t visual32[64];
        for (int k = 0; k < 64; k++)
            visual32[k] = visual[k];
        PatchTriangles ts;
        ts.visual = visual32;
        ts.water = r.water;
        ts.parity = parity;
        ts.count = 0;
        if (r.refl)
            DrawSmallPatch<true>(r, vert, height, diag, ts, all_may_draw);
        else
            DrawSmallPatch<false>(r, vert, height, diag, ts, all_may_draw);
    }
    else
#else
    (void)w, (void)box;
#endif
    {
        PatchShader shader;
        shader.visual = visual;
        shader.water = r.water;
        shader.parity = parity;
        shader.refl = r.refl;
        DrawPatch(r, vert, height, diag, shader, all_may_draw);
    }
}

// The first pass marks the grid lines through the patch's middle column and
// row, 8 height units up.
void MarkGridLines(const SampleBuffer& buf, int (&vert)[5][5][4])
{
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
}  // namespace

void Renderer::RenderPatch(Patch* patch, int x, int y, int /*edges*/, void* renderer)
{
    Renderer* r = (Renderer*)renderer;
    const int w = r->buf.sample_w, h = r->buf.sample_h;
    const uint16_t* height = GetTerrainHeightMap(patch);
    const bool refl = r->refl;
    const int refl_base = refl ? SaturateToInt(std::trunc(r->water + r->water)) : 0;

    int height_min, height_max;
    GetHeightRange(height, &height_min, &height_max);
    const int z_min = refl ? refl_base - height_max : height_min;
    const int z_max = refl ? refl_base - height_min : height_max;

    // Whether the water tests pass for some sample of every triangle, of
    // none, or must be asked triangle by triangle (MayDraw is monotonic in
    // the depth range, and every triangle's range lies within the patch's).
    const float water = r->water;
    const bool all_may_draw =
        refl ? DepthRangeMayDraw(refl, z_max, z_max, water) : DepthRangeMayDraw(refl, z_min, z_min, water);
    const bool none_may_draw =
        refl ? !DepthRangeMayDraw(refl, z_min, z_max, water) : !DepthRangeMayDraw(refl, z_max, z_max, water);
    // The reflection pass draws nothing else, so it needs no projection then.
    if (refl && none_may_draw)
        return;

    const PatchProjection pp(r->view, r->snap, x, y);
    if (refl && ReflectionBoundIsClosed(*r, pp, height_min, height_max))
        return;
    int vert[5][5][4];
    const VertexBox box = ProjectPatch(pp, height, refl, refl_base, w, h, vert);
    // Every triangle's box lies inside the patch's: none can reach a tile
    // the reflection can still write if the patch's box does not.
    if (refl && !AnyOpenInGrid(*r, box.x_min, box.x_max, box.y_min, box.y_max))
        return;
    if (!none_may_draw)
        DrawPatchTriangles(*r, patch, x, y, vert, box, all_may_draw);
    if (!refl)
        MarkGridLines(r->buf, vert);
}
