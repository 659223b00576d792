// Improved noise and its permutation tables, and the noise clock.
#include "render/noise.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

// Shuffles 0..255 into a doubled table, then splits coordinates into the cell, fraction and fade
// that the header's overload hashes and blends. Doubling lets sums such as pn[X] + Y, at most 510,
// index without wrapping. The clock touches only its caller's value.
uint8_t pn[512];
uint8_t pn_pair[511];

namespace {
bool pn_built;

// The tables are there before main, as auto_mat is.
struct NoiseInit
{
    NoiseInit() { BuildNoiseTable(); }
};
const NoiseInit noise_init;

double Fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}
}  // namespace

void BuildNoiseTable()
{
    if (pn_built)
        return;
    uint8_t p[256];
    std::iota(p, p + 256, 0);
    // Default-seeded, so every run of a build gets the same permutation.
    std::minstd_rand0 gen;
    std::shuffle(p, p + 256, gen);
    for (int i = 0; i < 256; i++)
        pn[i] = pn[256 + i] = p[i];
    // Stops at 510 because each entry also reads pn[a + 1].
    for (int a = 0; a < 511; a++)
        pn_pair[a] = (uint8_t)((pn[a] & 15) | (pn[a + 1] & 15) << 4);
    pn_built = true;
}

void AdvanceNoiseClock(double* t, int dt)
{
    *t += dt * 0.02 / 16666.0;
    if (*t >= 1e12)
        *t = 0;
}

NoiseCoord SplitNoiseCoord(double c)
{
    if (!std::isfinite(c))
        return NoiseCoord{0, 0.0, 0.0};
    const double f = std::floor(c);
    int lattice;
    // Within this range the mask wraps negatives too: -1.25 floors to -2, giving cell 254 and
    // fraction 0.75. Larger values could overflow the integer cast, so fmod wraps them first.
    if (f > -2147483648.0 && f < 2147483648.0)
        lattice = (int)(int64_t)f & 255;
    else
    {
        double m = std::fmod(f, 256.0);
        if (m < 0)
            m += 256.0;
        lattice = (int)m;
    }
    const double frac = c - f;
    return NoiseCoord{lattice, frac, Fade(frac)};
}

double ImprovedNoise(double x, double y, double z)
{
    return ImprovedNoise(SplitNoiseCoord(x), SplitNoiseCoord(y), SplitNoiseCoord(z));
}
