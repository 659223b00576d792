// Filling the samples of terrain triangles, in vector and plain forms.
#include "render/patch_fill.h"

#if defined(VORNIC_SSE41)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {
// Four lanes of SSE4.1, in sample order.
namespace plain {
constexpr int kLanes = 4;
constexpr int kAlign = 2;  // samples per 16-byte load
using VF = __m128;
using VI = __m128i;

// clang-format off
inline VI SplatI(int v) { return _mm_set1_epi32(v); }
inline VF SplatF(float v) { return _mm_set1_ps(v); }
inline VI AddI(VI a, VI b) { return _mm_add_epi32(a, b); }
inline VI AndI(VI a, VI b) { return _mm_and_si128(a, b); }
inline VI OrI(VI a, VI b) { return _mm_or_si128(a, b); }
inline VI GtI(VI a, VI b) { return _mm_cmpgt_epi32(a, b); }
inline VI ShlI(VI a, int n) { return _mm_slli_epi32(a, n); }
inline VI ClampI(VI a, int lo, int hi) { return _mm_min_epi32(_mm_max_epi32(a, SplatI(lo)), SplatI(hi)); }
inline bool AnyI(VI a) { return _mm_movemask_ps(_mm_castsi128_ps(a)) != 0; }
inline VF CastF(VI a) { return _mm_castsi128_ps(a); }
inline VF ToF(VI a) { return _mm_cvtepi32_ps(a); }
inline VI ToI(VF a) { return _mm_cvttps_epi32(a); }
inline VF AddF(VF a, VF b) { return _mm_add_ps(a, b); }
inline VF MulF(VF a, VF b) { return _mm_mul_ps(a, b); }
inline VF AndF(VF a, VF b) { return _mm_and_ps(a, b); }
inline VF GtF(VF a, VF b) { return _mm_cmpgt_ps(a, b); }
inline VF NltF(VF a, VF b) { return _mm_cmpnlt_ps(a, b); }
inline VF NgeF(VF a, VF b) { return _mm_cmpnge_ps(a, b); }
inline VF MaxF(VF a, VF b) { return _mm_max_ps(a, b); }  // a > b ? a : b
inline VF MinF(VF a, VF b) { return _mm_min_ps(a, b); }  // a < b ? a : b
inline VF FloorF(VF a) { return _mm_floor_ps(a); }
inline VF BlendF(VF a, VF b, VF sel) { return _mm_blendv_ps(a, b, sel); }
inline bool AnyF(VF a) { return _mm_movemask_ps(a) != 0; }
// clang-format on

// Sample offsets of the lanes, and s times them.
// clang-format off
inline VI LaneIndex() { return _mm_setr_epi32(0, 1, 2, 3); }
inline VI LaneStepsOf(VI s) { return _mm_mullo_epi32(s, LaneIndex()); }
// clang-format on
// Lane k of v in every lane.
template <int k>
inline VI SplatLane(__m128i v)
{
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(k, k, k, k));
}

// visual[u + 8 v] per lane, u and v in 0..7.
inline VI LookUpVisual(const int32_t* visual, VI u, VI v, int /*v0*/)
{
    const VI ix = AddI(u, ShlI(v, 3));
    return _mm_setr_epi32(visual[_mm_cvtsi128_si32(ix)], visual[_mm_extract_epi32(ix, 1)],
                          visual[_mm_extract_epi32(ix, 2)], visual[_mm_extract_epi32(ix, 3)]);
}

// Four samples as they lie in memory: samples 0, 1 and 2, 3.
struct SampleGroup
{
    VF a, b;
};
// clang-format off
inline SampleGroup LoadGroup(const Sample* p) { return {_mm_loadu_ps((const float*)p), _mm_loadu_ps((const float*)(p + 2))}; }
inline VF Depths(const SampleGroup& g) { return _mm_shuffle_ps(g.a, g.b, _MM_SHUFFLE(3, 1, 3, 1)); }
// clang-format on
// visual | shade << 16 | flags << 24
inline VI Lows(const SampleGroup& g)
{
    return _mm_castps_si128(_mm_shuffle_ps(g.a, g.b, _MM_SHUFFLE(2, 0, 2, 0)));
}
inline void StoreGroup(Sample* p, const SampleGroup& g, VI low, VF depth, VF mask)
{
    const VF n01 = _mm_unpacklo_ps(_mm_castsi128_ps(low), depth);
    const VF n23 = _mm_unpackhi_ps(_mm_castsi128_ps(low), depth);
    _mm_storeu_ps((float*)p, _mm_blendv_ps(g.a, n01, _mm_unpacklo_ps(mask, mask)));
    _mm_storeu_ps((float*)(p + 2), _mm_blendv_ps(g.b, n23, _mm_unpackhi_ps(mask, mask)));
}

#include "render/patch_fill.inc"
}  // namespace plain

