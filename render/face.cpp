// Drawing the faces of meshes: culling, projection, shading and
// rasterization into the sample buffer.
#include <cmath>
#include <vector>

#include "core/matrix.h"
#include "render/dispatch.h"
#include "render/pipeline.h"
#include "world/mesh.h"
#if defined(VORNIC_SSE41)
#include <smmintrin.h>

#include "render/face_fill.h"
#endif

namespace {
struct FaceShader
{
    float rgb[3][3];  // colours of face vertices 0, 1, 2
    bool reversed;    // the reflection pass: rasterized in the order 2, 1, 0
    uint8_t shade;
    float water;

    void Blend(Sample& s, float z, float b0, float b1, float b2)
    {
        float depth;
        if (!WaterDepth(reversed, z, water, &depth))
            return;
        const float w0 = reversed ? b2 : b0;
        const float w2 = reversed ? b0 : b2;
        int c[3];
        for (int ch = 0; ch < 3; ch++)
            c[ch] = (int)std::floor(rgb[0][ch] * w0 + rgb[1][ch] * b1 + rgb[2][ch] * w2);
        s.depth = depth;
        s.visual = (uint16_t)(C5(c[0]) | C5(c[1]) << 5 | C5(c[2]) << 10);
        s.shade = shade;
        s.flags = (uint8_t)((s.flags & SAMPLE_KEPT) | FaceFlags(reversed));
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
    if (!DepthRangeMayDraw(r.refl, lo[2] - 2, hi[2] + 2, r.water))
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
    return !r.refl || AnyOpenTile(r.open_tiles, x_lo, x_hi, y_lo, y_hi);
}

#if defined(VORNIC_SSE41)
// Projects the vertices with mesh_tm as Product would (the same double
// operations in the same order, the constant w = 1 contributing the
// translation exactly), rounds each coordinate to the grid in single
// precision and saturates it as SaturateToInt does; clip bits 0.
void ProjectVerts(const double* m, const Vert* in, size_t n, ProjectedVert* out)
{
    // Rows 0 and 1, and rows 2 and 3, of each column.
    const __m128d x01 = _mm_loadu_pd(m), y01 = _mm_loadu_pd(m + 4), z01 = _mm_loadu_pd(m + 8);
    const __m128d t01 = _mm_loadu_pd(m + 12);
    const __m128d x23 = _mm_loadu_pd(m + 2), y23 = _mm_loadu_pd(m + 6), z23 = _mm_loadu_pd(m + 10);
    const __m128d t23 = _mm_loadu_pd(m + 14);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 lo = _mm_set1_ps(-1073741824.0f), hi = _mm_set1_ps(1073741824.0f);
    for (size_t i = 0; i < n; i++)
    {
        const __m128 p = _mm_loadu_ps(in[i].xyzw);
        const __m128d pxy = _mm_cvtps_pd(p);
        const __m128d pz = _mm_cvtps_pd(_mm_movehl_ps(p, p));
        const __m128d px = _mm_unpacklo_pd(pxy, pxy), py = _mm_unpackhi_pd(pxy, pxy), pzz = _mm_unpacklo_pd(pz, pz);
        const __m128d q01 =
            _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(px, x01), _mm_mul_pd(py, y01)), _mm_mul_pd(pzz, z01)), t01);
        const __m128d q23 =
            _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(px, x23), _mm_mul_pd(py, y23)), _mm_mul_pd(pzz, z23)), t23);
        __m128 q = _mm_movelh_ps(_mm_cvtpd_ps(q01), _mm_cvtpd_ps(q23));
        q = _mm_floor_ps(_mm_add_ps(q, half));
        q = _mm_min_ps(_mm_max_ps(q, lo), hi);  // NaN goes low
        const __m128i v = _mm_blend_epi16(_mm_cvttps_epi32(q), _mm_setzero_si128(), 0xC0);
        _mm_storeu_si128((__m128i*)out[i].v, v);
    }
}

