// Heights of a new patch: border samples shared with its neighbours, free
// corners and edges, and the inner samples blended from the border.
#include <cmath>

#include "terrain/tree.h"

namespace {

void Interpolate(uint16_t h[25], int a, int b, int first, int step)
{
    const int ha = h[a], hb = h[b];
    // Adding 2 before the shift rounds to the nearest integer. Ends of 10 and 20 give 13, 15 and
    // 18.
    h[first] = uint16_t((3 * ha + hb + 2) >> 2);
    h[first + step] = uint16_t((2 * ha + 2 * hb + 2) >> 2);
    h[first + 2 * step] = uint16_t((ha + 3 * hb + 2) >> 2);
}

}  // namespace

void StitchBorder(Patch* const nb[8], int mask, uint16_t z, uint16_t h[25])
{
    for (int n = 0; n < 8; n++)
    {
        if (!nb[n])
            continue;
        const uint16_t* s = nb[n]->height;
        // Adjacent patches store their common border twice, so the samples are copied from the
        // opposite side: the patch below (n = 1) gives its top row 20..24 to row 0 here.
        switch (n)
        {
        case 0: h[0] = s[24]; break;
        case 1:
            for (int i = 0; i < 5; i++)
                h[i] = s[20 + i];
            break;
        case 2: h[4] = s[20]; break;
        case 3:
            for (int j = 0; j < 5; j++)
                h[4 + 5 * j] = s[5 * j];
            break;
        case 4: h[24] = s[0]; break;
        case 5:
            for (int i = 0; i < 5; i++)
                h[20 + i] = s[i];
            break;
        case 6: h[20] = s[4]; break;
        case 7:
            for (int j = 0; j < 5; j++)
                h[5 * j] = s[4 + 5 * j];
            break;
        }
    }
    // A corner is shared with three other patches; 0x83 covers directions 0, 1 and 7. z is used
    // only if none of them exists. The corners must be settled before the free edges are
    // interpolated between them.
    if (!(mask & 0x83))
        h[0] = z;
    if (!(mask & 0x0E))
        h[4] = z;
    if (!(mask & 0x38))
        h[24] = z;
    if (!(mask & 0xE0))
        h[20] = z;
    if (!(mask & 0x02))
        Interpolate(h, 0, 4, 1, 1);
    if (!(mask & 0x08))
        Interpolate(h, 4, 24, 9, 5);
    if (!(mask & 0x20))
        Interpolate(h, 20, 24, 21, 1);
    if (!(mask & 0x80))
        Interpolate(h, 0, 20, 5, 5);
}

void FillInner(uint16_t h[25])
{
    for (int j = 1; j <= 3; j++)
        for (int i = 1; i <= 3; i++)
        {
            double sum_w = 0, sum_wh = 0;
            for (int bj = 0; bj <= 4; bj++)
                for (int bi = 0; bi <= 4; bi++)
                {
                    if (bi != 0 && bi != 4 && bj != 0 && bj != 4)
                        continue;
                    // Weights fall with distance, which is at least 1 between an inner and a
                    // border sample, so there is no division by zero. Only border samples are
                    // read, so writing inner ones in place does not affect later results.
                    const double w = 1.0 / std::sqrt(double((i - bi) * (i - bi) + (j - bj) * (j - bj)));
                    sum_w += w;
                    sum_wh += w * h[bi + 5 * bj];
                }
            h[i + 5 * j] = uint16_t(std::round(sum_wh / sum_w));
        }
}
