#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "render/noise.h"
#include "render/renderer.h"

namespace
{
// Line glyphs by the marks of s0 (bit 0), s1, s2, s3: marks in the lower row
// give a comma, in the upper row a grave accent, in both a semicolon.
const int linecase_glyph[16] = {0, 44, 44, 44, 96, 59, 59, 59, 96, 59, 59, 59, 96, 59, 59, 59};

struct Rgb
{
    int c[3];
};

int Kind(const Sample& s)
{
    return s.flags & SAMPLE_KIND;
}

bool Raised(const Sample& s)
{
    return (s.visual & VISUAL_RAISED) != 0;
}

// Everything of a sample but its depth.
static_assert(offsetof(Sample, depth) == 4, "the look of a sample is its first four bytes");
uint32_t Look(const Sample& s)
{
    uint32_t k;
    std::memcpy(&k, &s, sizeof(k));
    return k;
}

const MatCell& Entry(const Material* mats, const Sample& s, int row)
{
    return mats[s.visual & 0xFF].shade[row >> 4][row & 15];
}

// Colour of one sample (and the foreground of a material sample).
[[gnu::always_inline]] inline void SampleColour(const Material* mats, const Sample& s, int row, Rgb* col, Rgb* fg)
{
    const bool refl = Kind(s) == 3;
    if (s.flags & SAMPLE_RGB)
    {
        for (int ch = 0; ch < 3; ch++)
        {
            const int level = (s.visual >> (5 * ch)) & 31;
            const int e = (level * 527 + 23) >> 6;
            // Two constant divisors rather than one chosen at run time.
            col->c[ch] = refl ? e * s.shade / 400 : e * s.shade / 255;
        }
        *fg = {{0, 0, 0}};
        return;
    }
    const MatCell& m = Entry(mats, s, row);
    for (int ch = 0; ch < 3; ch++)
    {
        col->c[ch] = refl ? m.bg[ch] * 255 / 400 : m.bg[ch];
        fg->c[ch] = refl ? m.fg[ch] * 255 / 400 : m.fg[ch];
    }
}

int Q(int x)
{
    return (x + 102) / 204;
}

int CubeIndex(const Rgb& sum)
{
    return 16 + 36 * Q(sum.c[0]) + 6 * Q(sum.c[1]) + Q(sum.c[2]);
}

int DarkIndex(const Rgb& sum)
{
    int q[3];
    for (int ch = 0; ch < 3; ch++)
        q[ch] = Q(sum.c[ch]) - 1 > 0 ? Q(sum.c[ch]) - 1 : 0;
    return 16 + 36 * q[0] + 6 * q[1] + q[2];
}

const unsigned char* AutoMatEntry(const Rgb& sum)
{
    const int idx = 1024 * (sum.c[2] / 33) + 32 * (sum.c[1] / 33) + sum.c[0] / 33;
    return auto_mat + 3 * idx;
}

AnsiCell AverageCell(const Rgb& total)
{
    const unsigned char* a = AutoMatEntry(total);
    return AnsiCell{a[1], a[0], a[2], 255};
}

// Moves the foreground one step brighter or darker in red and green by the
// shimmer noise n.
uint8_t ShimmerForeground(double n, uint8_t fi)
{
    const double b = (0.5 * n + 0.5) * 5;
    const int band = std::isfinite(b) ? (int)b : 0;
    if (band == 2)
        return fi;
    const int k = (fi - 16) / 36;
    const int m = (fi - 16) - 36 * k;
    if (band == 3)
    {
        if (k <= 4 && m <= 29)
            return (uint8_t)(fi + (m - 6 * k < 5 ? 43 : 42));
        return fi;
    }
    if (k >= 1 && m >= 6)
        return (uint8_t)(fi - (m - 6 * k > 0 ? 43 : 42));
    return fi;
}

// Round half away from zero, as std::round, without the library call.
double RoundHalfAway(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0))
        return v;  // integral already, infinite or NaN
    const double t = std::trunc(v);
    const double d = v - t;  // exact
    // Without branches: the fractions are as good as random. Only the sign
    // of a zero result can differ, which no use of it tells apart.
    return t + (double)(d >= 0.5) - (double)(d <= -0.5);
}

// The water point seen at cell (cx, cy), through the inverse view: 4X and
// 4Y rounded to integers.
void WaterPoint(const CellContext& ctx, int cx, int cy, double* rx, double* ry)
{
    const double p[4] = {2.0 * cx, 2.0 * cy, (double)ctx.water, 1.0};
    const double* m = ctx.inv_view;
    *rx = RoundHalfAway(p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + p[3] * m[12]);
    *ry = RoundHalfAway(p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + p[3] * m[13]);
}