// The shades of four faces (p: corner, axis, each face's coordinate in
// its lane, in mesh coordinates), computed side by side in vector lanes.
void FaceShades4(const __m128 p[3][3], const double* tm, const float* light, uint8_t* out)
{
    __m128 e1[3], e2[3];
    for (int a = 0; a < 3; a++)
    {
        e1[a] = _mm_sub_ps(p[1][a], p[0][a]);
        e2[a] = _mm_sub_ps(p[2][a], p[0][a]);
    }
    const __m128 n[3] = {_mm_sub_ps(_mm_mul_ps(e1[1], e2[2]), _mm_mul_ps(e1[2], e2[1])),
                         _mm_sub_ps(_mm_mul_ps(e1[2], e2[0]), _mm_mul_ps(e1[0], e2[2])),
                         _mm_sub_ps(_mm_mul_ps(e1[0], e2[1]), _mm_mul_ps(e1[1], e2[0]))};
    // Product(tm, (n, 0)): per row, in double, summed in the column order,
    // the fourth column times zero included.
    __m128 nt[3];
    const __m128d zero = _mm_setzero_pd();
    for (int i = 0; i < 3; i++)
    {
        __m128d half[2];
        for (int j = 0; j < 2; j++)
        {
            const __m128d n0 = _mm_cvtps_pd(j ? _mm_movehl_ps(n[0], n[0]) : n[0]);
            const __m128d n1 = _mm_cvtps_pd(j ? _mm_movehl_ps(n[1], n[1]) : n[1]);
            const __m128d n2 = _mm_cvtps_pd(j ? _mm_movehl_ps(n[2], n[2]) : n[2]);
            __m128d sum = _mm_add_pd(_mm_mul_pd(n0, _mm_set1_pd(tm[i])), _mm_mul_pd(n1, _mm_set1_pd(tm[4 + i])));
            sum = _mm_add_pd(sum, _mm_mul_pd(n2, _mm_set1_pd(tm[8 + i])));
            half[j] = _mm_add_pd(sum, _mm_mul_pd(zero, _mm_set1_pd(tm[12 + i])));
        }
        nt[i] = _mm_movelh_ps(_mm_cvtpd_ps(half[0]), _mm_cvtpd_ps(half[1]));
    }
    const __m128 len = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(nt[0], nt[0]), _mm_mul_ps(nt[1], nt[1])), _mm_mul_ps(nt[2], nt[2])));
    const __m128 dot01 = _mm_add_ps(_mm_mul_ps(nt[1], _mm_set1_ps(light[1])), _mm_mul_ps(nt[0], _mm_set1_ps(light[0])));
    const __m128 dot = _mm_add_ps(dot01, _mm_mul_ps(nt[2], _mm_set1_ps(light[2])));
    const float half_ambient = light[3] / 2;
    const __m128 value =
        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(dot, _mm_div_ps(_mm_set1_ps(1), len)), _mm_set1_ps(1 - half_ambient)),
                   _mm_set1_ps(half_ambient));
    const __m128 bright = _mm_add_ps(_mm_set1_ps(0.5f), value);
    // 255 above 1, 0 unless at least 0 (NaN too), else trunc(bright * 255).
    __m128i shade = _mm_cvttps_epi32(_mm_mul_ps(bright, _mm_set1_ps(255)));
    shade = _mm_and_si128(shade, _mm_castps_si128(_mm_cmpge_ps(bright, _mm_setzero_ps())));
    const __m128 above = _mm_cmpgt_ps(bright, _mm_set1_ps(1));
    shade = _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(shade), _mm_castsi128_ps(_mm_set1_epi32(255)), above));
    alignas(16) int32_t lanes[4];
    _mm_store_si128((__m128i*)lanes, shade);
    for (int i = 0; i < 4; i++)
        out[i] = (uint8_t)lanes[i];
}

