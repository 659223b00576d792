#pragma once
// Mesh faces small enough for 32-bit edge functions, drawn four samples of a
// row at a time. Each lane does the very operations the scalar rasterizer
// and the face shader do for its sample (same integers, same float
// operations in the same order), so the samples come out bit for bit the
// same; only the stepping and the selection of samples are done in bulk.
#include <smmintrin.h>

#include <cstdint>

#include "render/pipeline.h"
#include "world/mesh.h"

namespace face_detail {
// c5 of floor((c[0] * wa + c[1] * b1) + c[2] * wb) in every lane, as a
// float. The channel value v is a whole number 0..255 (the weights are not
// negative and sum to less than 1), so (v * 249 + 1014) >> 11 comes out
// exactly in single precision: every step is exact, 2^-11 a power of two.
inline __m128 C5x4(const __m128* c, __m128 wa, __m128 b1, __m128 wb)
{
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], wa), _mm_mul_ps(c[1], b1)), _mm_mul_ps(c[2], wb));
    const __m128 v = _mm_floor_ps(sum);
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(249)), _mm_set1_ps(1014));
    return _mm_floor_ps(_mm_mul_ps(scaled, _mm_set1_ps(1.0f / 2048)));
}

// The per-face constants of FillSmallFace and the drawing of four samples
// of a row whose edge-function lanes are given.
template <bool kRefl>
struct SmallFace
{
    __m128 z0, z1, z2, inv, water4, water_limit;
    __m128i bias0, bias1, bias2;
    __m128 rgb[3][3];  // channel, face vertex: the colour in every lane
    __m128i fixed;     // shade and flags of a drawn sample

    void LoadColours(const Vert* const corner[3], uint8_t shade)
    {
        for (int k = 0; k < 3; k++)
        {
            int32_t bytes;
            __builtin_memcpy(&bytes, corner[k]->rgba, 4);
            const __m128 c = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
            rgb[0][k] = _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0));
            rgb[1][k] = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1));
            rgb[2][k] = _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2));
        }
        fixed =
            _mm_set1_epi32((int)((uint32_t)shade << kLookShadeShift | (uint32_t)FaceFlags(kRefl) << kLookFlagsShift));
    }

    // The four samples at s, lanes a0, a1, a2 (e - bias of each edge) and
    // room (negative past the box); the colours must be loaded. Samples not
    // drawn are written back as they were.
    void Draw(Sample* s, __m128i a0, __m128i a1, __m128i a2, __m128i room) const { Draw(s, s + 2, a0, a1, a2, room); }

    // The same for the two samples at s and the two at t (lanes 2 and 3).
    // t may be s where lanes 2 and 3 are outside: t is written first.
    void Draw(Sample* s, Sample* t, __m128i a0, __m128i a1, __m128i a2, __m128i room) const
    {
        const __m128i out = _mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(a2, room));
        // b0, b1, b2 and z of every lane as the rasterizer forms them.
        const __m128 b0 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(a0, bias0)), inv);
        const __m128 b1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(a1, bias1)), inv);
        const __m128 b2 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(a2, bias2)), inv);
        const __m128 z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(z0, b0), _mm_mul_ps(z1, b1)), _mm_mul_ps(z2, b2));
        const __m128 lo = _mm_loadu_ps((const float*)s);
        const __m128 hi = _mm_loadu_ps((const float*)t);
        const __m128 head = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));  // visual, shade, flags
        const __m128 depth = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 draw = _mm_andnot_ps(_mm_castsi128_ps(_mm_srai_epi32(out, 31)), _mm_cmpgt_ps(z, depth));
        // The face shader's water rule.
        draw = _mm_and_ps(draw, kRefl ? _mm_cmpnge_ps(z, water_limit) : _mm_cmpnlt_ps(z, water_limit));
        // Each face vertex's colour takes its own weight, whatever order
        // the corners were rasterized in.
        const __m128 wa = kRefl ? b2 : b0, wb = kRefl ? b0 : b2;
        const __m128 visual = _mm_add_ps(_mm_add_ps(face_detail::C5x4(rgb[0], wa, b1, wb),
                                                    _mm_mul_ps(face_detail::C5x4(rgb[1], wa, b1, wb), _mm_set1_ps(32))),
                                         _mm_mul_ps(face_detail::C5x4(rgb[2], wa, b1, wb), _mm_set1_ps(1024)));
        const __m128i keep = _mm_set1_epi32((int)kLookKept);
        const __m128i head_new =
            _mm_or_si128(_mm_or_si128(_mm_cvttps_epi32(visual), fixed), _mm_and_si128(_mm_castps_si128(head), keep));
        const __m128 depth_new = kRefl ? _mm_min_ps(water4, z) : _mm_max_ps(water4, z);
        const __m128 head_out = _mm_blendv_ps(head, _mm_castsi128_ps(head_new), draw);
        const __m128 depth_out = _mm_blendv_ps(depth, depth_new, draw);
        _mm_storeu_ps((float*)t, _mm_unpackhi_ps(head_out, depth_out));
        _mm_storeu_ps((float*)s, _mm_unpacklo_ps(head_out, depth_out));
    }
};
}  // namespace face_detail

