#include "render/noise.h"
#include "render/render.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

uint8_t pn[512];
double pn_time;

namespace
{
bool pn_built;

double Fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double Lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

double Grad(int hash, double x, double y, double z)
{
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : h == 12 || h == 14 ? x : z;
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// floor(c) AND 255 without converting huge or non-finite values to int.
int Lattice(double c)
{
    if (!std::isfinite(c))
        return 0;
    double m = std::fmod(std::floor(c), 256.0);
    if (m < 0)
        m += 256.0;
    return (int)m;
}

double Frac(double c)
{
    return std::isfinite(c) ? c - std::floor(c) : 0.0;
}
}  // namespace

void BuildNoiseTable()
{
    if (pn_built)
        return;
    uint8_t p[256];
    std::iota(p, p + 256, 0);
    std::minstd_rand0 gen;
    std::shuffle(p, p + 256, gen);
    for (int i = 0; i < 256; i++)
        pn[i] = pn[256 + i] = p[i];
    pn_built = true;
}

void AdvanceNoiseClock(int dt)
{
    pn_time += dt * 0.02 / 16666.0;
    if (pn_time >= 1e12)
        pn_time = 0;
}

double ImprovedNoise(double x, double y, double z)
{
    const int X = Lattice(x), Y = Lattice(y), Z = Lattice(z);
    x = Frac(x);
    y = Frac(y);
    z = Frac(z);
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    const int A = pn[X] + Y, AA = pn[A] + Z, AB = pn[A + 1] + Z;
    const int B = pn[X + 1] + Y, BA = pn[B] + Z, BB = pn[B + 1] + Z;
    return Lerp(w,
                Lerp(v, Lerp(u, Grad(pn[AA], x, y, z), Grad(pn[BA], x - 1, y, z)),
                     Lerp(u, Grad(pn[AB], x, y - 1, z), Grad(pn[BB], x - 1, y - 1, z))),
                Lerp(v, Lerp(u, Grad(pn[AA + 1], x, y, z - 1), Grad(pn[BA + 1], x - 1, y, z - 1)),
                     Lerp(u, Grad(pn[AB + 1], x, y - 1, z - 1), Grad(pn[BB + 1], x - 1, y - 1, z - 1))));
}

void SetNoiseClock(double t)
{
    pn_time = t;
}
