#include "render/shimmer.h"

#include <cmath>

#include "render/noise.h"

namespace
{
// Moves the foreground one step brighter or darker in red and green by the
// shimmer noise n.
uint8_t ShiftForeground(double n, uint8_t fi)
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
        return ShiftForeground(n, fi);
    }
    return ShiftForeground(ShimmerNoise(rx, ry, ctx.noise_time), fi);
}

}  // namespace

uint8_t ShimmerForeground(const CellContext& ctx, int cx, int cy, uint8_t fg)
{
    double rx, ry;
    WaterPoint(ctx, cx, cy, &rx, &ry);
    return ShiftForeground(ShimmerNoise(rx, ry, ctx.noise_time), fg);
}

void ShimmerCells(const CellContext& ctx, int width, int height, const int32_t* cells, size_t count, AnsiCell* out)
{
    PrepareShimmer(ctx, width, height);
    for (size_t k = 0; k < count; k++)
    {
        AnsiCell& c = out[cells[k]];
        c.fg = FieldShimmer(ctx, cells[k] % width, cells[k] / width, c.fg);
    }
}
