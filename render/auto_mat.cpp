// The table that draws each 15-bit colour as two cube colours and a
// shading glyph between them.
#include <cmath>

#include "render/stages.h"

// Fills a table, before main runs, that gives for each 15-bit colour two colour cube indices and a
// glyph mixing them. For each colour, create_auto_mat takes the cube cell around it, finds the
// pair of cell corners whose connecting line passes nearest, and turns the position along that
// line into a glyph. Each entry holds the nearer corner, the farther corner and the glyph, in that
// order.
unsigned char auto_mat[32 * 32 * 32 * 3];
int auto_mat_result;

namespace {
// The shading ramp from the nearer colour toward the farther one.
const unsigned char glyph[7] = {32, 46, 46, 58, 58, 37, 0};

struct Levels
{
    int flo[32];  // (5 v) / 31: the cube level at or below 5-bit level v
    Levels()
    {
        // Integer division rounds down: 6 gives 30 / 31 = 0, 7 gives 35 / 31 = 1, and only 31
        // reaches 5.
        for (int v = 0; v < 32; v++)
            flo[v] = 5 * v / 31;
    }
};
const Levels levels;

// Levels 0..5 per channel give indices 16 to 16 + 180 + 30 + 5 = 231.
int Cube(const int c[3])
{
    return 16 + 36 * c[0] + 6 * c[1] + c[2];
}
}  // namespace

void create_auto_mat(unsigned char* table)
{
    for (int b = 0; b < 32; b++)
        for (int g = 0; g < 32; g++)
            for (int r = 0; r < 32; r++)
            {
                // Work in 1/31 of a cube step.
                const int q[3] = {r, g, b};
                const int P[3] = {5 * r, 5 * g, 5 * b};
                int lo[3], hi[3];
                for (int ch = 0; ch < 3; ch++)
                {
                    lo[ch] = levels.flo[q[ch]];
                    // At level 5 both bounds are equal, so some corners coincide.
                    hi[ch] = lo[ch] + 1 < 5 ? lo[ch] + 1 : 5;
                }
                int corner[8][3];
                // Bit ch of k picks the upper bound: k = 5 takes upper red, lower green, upper
                // blue.
                for (int k = 0; k < 8; k++)
                    for (int ch = 0; ch < 3; ch++)
                        corner[k][ch] = (k >> ch) & 1 ? hi[ch] : lo[ch];

                // The pair of corners whose line passes nearest the colour.
                float best = INFINITY;
                float best_t = 0;
                int best_e = 0, best_l = 1;
                for (int E = 0; E < 7; E++)
                    for (int L = E + 1; L < 8; L++)
                    {
                        int d[3], s[3];
                        for (int ch = 0; ch < 3; ch++)
                        {
                            d[ch] = P[ch] - 31 * corner[E][ch];
                            s[ch] = 31 * (corner[L][ch] - corner[E][ch]);
                        }
                        const int X = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
                        const int ds = d[0] * s[0] + d[1] * s[1] + d[2] * s[2];
                        // The projection onto the line, 0 at corner E and 1 at corner L.
                        // Coinciding corners have X = 0 and would divide by zero.
                        const float t = X ? (float)ds / (float)X : 0.0f;
                        float sum = 0;
                        for (int ch = 0; ch < 3; ch++)
                        {
                            const float e = (float)d[ch] - (float)s[ch] * t;
                            sum += e * e;
                        }
                        const float dist = std::sqrt(sum);
                        // The strict comparison keeps the first pair on a tie.
                        if (dist < best)
                        {
                            best = dist;
                            best_t = t;
                            best_e = E;
                            best_l = L;
                        }
                    }

                // Rounds to twelve steps, 0 to 11. Red 10 alone lies at 50 between 31 and 62: t =
                // 19 / 31, pos = 7, glyph[4] = 58, and the entry is 88, 52, 58.
                const int pos = (int)std::floor(11.0f * best_t + 0.5f);
                unsigned char gl = 32;
                if (pos >= 0 && pos <= 5)
                    gl = glyph[pos];
                else if (pos >= 6 && pos <= 11)
                    gl = glyph[11 - pos];
                unsigned char* e = table + 3 * (1024 * b + 32 * g + r);
                const int near = pos <= 5 ? best_e : best_l;
                const int far = pos <= 5 ? best_l : best_e;
                e[0] = (unsigned char)Cube(corner[near]);
                e[1] = (unsigned char)Cube(corner[far]);
                e[2] = gl;
            }
}

namespace {
struct AutoMatInit
{
    AutoMatInit()
    {
        create_auto_mat(auto_mat);
        auto_mat_result = 1;
    }
};
// Must stay below levels: objects in one source file are constructed in order of definition, and
// the fill reads levels.
const AutoMatInit auto_mat_init;
}  // namespace