#else
// Projects the vertices with mesh_tm as Product would (the constant w = 1
// contributing the translation exactly), rounds each coordinate to the grid
// in single precision and saturates it as SaturateToInt does; clip bits 0.
void ProjectVerts(const double* m, const Vert* in, size_t n, ProjectedVert* out)
{
    for (size_t i = 0; i < n; i++)
    {
        const double px = in[i].xyzw[0], py = in[i].xyzw[1], pz = in[i].xyzw[2];
        for (int r = 0; r < 3; r++)
        {
            const double q = ((px * m[r] + py * m[4 + r]) + pz * m[8 + r]) + m[12 + r];
            float f = std::floor((float)q + 0.5f);
            f = f > -1073741824.0f ? f : -1073741824.0f;  // NaN goes low
            f = f < 1073741824.0f ? f : 1073741824.0f;
            out[i].v[r] = (int)f;
        }
        out[i].v[3] = 0;
    }
}

// The shade of the face with corners p0, p1, p2 (mesh coordinates): the
// normal through tm (in double, summed in the column order, the fourth
// column times zero included), its length and its light in single
// precision.
uint8_t FaceShadeOf(const float* p0, const float* p1, const float* p2, const double* tm, const float* light)
{
    float e1[3], e2[3];
    for (int a = 0; a < 3; a++)
    {
        e1[a] = p1[a] - p0[a];
        e2[a] = p2[a] - p0[a];
    }
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float nt[3];
    for (int i = 0; i < 3; i++)
        nt[i] =
            (float)((((double)n[0] * tm[i] + (double)n[1] * tm[4 + i]) + (double)n[2] * tm[8 + i]) + 0.0 * tm[12 + i]);
    const float len = std::sqrt((nt[0] * nt[0] + nt[1] * nt[1]) + nt[2] * nt[2]);
    const float dot = (nt[1] * light[1] + nt[0] * light[0]) + nt[2] * light[2];
    const float half_ambient = light[3] / 2;
    const float value = (dot * (1.0f / len)) * (1 - half_ambient) + half_ambient;
    const float bright = 0.5f + value;
    if (bright > 1)
        return 255;
    if (!(bright >= 0))
        return 0;
    return (uint8_t)(int)(bright * 255);
}
#endif

// Draws one face. With SSE4.1 faces small enough for 32-bit edge functions
// (nearly all) take FillSmallFace, which draws the same samples; the others
// the rasterizer with the face shader.
template <bool kRefl>
void DrawFace(const Renderer& r, const FaceToDraw& d)
{
#if defined(VORNIC_SSE41)
    if (d.t.small)
    {
        FillSmallFace<kRefl>(r.buf.sample_buffer, r.buf.sample_w, d.t, d.corner, r.water, d.shade);
        return;
    }
#endif
    FaceShader shader;
    for (int k = 0; k < 3; k++)
        for (int ch = 0; ch < 3; ch++)
            shader.rgb[k][ch] = d.corner[k]->rgba[ch];
    shader.reversed = kRefl;
    shader.shade = d.shade;
    shader.water = r.water;
    FillTriangle(r.buf.sample_buffer, r.buf.sample_w, d.t, &shader);
}

