// The water's shimmer: foregrounds shifted by noise over the water's
// surface.
#include "render/shimmer.h"

#include <climits>
#include <cstddef>
#include <cmath>
#include <vector>

#include "render/dispatch.h"
#include "render/noise.h"
#include "render/view_share.h"
#if defined(VORNIC_X86)
#include <immintrin.h>
#endif

namespace {
// The foreground fi one step darker (class 0), as it is (1) or one step
// brighter (2) in red and green.
uint8_t ShiftByClass(int cls, uint8_t fi)
{
    if (cls == 1)
        return fi;
    const int k = (fi - 16) / 36;
    const int m = (fi - 16) - 36 * k;
    if (cls == 2)
    {
        if (k <= 4 && m <= 29)
            return (uint8_t)(fi + (m - 6 * k < 5 ? 43 : 42));
        return fi;
    }
    if (k >= 1 && m >= 6)
        return (uint8_t)(fi - (m - 6 * k > 0 ? 43 : 42));
    return fi;
}

struct ShiftTable
{
    uint8_t fg[3][256];
    ShiftTable()
    {
        for (int cls = 0; cls < 3; cls++)
            for (int fi = 0; fi < 256; fi++)
                fg[cls][fi] = ShiftByClass(cls, (uint8_t)fi);
    }
};
const ShiftTable shift_table;

// The class of the shimmer noise n: band 2 of five keeps the foreground
// (1), band 3 brightens it (2), every other band darkens it (0). A table
// rather than branches: the bands of neighbouring cells are as good as
// random.
int ShimmerClass(double n)
{
    const double b = (0.5 * n + 0.5) * 5;
    const int band = std::isfinite(b) ? (int)b : 0;
    return (band == 2) + 2 * (band == 3);
}

uint8_t ShiftForeground(double n, uint8_t fi)
{
    return shift_table.fg[ShimmerClass(n)][fi];
}

// The water points of a frame: 4X and 4Y of the water surface seen at a
// cell, through the inverse view, rounded half away from zero. X and Y go
// side by side; the sums keep their order, (2 cx m0 + 2 cy m4) + water m8 +
// m12, and only the products that stay the same are taken once.
#if defined(VORNIC_SSE41)
struct WaterMap
{
    __m128d m0, m4, water_m8, m12;
};

WaterMap MakeWaterMap(const CellContext& ctx)
{
    const double* m = ctx.inv_view;
    return {_mm_loadu_pd(m), _mm_loadu_pd(m + 4), _mm_mul_pd(_mm_set1_pd((double)ctx.water), _mm_loadu_pd(m + 8)),
            _mm_loadu_pd(m + 12)};
}

__m128d WaterRow(const WaterMap& map, int cy)
{
    return _mm_mul_pd(_mm_set1_pd(2.0 * cy), map.m4);
}

// Without branches: the fractions are as good as random. Integral,
// infinite and NaN values come back as they are; only the sign of a zero
// result can differ from std::round, which no use of it tells apart.
[[gnu::always_inline]] inline __m128d WaterPointAt(const WaterMap& map, __m128d row, int cx)
{
    const __m128d v =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(2.0 * cx), map.m0), row), map.water_m8), map.m12);
    const __m128d t = _mm_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128d d = _mm_sub_pd(v, t);  // exact
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d up = _mm_and_pd(_mm_cmpge_pd(d, _mm_set1_pd(0.5)), one);
    const __m128d down = _mm_and_pd(_mm_cmple_pd(d, _mm_set1_pd(-0.5)), one);
    return _mm_sub_pd(_mm_add_pd(t, up), down);
}

void WaterPoint(const CellContext& ctx, int cx, int cy, double* rx, double* ry)
{
    const WaterMap map = MakeWaterMap(ctx);
    const __m128d r = WaterPointAt(map, WaterRow(map, cy), cx);
    *rx = _mm_cvtsd_f64(r);
    *ry = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
}
#else
double RoundHalfAway(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0))
        return v;  // integral already, infinite or NaN
    const double t = std::trunc(v);
    const double d = v - t;  // exact
    return t + (double)(d >= 0.5) - (double)(d <= -0.5);
}

