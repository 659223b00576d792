// The palettes: the colours of the 256 indices the cells are drawn in, and
// the 16 standard colours.
#include "term/term.h"

namespace {
// A function cannot return a bare array, so the struct carries the table out of MakePalette.
struct Palette
{
    uint8_t rgb[256][3];
};

constexpr Palette MakePalette()
{
    // The zeroing matters: the loops below write only 16..231, and the other entries stay black.
    Palette pal{};
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++)
            {
                // Blue varies fastest: r 5, g 2, b 0 gives index 16 + 180 + 12 = 208, coloured
                // 255, 102, 0.
                uint8_t* c = pal.rgb[16 + 36 * r + 6 * g + b];
                c[0] = (uint8_t)(51 * r);
                c[1] = (uint8_t)(51 * g);
                c[2] = (uint8_t)(51 * b);
            }
    return pal;
}

constexpr Palette palette = MakePalette();
}  // namespace

const uint8_t (&pal_rgba)[256][3] = palette.rgb;

const uint8_t standard_rgb[16][3] = {
    {0, 0, 0},     {170, 0, 0},     {0, 170, 0},    {170, 85, 0},    {0, 0, 170},   {170, 0, 170},
    {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85},   {85, 255, 85}, {255, 255, 85},
    {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255},
};

int NearestStandard(const uint8_t rgb[3])
{
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always taken
    // first.
    int best = 0, best_d = 1 << 30;
    for (int k = 0; k < 16; k++)
    {
        int d = 0;
        for (int c = 0; c < 3; c++)
            d += (rgb[c] - standard_rgb[k][c]) * (rgb[c] - standard_rgb[k][c]);
        if (d < best_d)
        {
            best = k;
            best_d = d;
        }
    }
    return best;
}