double ShimmerNoise(double rx, double ry, double z)
{
    const double x = rx * 0.05;
    const double y = ry * 0.05;
    double n = 0;
    double amp = 1, freq = 1;
    for (int k = 0; k < 4; k++)
    {
        n += amp * ImprovedNoise(freq * x, freq * y, freq * z);
        amp *= 0.5;
        freq *= 2;
    }
    return n;
}

// The noise inputs of one frame taken apart in advance: the x and y inputs
// are integers times 0.05, so each octave's split coordinates come from a
// table over the integers the picture covers, and z is split once.
struct ShimmerField
{
    static constexpr int kOctaves = 4;
    static constexpr int kMaxSpan = 4096;
    bool ready;
    int lo, span;
    NoiseCoord z[kOctaves];
    NoiseCoord axis[kOctaves][kMaxSpan];
};
ShimmerField field;

void PrepareShimmer(const CellContext& ctx, int width, int height)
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
    field.lo = ilo;
    field.span = ihi - ilo + 1;
    double freq = 1;
    for (int k = 0; k < ShimmerField::kOctaves; k++)
    {
        field.z[k] = SplitNoiseCoord(freq * ctx.noise_time);
        for (int i = 0; i < field.span; i++)
            field.axis[k][i] = SplitNoiseCoord(freq * ((double)(ilo + i) * 0.05));
        freq *= 2;
    }
    field.ready = true;
}

uint8_t FieldShimmer(const CellContext& ctx, int cx, int cy, uint8_t fi)
{
    double rx, ry;
    WaterPoint(ctx, cx, cy, &rx, &ry);
    if (field.ready && rx >= field.lo && ry >= field.lo && rx < field.lo + field.span && ry < field.lo + field.span)
    {
        const int ix = (int)rx - field.lo, iy = (int)ry - field.lo;
        double n = 0;
        double amp = 1;
        for (int k = 0; k < ShimmerField::kOctaves; k++)
        {
            n += amp * ImprovedNoise(field.axis[k][ix], field.axis[k][iy], field.z[k]);
            amp *= 0.5;
        }
        return ShimmerForeground(n, fi);
    }
    return ShimmerForeground(ShimmerNoise(rx, ry, ctx.noise_time), fi);
}

bool UnderWater(const CellContext& ctx, const Sample* const s[4])
{
    return ctx.water > s[0]->depth && ctx.water > s[1]->depth && ctx.water > s[2]->depth && ctx.water > s[3]->depth;
}
}  // namespace