namespace face_detail {
// A small face's edge functions at the first sample of its box (less each
// edge's bias) in lanes 0..3 of row0..2 for the box's first four columns,
// their steps a row up and four samples right, and the box.
struct SmallFaceEdges
{
    __m128i eb, step;  // lanes 0..2: edge k at the box's first sample, one sample right
    __m128i row0, row1, row2;
    __m128i up0, up1, up2;
    __m128i right0, right1, right2;
    __m128i room_start;  // negative in the lanes past the box
    int box_w, box_h;
};

// Sets up the edges of face f and the per-face constants of the drawing.
template <bool kRefl>
[[gnu::always_inline]] inline SmallFaceEdges SetUpSmallFace(const RasterTriangle& f, float water,
                                                            SmallFace<kRefl>* face)
{
    // Corners as (x, y, depth, 0) in lanes, then x, y and depth of each corner.
    const __m128i p0 = _mm_loadu_si128((const __m128i*)f.v[0]);
    const __m128i p1 = _mm_loadu_si128((const __m128i*)f.v[1]);
    const __m128i p2 = _mm_loadu_si128((const __m128i*)f.v[2]);
    const __m128i p01 = _mm_unpacklo_epi32(p0, p1);
    const __m128i xs = _mm_unpacklo_epi64(p01, p2);                                              // x0 x1 x2 y2
    const __m128i ys = _mm_unpackhi_epi64(p01, _mm_shuffle_epi32(p2, _MM_SHUFFLE(3, 1, 1, 0)));  // y0 y1 y2 0
    const __m128 zs =
        _mm_cvtepi32_ps(_mm_unpacklo_epi64(_mm_unpackhi_epi32(p0, p1), _mm_shuffle_epi32(p2, _MM_SHUFFLE(3, 3, 3, 2))));
    face->z0 = _mm_shuffle_ps(zs, zs, _MM_SHUFFLE(0, 0, 0, 0));
    face->z1 = _mm_shuffle_ps(zs, zs, _MM_SHUFFLE(1, 1, 1, 1));
    face->z2 = _mm_shuffle_ps(zs, zs, _MM_SHUFFLE(2, 2, 2, 2));
    // Lane k of these belongs to edge k, from corner k+1 to corner k+2,
    // whose edge function is the weight of corner k.
    const __m128i xa = _mm_shuffle_epi32(xs, _MM_SHUFFLE(3, 0, 2, 1)),
                  xb = _mm_shuffle_epi32(xs, _MM_SHUFFLE(3, 1, 0, 2));  // x1 x2 x0, x2 x0 x1
    const __m128i ya = _mm_shuffle_epi32(ys, _MM_SHUFFLE(3, 0, 2, 1)),
                  yb = _mm_shuffle_epi32(ys, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128i dx = _mm_sub_epi32(xb, xa);  // x2-x1, x0-x2, x1-x0
    const __m128i dy = _mm_sub_epi32(yb, ya);  // y2-y1, y0-y2, y1-y0
    // e_k = dx_k * (Y - 2 ya_k) - dy_k * (X - 2 xa_k) at the box's first sample centre.
    const __m128i X = _mm_set1_epi32(2 * f.x_lo + 1), Y = _mm_set1_epi32(2 * f.y_lo + 1);
    const __m128i e = _mm_sub_epi32(_mm_mullo_epi32(dx, _mm_sub_epi32(Y, _mm_add_epi32(ya, ya))),
                                    _mm_mullo_epi32(dy, _mm_sub_epi32(X, _mm_add_epi32(xa, xa))));
    // The steps sum to zero, so the weights sum to the area everywhere.
    VRN_CHECK("vornic_render", _mm_cvtsi128_si32(e) + _mm_extract_epi32(e, 1) + _mm_extract_epi32(e, 2) == f.area);
    // A sample centre exactly on an edge belongs to the triangle only if
    // that edge runs toward smaller x: e >= bias, bias 0 where dx < 0 and 1
    // elsewhere. The loop's vectors hold e - bias, so a sample is covered
    // where no edge's lane is negative.
    const __m128i bias = _mm_add_epi32(_mm_set1_epi32(1), _mm_cmpgt_epi32(_mm_setzero_si128(), dx));
    const __m128i step = _mm_sub_epi32(_mm_setzero_si128(), _mm_add_epi32(dy, dy));  // 2 (y1 - y2), ...
    const __m128i eb = _mm_sub_epi32(e, bias);
    const __m128i up = _mm_add_epi32(dx, dx);
    const __m128i right = _mm_slli_epi32(step, 2);
    face->inv = _mm_set1_ps(WeightScale((float)f.area));
    face->bias0 = _mm_shuffle_epi32(bias, _MM_SHUFFLE(0, 0, 0, 0));
    face->bias1 = _mm_shuffle_epi32(bias, _MM_SHUFFLE(1, 1, 1, 1));
    face->bias2 = _mm_shuffle_epi32(bias, _MM_SHUFFLE(2, 2, 2, 2));
    face->water4 = _mm_set1_ps(water);
    face->water_limit = _mm_set1_ps(WaterLimit(kRefl, water));
    // Lane i of a row's first four samples is column x_lo + i.
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    SmallFaceEdges d;
    d.eb = eb;
    d.step = step;
    d.row0 = _mm_add_epi32(_mm_shuffle_epi32(eb, _MM_SHUFFLE(0, 0, 0, 0)),
                           _mm_mullo_epi32(_mm_shuffle_epi32(step, _MM_SHUFFLE(0, 0, 0, 0)), lane));
    d.row1 = _mm_add_epi32(_mm_shuffle_epi32(eb, _MM_SHUFFLE(1, 1, 1, 1)),
                           _mm_mullo_epi32(_mm_shuffle_epi32(step, _MM_SHUFFLE(1, 1, 1, 1)), lane));
    d.row2 = _mm_add_epi32(_mm_shuffle_epi32(eb, _MM_SHUFFLE(2, 2, 2, 2)),
                           _mm_mullo_epi32(_mm_shuffle_epi32(step, _MM_SHUFFLE(2, 2, 2, 2)), lane));
    d.up0 = _mm_shuffle_epi32(up, _MM_SHUFFLE(0, 0, 0, 0));
    d.up1 = _mm_shuffle_epi32(up, _MM_SHUFFLE(1, 1, 1, 1));
    d.up2 = _mm_shuffle_epi32(up, _MM_SHUFFLE(2, 2, 2, 2));
    d.right0 = _mm_shuffle_epi32(right, _MM_SHUFFLE(0, 0, 0, 0));
    d.right1 = _mm_shuffle_epi32(right, _MM_SHUFFLE(1, 1, 1, 1));
    d.right2 = _mm_shuffle_epi32(right, _MM_SHUFFLE(2, 2, 2, 2));
    // Negative in the lanes past the box.
    d.room_start = _mm_sub_epi32(_mm_set1_epi32(f.x_hi - 1 - f.x_lo), lane);
    d.box_w = f.x_hi - f.x_lo;
    d.box_h = f.y_hi - f.y_lo;
    return d;
}

// The narrowest faces (a box at most two wide): two rows at a time, the
// first two samples of each.
template <bool kRefl>
[[gnu::always_inline]] inline void FillNarrowFace(SmallFace<kRefl>& face, const SmallFaceEdges& d, Sample* grid, int w,
                                                  const RasterTriangle& f, const Vert* const corner[3], uint8_t shade)
{
    const __m128i eb = d.eb, step = d.step;
    const __m128i up0 = d.up0, up1 = d.up1, up2 = d.up2;
    const int box_w = d.box_w, box_h = d.box_h;
    // Past the box's last row the second pair of lanes is outside and
    // reads and writes the first pair's samples.
    face.LoadColours(corner, shade);
    const __m128i pair_step = _mm_setr_epi32(0, 1, 0, 1);
    const __m128i pair_up = _mm_setr_epi32(0, 0, 1, 1);
    const __m128i steps0 = _mm_shuffle_epi32(step, _MM_SHUFFLE(0, 0, 0, 0)),
                  steps1 = _mm_shuffle_epi32(step, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i steps2 = _mm_shuffle_epi32(step, _MM_SHUFFLE(2, 2, 2, 2));
    __m128i p0 = _mm_add_epi32(_mm_shuffle_epi32(eb, _MM_SHUFFLE(0, 0, 0, 0)),
                               _mm_add_epi32(_mm_mullo_epi32(steps0, pair_step), _mm_mullo_epi32(up0, pair_up)));
    __m128i p1 = _mm_add_epi32(_mm_shuffle_epi32(eb, _MM_SHUFFLE(1, 1, 1, 1)),
                               _mm_add_epi32(_mm_mullo_epi32(steps1, pair_step), _mm_mullo_epi32(up1, pair_up)));
    __m128i p2 = _mm_add_epi32(_mm_shuffle_epi32(eb, _MM_SHUFFLE(2, 2, 2, 2)),
                               _mm_add_epi32(_mm_mullo_epi32(steps2, pair_step), _mm_mullo_epi32(up2, pair_up)));
    const __m128i up_two0 = _mm_add_epi32(up0, up0), up_two1 = _mm_add_epi32(up1, up1);
    const __m128i up_two2 = _mm_add_epi32(up2, up2);
    // Negative past the box's columns, and in lanes 2 and 3 past its rows.
    const __m128i cols_room = _mm_setr_epi32(box_w - 1, box_w - 2, box_w - 1, box_w - 2);
    __m128i rows_room = _mm_setr_epi32(0, 0, box_h - 2, box_h - 2);
    Sample* s = grid + (int64_t)f.y_lo * w + f.x_lo;
    for (int r = 0; r < box_h; r += 2, s += 2 * (int64_t)w)
    {
        Sample* t = r + 1 < box_h ? s + w : s;
        face.Draw(s, t, p0, p1, p2, _mm_or_si128(cols_room, rows_room));
        p0 = _mm_add_epi32(p0, up_two0);
        p1 = _mm_add_epi32(p1, up_two1);
        p2 = _mm_add_epi32(p2, up_two2);
        rows_room = _mm_sub_epi32(rows_room, _mm_setr_epi32(0, 0, 2, 2));
    }
}

// Most faces: a box at most four wide, one group a row; every row is drawn,
// so the loop runs the box's height whatever is covered.
template <bool kRefl>
[[gnu::always_inline]] inline void FillFaceRows(SmallFace<kRefl>& face, const SmallFaceEdges& d, Sample* grid, int w,
                                                const RasterTriangle& f, const Vert* const corner[3], uint8_t shade)
{
    __m128i row0 = d.row0, row1 = d.row1, row2 = d.row2;
    const __m128i up0 = d.up0, up1 = d.up1, up2 = d.up2;
    face.LoadColours(corner, shade);
    Sample* s = grid + (int64_t)f.y_lo * w + f.x_lo;
    for (int r = 0; r < d.box_h; r++, s += w)
    {
        face.Draw(s, row0, row1, row2, d.room_start);
        row0 = _mm_add_epi32(row0, up0);
        row1 = _mm_add_epi32(row1, up1);
        row2 = _mm_add_epi32(row2, up2);
    }
}

// The others but a few: the box, up to 8 wide, in bands of 8 rows, each row
// as two groups of four samples. First which samples of a band are covered,
// eight bits a row, without a branch; then the groups with a covered
// sample, taken from the mask.
template <bool kRefl>
[[gnu::always_inline]] inline void FillFaceBands(SmallFace<kRefl>& face, const SmallFaceEdges& d, Sample* grid, int w,
                                                 const RasterTriangle& f, const Vert* const corner[3], uint8_t shade)
{
    __m128i row0 = d.row0, row1 = d.row1, row2 = d.row2;
    const __m128i up0 = d.up0, up1 = d.up1, up2 = d.up2;
    const __m128i right0 = d.right0, right1 = d.right1, right2 = d.right2;
    const __m128i room_start = d.room_start, four = _mm_set1_epi32(4);
    const int box_w = d.box_w, box_h = d.box_h;
    face.LoadColours(corner, shade);
    const uint64_t cols = ((1ull << box_w) - 1) * 0x0101010101010101ull;
    Sample* first = grid + (int64_t)f.y_lo * w + f.x_lo;
    for (int band = 0; band < box_h; band += 8)
    {
        uint64_t covered = 0;
        __m128i a0 = row0, a1 = row1, a2 = row2;
        for (int r = 0; r < 8; r += 2)
        {
            __m128i out[4];  // rows r and r + 1, left and right four
            for (int i = 0; i < 2; i++)
            {
                out[2 * i] = _mm_or_si128(_mm_or_si128(a0, a1), a2);
                out[2 * i + 1] = _mm_or_si128(_mm_or_si128(_mm_add_epi32(a0, right0), _mm_add_epi32(a1, right1)),
                                              _mm_add_epi32(a2, right2));
                a0 = _mm_add_epi32(a0, up0);
                a1 = _mm_add_epi32(a1, up1);
                a2 = _mm_add_epi32(a2, up2);
            }
            // Packing keeps each lane's sign: a byte per sample, negative where outside.
            const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(out[0], out[1]), _mm_packs_epi32(out[2], out[3]));
            covered |= (uint64_t)(uint32_t)(~_mm_movemask_epi8(bytes) & 0xFFFF) << (8 * r);
        }
        const int band_h = box_h - band;
        covered &= band_h >= 8 ? cols : cols & ((1ull << (8 * band_h)) - 1);
        // Bit 4 g of groups: group g (row g / 2, left or right four) has a covered sample.
        uint64_t groups = covered | covered >> 1;
        groups = (groups | groups >> 2) & 0x1111111111111111ull;
        while (groups != 0)
        {
            const int g = __builtin_ctzll(groups) >> 2, r = g >> 1;
            groups &= groups - 1;
            const __m128i rv = _mm_set1_epi32(r), side = _mm_set1_epi32(-(g & 1));
            face.Draw(first + (int64_t)r * w + 4 * (g & 1),
                      _mm_add_epi32(row0, _mm_add_epi32(_mm_mullo_epi32(up0, rv), _mm_and_si128(right0, side))),
                      _mm_add_epi32(row1, _mm_add_epi32(_mm_mullo_epi32(up1, rv), _mm_and_si128(right1, side))),
                      _mm_add_epi32(row2, _mm_add_epi32(_mm_mullo_epi32(up2, rv), _mm_and_si128(right2, side))),
                      _mm_sub_epi32(room_start, _mm_and_si128(four, side)));
        }
        row0 = a0;
        row1 = a1;
        row2 = a2;
        first += 8 * (int64_t)w;
    }
}

// Wider faces: row by row, the groups of four from the box's left edge
// until the covered run ends, the colours loaded at the first covered one.
template <bool kRefl>
[[gnu::always_inline]] inline void FillWideFace(SmallFace<kRefl>& face, const SmallFaceEdges& d, Sample* grid, int w,
                                                const RasterTriangle& f, const Vert* const corner[3], uint8_t shade)
{
    __m128i row0 = d.row0, row1 = d.row1, row2 = d.row2;
    const __m128i up0 = d.up0, up1 = d.up1, up2 = d.up2;
    const __m128i right0 = d.right0, right1 = d.right1, right2 = d.right2;
    const __m128i room_start = d.room_start, four = _mm_set1_epi32(4);
    bool ready = false;
    for (int y = f.y_lo; y < f.y_hi; y++)
    {
        Sample* row = grid + (int64_t)y * w;
        __m128i a0 = row0, a1 = row1, a2 = row2, room = room_start;
        row0 = _mm_add_epi32(row0, up0);
        row1 = _mm_add_epi32(row1, up1);
        row2 = _mm_add_epi32(row2, up2);
        for (int x = f.x_lo; x < f.x_hi; x += 4)
        {
            const __m128i out = _mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(a2, room));
            const int outside = _mm_movemask_ps(_mm_castsi128_ps(out));
            if (outside != 0xF)
            {
                if (!ready)
                {
                    face.LoadColours(corner, shade);
                    ready = true;
                }
                // Four whole samples; at the grid's right edge through a copy.
                if (x + 4 <= w)
                {
                    face.Draw(row + x, a0, a1, a2, room);
                }
                else
                {
                    Sample spill[4];
                    for (int i = 0; i < 4; i++)
                        spill[i] = x + i < w ? row[x + i] : Sample{0, 0, 0, 0};
                    face.Draw(spill, a0, a1, a2, room);
                    for (int i = 0; x + i < w; i++)
                        row[x + i] = spill[i];
                }
                // The covered samples of a row are one run.
                if (outside & 8)
                    break;
            }
            a0 = _mm_add_epi32(a0, right0);
            a1 = _mm_add_epi32(a1, right1);
            a2 = _mm_add_epi32(a2, right2);
            room = _mm_sub_epi32(room, four);
        }
    }
}
}  // namespace face_detail