void WaterPoint(const CellContext& ctx, int cx, int cy, double* rx, double* ry)
{
    const double* m = ctx.inv_view;
    const double px = 2.0 * cx, py = 2.0 * cy, pz = ctx.water;
    *rx = RoundHalfAway(((px * m[0] + py * m[4]) + pz * m[8]) + m[12]);
    *ry = RoundHalfAway(((px * m[1] + py * m[5]) + pz * m[9]) + m[13]);
}
#endif

constexpr int kOctaves = kShimmerOctaves;

double ShimmerNoise(double rx, double ry, double z)
{
    const double x = rx * 0.05;
    const double y = ry * 0.05;
    double n = 0;
    double amp = 1, freq = 1;
    for (int k = 0; k < kOctaves; k++)
    {
        n += amp * ImprovedNoise(freq * x, freq * y, freq * z);
        amp *= 0.5;
        freq *= 2;
    }
    return n;
}

const NoiseGradientPair& PairAt(uint16_t offset)
{
    return *(const NoiseGradientPair*)((const char*)kNoiseGradientPairs.pair + offset);
}

// The column of a byte offset from the axis tables.
const uint16_t* ColumnAt(const ShimmerOctave& o, unsigned offset)
{
    return (const uint16_t*)((const char*)o.column + offset);
}

void BuildAxisTables(ShimmerField& field, int lo, int span)
{
    if (field.axis.size() < (size_t)span)
        field.axis.resize((size_t)span);
    for (int i = 0; i < span; i++)
    {
        double freq = 1;
        for (int k = 0; k < kOctaves; k++)
        {
            const NoiseCoord c = SplitNoiseCoord(freq * ((double)(lo + i) * 0.05));
            constexpr int kColumn = sizeof(ShimmerOctave::column[0]);
            field.axis[i].octave[k] = {c.frac, c.fade, (uint16_t)(c.lattice * kColumn),
                                       (uint16_t)(pn[c.lattice] * kColumn), (uint16_t)(pn[c.lattice + 1] * kColumn)};
            freq *= 2;
        }
    }
    field.lo = lo;
    field.span = span;
    field.axis_built = true;
}

void PrepareShimmer(ShimmerField& field, const CellContext& ctx, int width, int height)
{
    field.ready = false;
    double lo = 0, hi = 0;
    bool first = true;
    for (int corner = 0; corner < 4; corner++)
    {
        double r[2];
        WaterPoint(ctx, corner & 1 ? width - 1 : 0, corner & 2 ? height - 1 : 0, &r[0], &r[1]);
        for (double v : r)
        {
            if (!(std::fabs(v) < 1e9))
                return;
            lo = first || v < lo ? v : lo;
            hi = first || v > hi ? v : hi;
            first = false;
        }
    }
    // A margin for the rounding of the corner points.
    const int ilo = (int)lo - 2, ihi = (int)hi + 2;
    if (ihi - ilo + 1 > ShimmerField::kMaxSpan)
        return;
    if (!field.axis_built || ilo < field.lo || ihi >= field.lo + field.span)
    {
        // Room to move before the tables are built again.
        constexpr int kSlack = 256;
        const int slack = (ShimmerField::kMaxSpan - (ihi - ilo + 1)) / 2;
        const int margin = slack < kSlack ? slack : kSlack;
        BuildAxisTables(field, ilo - margin, ihi - ilo + 1 + 2 * margin);
    }
    double freq = 1;
    for (ShimmerOctave& o : field.octave)
    {
        const NoiseCoord z = SplitNoiseCoord(freq * ctx.noise_time);
        // The column table follows the z lattice alone, which the clock
        // moves on only every few dozen frames.
        if (!field.columns_built || z.lattice != o.z.lattice)
            for (int a = 0; a < 511; a++)
                for (int row = 0; row < 2; row++)
                    o.column[a][row] = (uint16_t)(pn_pair[pn[a + row] + z.lattice] * sizeof(NoiseGradientPair));
        o.z = z;
        freq *= 2;
    }
    field.columns_built = true;
    field.ready = true;
}