// Everything up to the matching pop is compiled for AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
// Eight lanes of AVX2. Within each 128-bit half the shuffles of two sample
// vectors pair up their halves, so lane k holds sample kOrder[k].
namespace wide {
constexpr int kLanes = 8;
constexpr int kAlign = 4;  // samples per 32-byte load
using VF = __m256;
using VI = __m256i;

// clang-format off
inline VI SplatI(int v) { return _mm256_set1_epi32(v); }
inline VF SplatF(float v) { return _mm256_set1_ps(v); }
inline VI AddI(VI a, VI b) { return _mm256_add_epi32(a, b); }
inline VI AndI(VI a, VI b) { return _mm256_and_si256(a, b); }
inline VI OrI(VI a, VI b) { return _mm256_or_si256(a, b); }
inline VI GtI(VI a, VI b) { return _mm256_cmpgt_epi32(a, b); }
inline VI ShlI(VI a, int n) { return _mm256_slli_epi32(a, n); }
inline VI ClampI(VI a, int lo, int hi) { return _mm256_min_epi32(_mm256_max_epi32(a, SplatI(lo)), SplatI(hi)); }
inline bool AnyI(VI a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)) != 0; }
inline VF CastF(VI a) { return _mm256_castsi256_ps(a); }
inline VI CastI(VF a) { return _mm256_castps_si256(a); }
inline VF ToF(VI a) { return _mm256_cvtepi32_ps(a); }
inline VI ToI(VF a) { return _mm256_cvttps_epi32(a); }
inline VF AddF(VF a, VF b) { return _mm256_add_ps(a, b); }
inline VF MulF(VF a, VF b) { return _mm256_mul_ps(a, b); }
inline VF AndF(VF a, VF b) { return _mm256_and_ps(a, b); }
inline VF GtF(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline VF NltF(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
inline VF NgeF(VF a, VF b) { return _mm256_cmp_ps(a, b, _CMP_NGE_UQ); }
inline VF MaxF(VF a, VF b) { return _mm256_max_ps(a, b); }  // a > b ? a : b
inline VF MinF(VF a, VF b) { return _mm256_min_ps(a, b); }  // a < b ? a : b
inline VF FloorF(VF a) { return _mm256_floor_ps(a); }
inline VF BlendF(VF a, VF b, VF sel) { return _mm256_blendv_ps(a, b, sel); }
inline bool AnyF(VF a) { return _mm256_movemask_ps(a) != 0; }
// clang-format on

// clang-format off
inline VI LaneIndex() { return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7); }
inline VI LaneStepsOf(VI s) { return _mm256_mullo_epi32(s, LaneIndex()); }
// clang-format on
template <int k>
inline VI SplatLane(__m128i v)
{
    return _mm256_broadcastd_epi32(_mm_shuffle_epi32(v, _MM_SHUFFLE(k, k, k, k)));
}

// visual[u + 8 v] per lane, u in 0..7 and v in v0 .. v0 + 3 (v0 <= 4): each
// of the four rows' entry u by a permutation, the row chosen by the bits of
// v - v0 (faster than a gather). Other lanes get values from those rows.
inline VI LookUpVisual(const int32_t* visual, VI u, VI v, int v0)
{
    const int32_t* rows = visual + 8 * v0;
    const auto row = [&](int k) {
        return _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(_mm256_load_si256((const VI*)(rows + 8 * k)), u));
    };
    const VI r = _mm256_sub_epi32(v, SplatI(v0));
    const VF bit0 = CastF(ShlI(r, 31)), bit1 = CastF(ShlI(r, 30));
    return CastI(BlendF(BlendF(row(0), row(1), bit0), BlendF(row(2), row(3), bit0), bit1));
}

// Eight samples as they lie in memory: 0..3 and 4..7.
struct SampleGroup
{
    VF a, b;
};
inline SampleGroup LoadGroup(const Sample* p)
{
    return {_mm256_loadu_ps((const float*)p), _mm256_loadu_ps((const float*)(p + 4))};
}
// clang-format off
inline VF Depths(const SampleGroup& g) { return _mm256_shuffle_ps(g.a, g.b, _MM_SHUFFLE(3, 1, 3, 1)); }
inline VI Lows(const SampleGroup& g) { return _mm256_castps_si256(_mm256_shuffle_ps(g.a, g.b, _MM_SHUFFLE(2, 0, 2, 0))); }
// clang-format on
inline void StoreGroup(Sample* p, const SampleGroup& g, VI low, VF depth, VF mask)
{
    const VF na = _mm256_unpacklo_ps(_mm256_castsi256_ps(low), depth);
    const VF nb = _mm256_unpackhi_ps(_mm256_castsi256_ps(low), depth);
    _mm256_storeu_ps((float*)p, _mm256_blendv_ps(g.a, na, _mm256_unpacklo_ps(mask, mask)));
    _mm256_storeu_ps((float*)(p + 4), _mm256_blendv_ps(g.b, nb, _mm256_unpackhi_ps(mask, mask)));
}

#include "render/patch_fill.inc"
}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
}  // namespace

PatchFill ChoosePatchFill(bool refl)
{
    if (UseAvx2())
        return refl ? wide::FillPatchTriangles<true> : wide::FillPatchTriangles<false>;
    return refl ? plain::FillPatchTriangles<true> : plain::FillPatchTriangles<false>;
}
#endif