// Draws the face f (a triangle that passed SetupTriangle with small set;
// corner: the face's own vertices, in face order) into the w-wide grid as
// FillTriangle with the face shader would: kRefl selects the reflection
// pass (corners rasterized in the order 2, 1, 0, its water rule and kind).
// Four samples of a row are handled at once, without branching on single
// samples: which are covered, which pass the depth test and the water
// rule, and what they become are all lane masks and lane values. Each
// sample is written at most once, so the order of the groups of four does
// not matter.
template <bool kRefl>
inline void FillSmallFace(Sample* grid, int w, const RasterTriangle& f, const Vert* const corner[3], float water,
                          uint8_t shade)
{
    using namespace face_detail;
    SmallFace<kRefl> face;
    const SmallFaceEdges d = SetUpSmallFace<kRefl>(f, water, &face);
    if (d.box_w <= 2 && f.x_lo + 2 <= w)
        FillNarrowFace<kRefl>(face, d, grid, w, f, corner, shade);
    else if (d.box_w <= 4 && f.x_lo + 4 <= w)
        FillFaceRows<kRefl>(face, d, grid, w, f, corner, shade);
    else if (d.box_w <= 8 && f.x_lo + 8 <= w)
        FillFaceBands<kRefl>(face, d, grid, w, f, corner, shade);
    else
        FillWideFace<kRefl>(face, d, grid, w, f, corner, shade);
}