// The shimmer noise at the field's inputs ix, iy.
double FieldNoise(const ShimmerField& field, int ix, int iy)
{
    double n = 0;
    double amp = 1;
    for (int k = 0; k < kOctaves; k++)
    {
        const ShimmerOctave& o = field.octave[k];
        const auto& ax = field.axis[ix].octave[k];
        const auto& ay = field.axis[iy].octave[k];
        const uint16_t* a = ColumnAt(o, ax.pn0 + ay.lattice);
        const uint16_t* b = ColumnAt(o, ax.pn1 + ay.lattice);
        n += amp * BlendNoiseCorners(PairAt(a[0]), PairAt(b[0]), PairAt(a[1]), PairAt(b[1]), ax.frac, ay.frac, o.z.frac,
                                     ax.fade, ay.fade, o.z.fade);
        amp *= 0.5;
    }
    return n;
}

void FieldNoiseEach(const ShimmerField& field, const int32_t* ix, const int32_t* iy, size_t count, double* n)
{
    for (size_t i = 0; i < count; i++)
        n[i] = FieldNoise(field, ix[i], iy[i]);
}

#if defined(VORNIC_X86)
#define VORNIC_AVX2 gnu::target("avx2"), gnu::always_inline
// The 128-bit halves of two cells side by side.
[[VORNIC_AVX2]] inline __m256d BothCells(const double* c0, const double* c1)
{
    return _mm256_set_m128d(_mm_load_pd(c1), _mm_load_pd(c0));
}

// The fraction and the fade of an axis entry of each cell, once for each z
// plane: from one load of each entry's pair.
template <typename Entry>
[[VORNIC_AVX2]] inline void EachCellTwice(const Entry& c0, const Entry& c1, __m256d* frac, __m256d* fade)
{
    static_assert(offsetof(Entry, fade) == offsetof(Entry, frac) + sizeof(double), "fraction and fade side by side");
    const __m256d v = _mm256_set_m128d(_mm_loadu_pd(&c1.frac), _mm_loadu_pd(&c0.frac));
    *frac = _mm256_movedup_pd(v);
    *fade = _mm256_permute_pd(v, 0xF);
}

// The gradient values of one corner, pairs q0 and q1 of the two cells.
[[VORNIC_AVX2]] inline __m256d CornerPair(const NoiseGradientPair& q0, const NoiseGradientPair& q1, __m256d xc,
                                          __m256d yc, __m256d zz)
{
    const __m256d gx = BothCells(q0.gx, q1.gx);
    const __m256d gy = BothCells(q0.gy, q1.gy);
    const __m256d gz = BothCells(q0.gz, q1.gz);
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(gx, xc), _mm256_mul_pd(gy, yc)), _mm256_mul_pd(gz, zz));
}

[[VORNIC_AVX2]] inline __m256d LerpPair(__m256d t, __m256d lo, __m256d hi)
{
    return _mm256_add_pd(lo, _mm256_mul_pd(t, _mm256_sub_pd(hi, lo)));
}

