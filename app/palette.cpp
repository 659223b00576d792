// The colours of the 256 palette indices the cells are drawn in.
#include "app/app.h"

namespace {
struct Palette
{
    uint8_t rgb[256][3];
};

constexpr Palette MakePalette()
{
    Palette pal{};
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++)
            {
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
