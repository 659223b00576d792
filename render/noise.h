#pragma once
// Improved gradient noise for the water shimmer, with its permutation table
// and clock.
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The permutation of 0..255, repeated.
extern uint8_t pn[512];
// Shimmer clock: advances 0.02 per 16666 microseconds, restarts at 1e12.
extern double pn_time;

// Fills pn on the first call; later calls do nothing.
void BuildNoiseTable();

void AdvanceNoiseClock(int dt);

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

// The same noise from coordinates already taken apart, so that what stays
// the same across many calls is split once. The gradient of the low 4 bits
// h of a hash is (gx, gy, gz), two components of it 1 or -1 and one 0: the
// components u (x for h < 8, else y) and v (y for h < 4, x for 12 and 14,
// else z), negated by bits 0 and 1. A gradient value is the same sum of the
// same two terms as ±u ± v, only a zero may take the other sign, which no
// later step tells apart. Tables rather than branches, since the hashes are
// random and branches on them would mostly be mispredicted; with SSE2 the
// two z planes go side by side.
struct NoiseGradients
{
    double gx[16], gy[16], gz[16];
};
constexpr NoiseGradients kNoiseGradients = {
    {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0},
    {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1},
    {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 1, 0, -1},
};

#if defined(__SSE2__)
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
#endif

inline double ImprovedNoise(const NoiseCoord& cx, const NoiseCoord& cy, const NoiseCoord& cz)
{
    const double x = cx.frac, y = cy.frac, z = cz.frac;
    const double u = cx.fade, v = cy.fade, w = cz.fade;
    const int X = cx.lattice, Y = cy.lattice, Z = cz.lattice;
    const int A = pn[X] + Y, AA = pn[A] + Z, AB = pn[A + 1] + Z;
    const int B = pn[X + 1] + Y, BA = pn[B] + Z, BB = pn[B + 1] + Z;
#if defined(__SSE2__)
    const __m128d zz = _mm_set_pd(z - 1, z);
    // Gradient values at the corner (x', y') of both z planes, hashes a
    // (plane z) and a + 1 (plane z - 1).
    auto corner = [&](int a, double xc, double yc) {
        const NoiseGradientPair& q = kNoiseGradientPairs.pair[pn_pair[a]];
        const __m128d gx = _mm_load_pd(q.gx);
        const __m128d gy = _mm_load_pd(q.gy);
        const __m128d gz = _mm_load_pd(q.gz);
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(gx, _mm_set1_pd(xc)), _mm_mul_pd(gy, _mm_set1_pd(yc))),
                          _mm_mul_pd(gz, zz));
    };
    auto lerp = [](__m128d t, __m128d a, __m128d b) { return _mm_add_pd(a, _mm_mul_pd(t, _mm_sub_pd(b, a))); };
    const __m128d uu = _mm_set1_pd(u), vv = _mm_set1_pd(v);
    const __m128d lo = lerp(uu, corner(AA, x, y), corner(BA, x - 1, y));
    const __m128d hi = lerp(uu, corner(AB, x, y - 1), corner(BB, x - 1, y - 1));
    const __m128d m = lerp(vv, lo, hi);
    const double m0 = _mm_cvtsd_f64(m), m1 = _mm_cvtsd_f64(_mm_unpackhi_pd(m, m));
    return m0 + w * (m1 - m0);
#else
    const NoiseGradients& g = kNoiseGradients;
    auto grad = [&](int hash, double xc, double yc, double zc) {
        const int h = hash & 15;
        return (g.gx[h] * xc + g.gy[h] * yc) + g.gz[h] * zc;
    };
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    return lerp(w,
                lerp(v, lerp(u, grad(pn[AA], x, y, z), grad(pn[BA], x - 1, y, z)),
                     lerp(u, grad(pn[AB], x, y - 1, z), grad(pn[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(pn[AA + 1], x, y, z - 1), grad(pn[BA + 1], x - 1, y, z - 1)),
                     lerp(u, grad(pn[AB + 1], x, y - 1, z - 1), grad(pn[BB + 1], x - 1, y - 1, z - 1))));
#endif
}
