#pragma once
// Improved gradient noise for the water shimmer, with its permutation table
// and clock.
#include <cmath>
#include <cstdint>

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
// the same across many calls is split once.
inline double ImprovedNoise(const NoiseCoord& cx, const NoiseCoord& cy, const NoiseCoord& cz)
{
    struct Local
    {
        static double Lerp(double t, double a, double b) { return a + t * (b - a); }
        // The gradient of the low 4 bits of the hash: u = x for h < 8,
        // else y; v = y for h < 4, x for 12 and 14, else z; bits 0 and 1
        // negate u and v. Read from tables, since the hashes are random
        // and branches on them would mostly be mispredicted.
        static double Grad(int hash, double x, double y, double z)
        {
            static constexpr signed char kU[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
            static constexpr signed char kV[16] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2};
            static constexpr double kSu[16] = {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
            static constexpr double kSv[16] = {1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1};
            const int h = hash & 15;
            const double c[3] = {x, y, z};
            return kSu[h] * c[kU[h]] + kSv[h] * c[kV[h]];
        }
    };
    const double x = cx.frac, y = cy.frac, z = cz.frac;
    const double u = cx.fade, v = cy.fade, w = cz.fade;
    const int X = cx.lattice, Y = cy.lattice, Z = cz.lattice;
    const int A = pn[X] + Y, AA = pn[A] + Z, AB = pn[A + 1] + Z;
    const int B = pn[X + 1] + Y, BA = pn[B] + Z, BB = pn[B + 1] + Z;
    return Local::Lerp(
        w,
        Local::Lerp(v, Local::Lerp(u, Local::Grad(pn[AA], x, y, z), Local::Grad(pn[BA], x - 1, y, z)),
                    Local::Lerp(u, Local::Grad(pn[AB], x, y - 1, z), Local::Grad(pn[BB], x - 1, y - 1, z))),
        Local::Lerp(v, Local::Lerp(u, Local::Grad(pn[AA + 1], x, y, z - 1), Local::Grad(pn[BA + 1], x - 1, y, z - 1)),
                    Local::Lerp(u, Local::Grad(pn[AB + 1], x, y - 1, z - 1),
                                Local::Grad(pn[BB + 1], x - 1, y - 1, z - 1))));
}
