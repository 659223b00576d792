// Choice of the diagonal that splits each height cell: the diagonal along
// which the surface bends least.
#include <cstdlib>

#include "terrain/tree.h"

namespace {

// Which of the 3x3 patches owns sample/cell coordinate g: -1, 0 or +1.
int SampleOwner(int g)
{
    // Samples 0 and 4 lie on shared borders and count as the centre's own, so only positions
    // beyond them are read from a neighbour.
    return g < 0 ? -1 : g > HEIGHT_CELLS ? 1 : 0;
}

int CellOwner(int c)
{
    return c < 0 ? -1 : c >= HEIGHT_CELLS ? 1 : 0;
}

int Clamp(int v)
{
    return v < 0 ? 0 : v > HEIGHT_CELLS ? HEIGHT_CELLS : v;
}

}  // namespace

void Tap3x3::Update()
{
    const Patch* centre = p[4];
    if (!centre)
        return;
    // Heights at sample positions -2..6 around the centre's sample (0, 0).
    int H[9][9];
    for (int gy = -2; gy <= 6; gy++)
        for (int gx = -2; gx <= 6; gx++)
        {
            const int cx = SampleOwner(gx), cy = SampleOwner(gy);
            const Patch* src = p[(cx + 1) + 3 * (cy + 1)];
            int h;
            // Neighbours start 4 samples apart, so gx = -2 reads column 2 of the left patch. Where
            // a patch is missing, the centre's nearest border sample is repeated outwards.
            if (src)
                h = src->height[(gx - 4 * cx) + 5 * (gy - 4 * cy)];
            else
                h = centre->height[Clamp(gx) + 5 * Clamp(gy)];
            H[gy + 2][gx + 2] = h;
        }
    auto at = [&H](int gx, int gy) { return H[gy + 2][gx + 2]; };
    for (int y = -1; y <= HEIGHT_CELLS; y++)
        for (int x = -1; x <= HEIGHT_CELLS; x++)
        {
            const int ox = CellOwner(x), oy = CellOwner(y);
            Patch* owner = p[(ox + 1) + 3 * (oy + 1)];
            if (!owner)
                continue;
            // a and b are both 0 on any plane, and a tie clears the bit. Raising (x + 1, y) and
            // (x, y + 1) by 10 on flat ground gives a = -40 and b = -20, so the bit is set and the
            // split follows the ridge.
            const int a = at(x - 1, y - 1) + at(x, y - 1) + at(x - 1, y) + at(x + 2, y + 2) + at(x + 2, y + 1) +
                          at(x + 1, y + 2) - at(x, y) - at(x + 1, y + 1) - 2 * at(x + 1, y) - 2 * at(x, y + 1);
            const int b = at(x + 1, y - 1) + at(x + 2, y - 1) + at(x + 2, y) + at(x - 1, y + 1) + at(x - 1, y + 2) +
                          at(x, y + 2) - at(x + 1, y) - at(x, y + 1) - 2 * at(x, y) - 2 * at(x + 1, y + 1);
            // Cell x = -1 belongs to the left patch as its column 3.
            const uint16_t bit = uint16_t(1 << ((x - 4 * ox) + 4 * (y - 4 * oy)));
            if (std::abs(b) < std::abs(a))
                owner->diag |= bit;
            else
                owner->diag &= uint16_t(~bit);
        }
}

void UpdateDiagonalsAround(Patch* p)
{
    // Offset (0, 0) puts p itself in element 4, and a null p leaves that element null, so Update
    // returns at once.
    Tap3x3 tap;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            tap.p[(dx + 1) + 3 * (dy + 1)] = GetTerrainNeighbor(p, dx, dy);
    tap.Update();
}