namespace
{
// The cell (cx, cy) before the shimmer; under tells whether all four samples
// lie under water.
[[gnu::always_inline]] inline AnsiCell ConvertColour(const CellContext& ctx, int cx, int cy, bool* under)
{
    const int w = ctx.sample_w;
    const Sample* lower = ctx.grid + (size_t)(2 * cy + 2) * w + 2 * cx + 2;
    const Sample* upper = lower + w;
    const Sample* below = lower - w;
    const Sample* s[4] = {&lower[0], &lower[1], &upper[0], &upper[1]};
    const Sample& b0 = below[0];
    const Sample& b1 = below[1];

    const bool A = Raised(b0) && Raised(b1);
    const bool B = Raised(*s[2]) && Raised(*s[3]);
    const int cls = A && B ? 1 : A ? 0 : B ? 2 : 3;
    const int level = (s[0]->shade + s[1]->shade + s[2]->shade + s[3]->shade + 34) / 68;
    const int row = cls * 16 + level;

    // One bit per kind present, and whether any sample is RGB.
    const int kinds = 1 << Kind(*s[0]) | 1 << Kind(*s[1]) | 1 << Kind(*s[2]) | 1 << Kind(*s[3]);
    const int flags_or = s[0]->flags | s[1]->flags | s[2]->flags | s[3]->flags;
    const bool rgb = (flags_or & SAMPLE_RGB) != 0 || (kinds & 0x0A) == 0x0A;

    // Four samples of one look (depth aside) have the same colour: one
    // look-up serves, and an RGB cell of them is never split.
    const uint32_t key = Look(*s[0]);
    const bool uniform = Look(*s[1]) == key && Look(*s[2]) == key && Look(*s[3]) == key;
    Rgb col[4], fg[4];
    Rgb T = {{0, 0, 0}}, F = {{0, 0, 0}};
    if (uniform)
    {
        SampleColour(ctx.mats, *s[0], row, &col[0], &fg[0]);
        for (int ch = 0; ch < 3; ch++)
        {
            T.c[ch] = 4 * col[0].c[ch];
            F.c[ch] = 4 * fg[0].c[ch];
        }
    }
    else
    {
        for (int i = 0; i < 4; i++)
        {
            SampleColour(ctx.mats, *s[i], row, &col[i], &fg[i]);
            for (int ch = 0; ch < 3; ch++)
            {
                T.c[ch] += col[i].c[ch];
                F.c[ch] += fg[i].c[ch];
            }
        }
    }

    AnsiCell out;
    if (!rgb)
    {
        out.bg = (uint8_t)CubeIndex(T);
        out.fg = (uint8_t)CubeIndex(F);
        out.gl = Entry(ctx.mats, *s[0], row).gl;
        out.spare = 255;
        if (cls == 3)
        {
            const int marks = (s[0]->flags & SAMPLE_MARK ? 1 : 0) | (s[1]->flags & SAMPLE_MARK ? 2 : 0) |
                              (s[2]->flags & SAMPLE_MARK ? 4 : 0) | (s[3]->flags & SAMPLE_MARK ? 8 : 0);
            if (marks)
                out.gl = (uint8_t)linecase_glyph[marks];
        }
        if (cls == 1 || cls == 3)
        {
            // A drop inside the cell or toward the row below draws a line.
            const float lo = s[0]->depth + s[1]->depth;
            const float up = s[2]->depth + s[3]->depth;
            const float under = b0.depth + b1.depth;
            const float inner = lo - up;
            const float outer = under - lo;
            if (inner > outer)
            {
                if (inner > 16)
                {
                    out.gl = 196;
                    out.fg = (uint8_t)DarkIndex(T);
                }
            }
            else if (outer > 16)
            {
                out.gl = 95;
                out.fg = (uint8_t)DarkIndex(T);
            }
        }
    }
    else if (uniform)
    {
        out = AverageCell(T);
    }
    else
    {
        Rgb lo, up, left, right;
        for (int ch = 0; ch < 3; ch++)
        {
            lo.c[ch] = 2 * (col[0].c[ch] + col[1].c[ch]);
            up.c[ch] = 2 * (col[2].c[ch] + col[3].c[ch]);
            left.c[ch] = 2 * (col[0].c[ch] + col[2].c[ch]);
            right.c[ch] = 2 * (col[1].c[ch] + col[3].c[ch]);
        }
        int errH = 0, errV = 0;
        for (int ch = 0; ch < 3; ch++)
        {
            errH += std::abs(lo.c[ch] - 4 * col[0].c[ch]) + std::abs(lo.c[ch] - 4 * col[1].c[ch]) +
                    std::abs(up.c[ch] - 4 * col[2].c[ch]) + std::abs(up.c[ch] - 4 * col[3].c[ch]);
            errV += std::abs(left.c[ch] - 4 * col[0].c[ch]) + std::abs(left.c[ch] - 4 * col[2].c[ch]) +
                    std::abs(right.c[ch] - 4 * col[1].c[ch]) + std::abs(right.c[ch] - 4 * col[3].c[ch]);
        }
        bool split = false;
        if (errH * 1000 < errV * 999)
        {
            out = AnsiCell{AutoMatEntry(up)[0], AutoMatEntry(lo)[0], 223, 0};
            split = true;
        }
        else if (errV * 1000 < errH * 999)
        {
            out = AnsiCell{AutoMatEntry(right)[0], AutoMatEntry(left)[0], 222, 0};
            split = true;
        }
        if (!split || out.fg == out.bg)
            out = AverageCell(T);
    }

    *under = UnderWater(ctx, s);
    return out;
}
}  // namespace

AnsiCell ConvertCell(const CellContext& ctx, int cx, int cy)
{
    bool under;
    AnsiCell out = ConvertColour(ctx, cx, cy, &under);
    if (under)
    {
        double rx, ry;
        WaterPoint(ctx, cx, cy, &rx, &ry);
        out.fg = ShimmerForeground(ShimmerNoise(rx, ry, ctx.noise_time), out.fg);
    }
    return out;
}

void ConvertCells(const CellContext& ctx, int width, int height, AnsiCell* out)
{
    PrepareShimmer(ctx, width, height);
    for (int cy = 0; cy < height; cy++)
        for (int cx = 0; cx < width; cx++)
        {
            bool under;
            AnsiCell c = ConvertColour(ctx, cx, cy, &under);
            if (under)
                c.fg = FieldShimmer(ctx, cx, cy, c.fg);
            out[(size_t)cy * width + cx] = c;
        }
}

AnsiCell ClearWaterCell()
{
    const Sample clear = {CLEAR_VISUAL, CLEAR_SHADE, CLEAR_FLAGS, CLEAR_DEPTH};
    Rgb col, fg;
    SampleColour(nullptr, clear, 0, &col, &fg);
    Rgb T;
    for (int ch = 0; ch < 3; ch++)
        T.c[ch] = 4 * col.c[ch];
    return AverageCell(T);
}