// FieldNoise of every cell, two at a time: the lanes hold (cell 0 plane z,
// cell 0 plane z - 1, cell 1 plane z, cell 1 plane z - 1) and take the same
// operations in the same order as BlendNoiseCorners does per cell.
[[gnu::target("avx2")]] void FieldNoisePairs(const ShimmerField& field, const int32_t* ix, const int32_t* iy,
                                             size_t count, double* n)
{
    size_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        __m128d sum = _mm_setzero_pd();
        double amp = 1;
        const __m256d one = _mm256_set1_pd(1.0);
        // Unrolled, the octaves' tables and constants are laid out once.
#pragma GCC unroll 4
        for (int k = 0; k < kOctaves; k++)
        {
            const ShimmerOctave& o = field.octave[k];
            const auto& x0 = field.axis[ix[i]].octave[k];
            const auto& x1 = field.axis[ix[i + 1]].octave[k];
            const auto& y0 = field.axis[iy[i]].octave[k];
            const auto& y1 = field.axis[iy[i + 1]].octave[k];
            const uint16_t* a0 = ColumnAt(o, x0.pn0 + y0.lattice);
            const uint16_t* b0 = ColumnAt(o, x0.pn1 + y0.lattice);
            const uint16_t* a1 = ColumnAt(o, x1.pn0 + y1.lattice);
            const uint16_t* b1 = ColumnAt(o, x1.pn1 + y1.lattice);
            __m256d x, u, y, v;
            EachCellTwice(x0, x1, &x, &u);
            EachCellTwice(y0, y1, &y, &v);
            const __m256d xm = _mm256_sub_pd(x, one), ym = _mm256_sub_pd(y, one);
            const __m256d zz = _mm256_set_pd(o.z.frac - 1, o.z.frac, o.z.frac - 1, o.z.frac);
            const __m256d lo = LerpPair(u, CornerPair(PairAt(a0[0]), PairAt(a1[0]), x, y, zz),
                                        CornerPair(PairAt(b0[0]), PairAt(b1[0]), xm, y, zz));
            const __m256d hi = LerpPair(u, CornerPair(PairAt(a0[1]), PairAt(a1[1]), x, ym, zz),
                                        CornerPair(PairAt(b0[1]), PairAt(b1[1]), xm, ym, zz));
            const __m256d m = LerpPair(v, lo, hi);
            const __m128d m_lo = _mm256_castpd256_pd128(m), m_hi = _mm256_extractf128_pd(m, 1);
            const __m128d m0 = _mm_unpacklo_pd(m_lo, m_hi), m1 = _mm_unpackhi_pd(m_lo, m_hi);
            const __m128d noise = _mm_add_pd(m0, _mm_mul_pd(_mm_set1_pd(o.z.fade), _mm_sub_pd(m1, m0)));
            sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(amp), noise));
            amp *= 0.5;
        }
        _mm_storeu_pd(n + i, sum);
    }
    // The compiler leaves the upper halves dirty across this call, and dirty
    // they slow every later SSE instruction by a third.
    _mm256_zeroupper();
    FieldNoiseEach(field, ix + i, iy + i, count - i, n + i);
}
#undef VORNIC_AVX2

// Two cells at a time where the processor has AVX2.
void FieldNoiseAll(const ShimmerField& field, const int32_t* ix, const int32_t* iy, size_t count, double* n)
{
    if (UseAvx2())
        FieldNoisePairs(field, ix, iy, count, n);
    else
        FieldNoiseEach(field, ix, iy, count, n);
}
#else
void FieldNoiseAll(const ShimmerField& field, const int32_t* ix, const int32_t* iy, size_t count, double* n)
{
    FieldNoiseEach(field, ix, iy, count, n);
}
#endif

}  // namespace

uint8_t ShimmerForeground(const CellContext& ctx, int cx, int cy, uint8_t fg)
{
    double rx, ry;
    WaterPoint(ctx, cx, cy, &rx, &ry);
    return ShiftForeground(ShimmerNoise(rx, ry, ctx.noise_time), fg);
}

namespace {
// The share's tile of the last point looked up, which is mostly the next
// point's too.
struct TileCursor
{
    int64_t tx = INT64_MIN, ty = INT64_MIN;
    ViewShare::Tile* tile = nullptr;