// Draws the faces of the projected mesh that pass SetupTriangle, MayDraw
// and, in the reflection pass, the open tiles: first they are listed, then
// shaded (four at a time with SSE4.1), then filled in their order.
template <bool kRefl>
void DrawFaces(Renderer& r, const Mesh& mesh)
{
    const ProjectedVert* proj = r.mesh_verts.data();
    const Vert* verts = mesh.vert_list.data();
    const Face* faces = mesh.face_list.data();
    const size_t face_count = mesh.face_list.size();
    if (r.faces_to_draw.size() < face_count + 3)
    {
        r.faces_to_draw.resize(face_count + 3);
        r.front_faces.resize(face_count);
    }
    // Rasterized in the order 0, 1, 2, or mirrored in the order 2, 1, 0
    // so that what faces away from the mirrored camera is culled.
    constexpr int first = kRefl ? 2 : 0, last = 2 - first;
    // About half the faces face away, in no order a branch could foresee:
    // they are sorted out first without one, by the sign of SetupTriangle's
    // area. Corners beyond its coordinate limit, which it refuses anyway,
    // may wrap the product here.
    uint32_t* front = r.front_faces.data();
    size_t front_count = 0;
    for (size_t i = 0; i < face_count; i++)
    {
        const int* a = proj[(size_t)faces[i].vert[first]].v;
        const int* b = proj[(size_t)faces[i].vert[1]].v;
        const int* c = proj[(size_t)faces[i].vert[last]].v;
        const uint64_t ax = (uint64_t)(int64_t)a[0], ay = (uint64_t)(int64_t)a[1];
        const uint64_t cross = ((uint64_t)(int64_t)b[0] - ax) * ((uint64_t)(int64_t)c[1] - ay) -
                               ((uint64_t)(int64_t)b[1] - ay) * ((uint64_t)(int64_t)c[0] - ax);
        front[front_count] = (uint32_t)i;
        front_count += (int64_t)cross > 0;
    }
    FaceToDraw* list = r.faces_to_draw.data();
    size_t n = 0;
    for (size_t i = 0; i < front_count; i++)
    {
        const Face& f = faces[front[i]];
        const int* v[3] = {proj[(size_t)f.vert[first]].v, proj[(size_t)f.vert[1]].v, proj[(size_t)f.vert[last]].v};
        FaceToDraw& d = list[n];
        if (!SetupTriangle(r.buf.sample_w, r.buf.sample_h, v, &d.t) || !MayDraw(kRefl, v, r.water))
            continue;
        if (kRefl && !AnyOpenTile(r.open_tiles, d.t.x_lo, d.t.x_hi, d.t.y_lo, d.t.y_hi))
            continue;
        for (int k = 0; k < 3; k++)
            d.corner[k] = &verts[(size_t)f.vert[k]];
        n++;
    }
#if defined(VORNIC_SSE41)
    // Up to three copies of the last face fill the final group of four.
    for (size_t i = n; i % 4 != 0; i++)
        list[i] = list[n - 1];
    for (size_t i = 0; i < n; i += 4)
    {
        __m128 p[3][3];
        for (int k = 0; k < 3; k++)
        {
            __m128 c0 = _mm_loadu_ps(list[i].corner[k]->xyzw), c1 = _mm_loadu_ps(list[i + 1].corner[k]->xyzw);
            __m128 c2 = _mm_loadu_ps(list[i + 2].corner[k]->xyzw), c3 = _mm_loadu_ps(list[i + 3].corner[k]->xyzw);
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            p[k][0] = c0;
            p[k][1] = c1;
            p[k][2] = c2;
        }
        uint8_t shades[4];
        FaceShades4(p, r.inst_tm, r.light, shades);
        for (int k = 0; k < 4; k++)
            list[i + k].shade = shades[k];
    }
#else
    for (size_t i = 0; i < n; i++)
        list[i].shade =
            FaceShadeOf(list[i].corner[0]->xyzw, list[i].corner[1]->xyzw, list[i].corner[2]->xyzw, r.inst_tm, r.light);
#endif
    for (size_t i = 0; i < n; i++)
        DrawFace<kRefl>(r, list[i]);
}
}  // namespace

uint8_t FaceShade(const float* tri, const double* tm, const float* light)
{
#if defined(VORNIC_SSE41)
    __m128 p[3][3];
    for (int k = 0; k < 3; k++)
        for (int a = 0; a < 3; a++)
            p[k][a] = _mm_set1_ps(tri[3 * k + a]);
    uint8_t shades[4];
    FaceShades4(p, tm, light, shades);
    return shades[0];
#else
    return FaceShadeOf(tri, tri + 3, tri + 6, tm, light);
#endif
}

void Renderer::RenderMesh(Mesh* mesh, double* tm, void* renderer)
{
    Renderer* r = (Renderer*)renderer;
    const double* v = r->view;
    const double g = r->refl ? -1.0 : 1.0;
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
    ProjectVerts(r->mesh_tm, verts.data(), verts.size(), proj.data());
    if (r->refl)
        DrawFaces<true>(*r, *mesh);
    else
        DrawFaces<false>(*r, *mesh);
}
