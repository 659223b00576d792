// Hashes, a random number generator and value noise, all from a seed.
#include "tools/gen/gen.h"

#include <cmath>

uint32_t HashInts(uint32_t seed, int32_t a, int32_t b)
{
    // Coordinates are cast to unsigned so that negative ones wrap in a defined way instead of
    // overflowing.
    uint32_t h = seed * 0x9E3779B1u ^ (uint32_t)a * 0x85EBCA77u ^ (uint32_t)b * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

uint64_t Rng::Next()
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::Unit()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // can be 0 but never 1.
    return (double)(Next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::Range(double lo, double hi)
{
    return lo + (hi - lo) * Unit();
}

int Rng::Int(int n)
{
    // For n of zero or less no number is drawn, so the generator's state does not advance.
    return n <= 0 ? 0 : (int)(Next() % (uint64_t)n);
}

static double Lattice(uint32_t seed, int x, int y)
{
    return HashInts(seed, x, y) * (2.0 / 4294967295.0) - 1.0;
}

double ValueNoise(uint32_t seed, double x, double y)
{
    // Floor, not truncation, keeps cells even across zero: x = -0.25 gives cell -1 and u = 0.75.
    double fx = std::floor(x), fy = std::floor(y);
    int ix = (int)fx, iy = (int)fy;
    double u = x - fx, v = y - fy;
    // Quintic fade keeps the slope continuous across lattice lines.
    u = u * u * u * (u * (u * 6 - 15) + 10);
    v = v * v * v * (v * (v * 6 - 15) + 10);
    double a = Lattice(seed, ix, iy), b = Lattice(seed, ix + 1, iy);
    double c = Lattice(seed, ix, iy + 1), d = Lattice(seed, ix + 1, iy + 1);
    return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

double Fbm(uint32_t seed, double x, double y, double wavelength, int octaves)
{
    double sum = 0, amp = 1, norm = 0, f = 1.0 / wavelength;
    for (int o = 0; o < octaves; o++)
    {
        sum += amp * ValueNoise(seed + 977u * (uint32_t)o, x * f, y * f);
        norm += amp;
        amp *= 0.5;
        f *= 2.0;
    }
    // Dividing by the summed amplitudes (1.75 for three octaves) keeps the result within -1 to 1;
    // octaves must be at least 1.
    return sum / norm;
}