    ViewShare::Tile* At(ViewShare* share, int64_t x, int64_t y)
    {
        const int64_t nx = x >> ViewShare::kTileBits, ny = y >> ViewShare::kTileBits;
        if (nx != tx || ny != ty)
        {
            tx = nx;
            ty = ny;
            tile = FindShareTile(share, x, y);
        }
        return tile;
    }
};

// The field's cells of a chunk: their noise taken together, their
// foregrounds shifted, and their classes kept in the share through store
// (null: not sharing).
void FlushChunk(const ShimmerField& field, Shimmer& work, size_t count, AnsiCell* out, TileCursor* store)
{
    FieldNoiseAll(field, work.ix, work.iy, count, work.n);
    for (size_t k = 0; k < count; k++)
    {
        const int cls = ShimmerClass(work.n[k]);
        AnsiCell& c = out[work.cell[k]];
        c.fg = shift_table.fg[cls][c.fg];
        if (store)
        {
            const int64_t x = (int64_t)work.ix[k] + field.lo, y = (int64_t)work.iy[k] + field.lo;
            if (ViewShare::Tile* tile = store->At(work.share, x, y))
                StoreShareClass(*work.share, tile, ShareTileIndex(x, y), cls);
        }
    }
}
}  // namespace

void ShimmerCells(const CellContext& ctx, int width, int height, const int32_t* cells, size_t count, AnsiCell* out,
                  Shimmer* shimmer)
{
    ShimmerField& field = shimmer->field;
    Shimmer& work = *shimmer;
    PrepareShimmer(field, ctx, width, height);
    const bool sharing = work.share && work.share->stamp != 0 && work.share->clock == ctx.noise_time;
    TileCursor cursor, store_cursor;
    // The field's inputs of each cell; the rare cell outside the field (or
    // every cell, without one) takes the noise directly. The cells come row
    // by row: follow the row instead of dividing.
    size_t in_field = 0;
    int cy = 0;
    int32_t row_start = 0;
#if defined(VORNIC_SSE41)
    const WaterMap map = MakeWaterMap(ctx);
    __m128d row = WaterRow(map, 0);
    const __m128d lo = _mm_set1_pd((double)field.lo), span = _mm_set1_pd((double)field.span);
#endif
    for (size_t k = 0; k < count; k++)
    {
        if (cells[k] >= row_start + width)
        {
            do
            {
                row_start += width;
                cy++;
            } while (cells[k] >= row_start + width);
#if defined(VORNIC_SSE41)
            row = WaterRow(map, cy);
#endif
        }
        double rx, ry;
        int32_t ix, iy;
#if defined(VORNIC_SSE41)
        const __m128d r = WaterPointAt(map, row, cells[k] - row_start);
        const __m128d i = _mm_sub_pd(r, lo);
        const bool inside = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(i, _mm_setzero_pd()), _mm_cmplt_pd(i, span))) == 3;
        const __m128i ii = _mm_cvttpd_epi32(i);
        ix = _mm_cvtsi128_si32(ii);
        iy = _mm_extract_epi32(ii, 1);
        rx = _mm_cvtsd_f64(r);
        ry = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
#else
        WaterPoint(ctx, cells[k] - row_start, cy, &rx, &ry);
        const double fx = rx - field.lo, fy = ry - field.lo;
        const bool inside = fx >= 0 && fy >= 0 && fx < field.span && fy < field.span;
        ix = inside ? (int32_t)fx : 0;
        iy = inside ? (int32_t)fy : 0;
#endif
        AnsiCell& c = out[cells[k]];
        if (!field.ready || !inside)
        {
            c.fg = ShiftForeground(ShimmerNoise(rx, ry, ctx.noise_time), c.fg);
            continue;
        }
        if (sharing)
        {
            const int64_t x = (int64_t)ix + field.lo, y = (int64_t)iy + field.lo;
            if (const ViewShare::Tile* tile = cursor.At(work.share, x, y))
            {
                const int cls = ShareClass(*work.share, *tile, ShareTileIndex(x, y));
                if (cls >= 0)
                {
                    c.fg = shift_table.fg[cls][c.fg];
                    continue;
                }
            }
        }
        work.cell[in_field] = cells[k];
        work.ix[in_field] = ix;
        work.iy[in_field] = iy;
        if (++in_field == Shimmer::kChunk)
        {
            FlushChunk(field, work, in_field, out, sharing ? &store_cursor : nullptr);
            in_field = 0;
        }
    }
    FlushChunk(field, work, in_field, out, sharing ? &store_cursor : nullptr);
}
