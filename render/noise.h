#pragma once
// Improved gradient noise for the water shimmer, with its permutation table
// (built before main runs, read-only afterwards) and its clock.
#include <cmath>
#include <cstdint>

#include "render/dispatch.h"
#if defined(VORNIC_X86)
#include <emmintrin.h>
#endif

// The permutation of 0..255, repeated.
extern uint8_t pn[512];

// Fills pn (and pn_pair below) on the first call; later calls do nothing.
// Called once during static initialisation, before any thread can draw.
void BuildNoiseTable();

// A shimmer clock t: advances 0.02 per 16666 microseconds, restarts at 1e12.
void AdvanceNoiseClock(double* t, int dt);

// One coordinate of a noise input taken apart: its lattice cell (floor AND
// 255), the fraction inside the cell and the fade of that fraction.
struct NoiseCoord
{
    int lattice;
    double frac;
    double fade;
};

NoiseCoord SplitNoiseCoord(double c);

// Gradient noise at (x, y, z), roughly -1..1.
double ImprovedNoise(double x, double y, double z);

// The gradient of the low 4 bits
// h of a hash is (gx, gy, gz), two components of it 1 or -1 and one 0: the
// components u (x for h < 8, else y) and v (y for h < 4, x for 12 and 14,
// else z), negated by bits 0 and 1. A gradient value is the same sum of the
// same two terms as ±u ± v, only a zero may take the other sign, which no
// later step tells apart. Tables rather than branches, since the hashes are
// random and branches on them would mostly be mispredicted; the two z planes
// go side by side.
struct NoiseGradients
{
    double gx[16], gy[16], gz[16];
};
constexpr NoiseGradients kNoiseGradients = {
    {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0},
    {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1},
    {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 1, 0, -1},
};

// The gradients of both z planes of a hash index a side by side: lane 0 for
// the hash pn[a], lane 1 for pn[a + 1], by the pair of their low 4 bits.
struct alignas(16) NoiseGradientPair
{
    double gx[2], gy[2], gz[2];
};
struct NoiseGradientPairs
{
    NoiseGradientPair pair[256];  // by h0 | h1 << 4
};
constexpr NoiseGradientPairs MakeNoiseGradientPairs()
{
    NoiseGradientPairs t{};
    for (int i = 0; i < 256; i++)
    {
        const int h0 = i & 15, h1 = i >> 4;
        t.pair[i] = {{kNoiseGradients.gx[h0], kNoiseGradients.gx[h1]},
                     {kNoiseGradients.gy[h0], kNoiseGradients.gy[h1]},
                     {kNoiseGradients.gz[h0], kNoiseGradients.gz[h1]}};
    }
    return t;
}
inline constexpr NoiseGradientPairs kNoiseGradientPairs = MakeNoiseGradientPairs();
// (pn[a] & 15) | (pn[a + 1] & 15) << 4 for every hash index a of a corner.
extern uint8_t pn_pair[511];

// The noise inside one lattice cell from the gradient pairs of its four
// (x, y) corners, both z planes each: p00 at (x, y), p10 at (x - 1, y), p01
// at (x, y - 1), p11 at (x - 1, y - 1); x, y, z the fractions, u, v, w
// their fades.
inline double BlendNoiseCorners(const NoiseGradientPair& p00, const NoiseGradientPair& p10,
                                const NoiseGradientPair& p01, const NoiseGradientPair& p11, double x, double y,
                                double z, double u, double v, double w)
{
#if defined(VORNIC_X86)
    const __m128d zz = _mm_set_pd(z - 1, z);
    auto corner = [&](const NoiseGradientPair& q, double xc, double yc) {
        const __m128d gx = _mm_load_pd(q.gx);
        const __m128d gy = _mm_load_pd(q.gy);
        const __m128d gz = _mm_load_pd(q.gz);
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(gx, _mm_set1_pd(xc)), _mm_mul_pd(gy, _mm_set1_pd(yc))),
                          _mm_mul_pd(gz, zz));
    };
    auto lerp = [](__m128d t, __m128d a, __m128d b) { return _mm_add_pd(a, _mm_mul_pd(t, _mm_sub_pd(b, a))); };
    const __m128d uu = _mm_set1_pd(u), vv = _mm_set1_pd(v);
    const __m128d lo = lerp(uu, corner(p00, x, y), corner(p10, x - 1, y));
    const __m128d hi = lerp(uu, corner(p01, x, y - 1), corner(p11, x - 1, y - 1));
    const __m128d m = lerp(vv, lo, hi);
    const double m0 = _mm_cvtsd_f64(m), m1 = _mm_cvtsd_f64(_mm_unpackhi_pd(m, m));
    return m0 + w * (m1 - m0);
#else
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    double m[2];
    for (int lane = 0; lane < 2; lane++)
    {
        const double zc = lane ? z - 1 : z;
        auto corner = [&](const NoiseGradientPair& q, double xc, double yc) {
            return (q.gx[lane] * xc + q.gy[lane] * yc) + q.gz[lane] * zc;
        };
        m[lane] = lerp(v, lerp(u, corner(p00, x, y), corner(p10, x - 1, y)),
                       lerp(u, corner(p01, x, y - 1), corner(p11, x - 1, y - 1)));
    }
    return m[0] + w * (m[1] - m[0]);
#endif
}

// The same noise from coordinates already taken apart, so that what stays
// the same across many calls is split once.
inline double ImprovedNoise(const NoiseCoord& cx, const NoiseCoord& cy, const NoiseCoord& cz)
{
    const int X = cx.lattice, Y = cy.lattice, Z = cz.lattice;
    const int A = pn[X] + Y, AA = pn[A] + Z, AB = pn[A + 1] + Z;
    const int B = pn[X + 1] + Y, BA = pn[B] + Z, BB = pn[B + 1] + Z;
    const NoiseGradientPair* g = kNoiseGradientPairs.pair;
    return BlendNoiseCorners(g[pn_pair[AA]], g[pn_pair[BA]], g[pn_pair[AB]], g[pn_pair[BB]], cx.frac, cy.frac, cz.frac,
                             cx.fade, cy.fade, cz.fade);
}
