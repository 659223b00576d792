// The marker of a picked point drawn over a finished frame: the point's cell
// and a circle around it on the ground, in colours that stand out from
// whatever the picture shows there.
#include <cmath>

#include "render/pipeline.h"
#include "terrain/terrain.h"

namespace {

constexpr uint8_t kBlack = 16;   // the colour cube's corners
constexpr uint8_t kWhite = 231;  // (16 + 36 r + 6 g + b, levels 0 to 5)
constexpr uint8_t kPointGlyph = 'X';
constexpr uint8_t kRingGlyph = 0xFE;  // code page 437's small square

// The ground's height at (x, y), or fallback where no patch is.
double GroundHeight(Terrain* t, double x, double y, double fallback)
{
    const double px = std::floor(x / 8), py = std::floor(y / 8);
    if (!t || !(std::fabs(px) < (1 << 24) && std::fabs(py) < (1 << 24)))
        return fallback;
    Patch* p = GetTerrainPatch(t, (int)px, (int)py);
    const double z = HitTerrain(p, (x - 8 * px) / 8, (y - 8 * py) / 8);
    return z >= 0 ? z : fallback;
}

// A dot in black on a light background, white on a dark one. Outside the
// cube the window and the terminal show different colours, so the cell
// gets a background of its own.
void MarkRing(AnsiCell* c)
{
    c->gl = kRingGlyph;
    if (c->bg < 16 || c->bg > 231)
    {
        c->bg = kBlack;
        c->fg = kWhite;
        return;
    }
    const int i = c->bg - 16;
    const int light = 299 * (i / 36) + 587 * (i / 6 % 6) + 114 * (i % 6);
    c->fg = light >= 2500 ? kBlack : kWhite;
}

}  // namespace

void MarkPoint(const Renderer* r, Terrain* terrain, const double p[3], double radius, AnsiCell* out, int width,
               int height)
{
    int at[2];
    if (!out || !p)
        return;
    if (radius > 0 && std::isfinite(radius))
    {
        // About one point per cell along the circle: a picture's cell spans
        // two samples, a world unit 4 s of them.
        const double s = std::sqrt(r ? r->first_view[0] * r->first_view[0] + r->first_view[2] * r->first_view[2] : 0);
        const double around = 2 * 3.14159265358979323846 * radius * 4 * s / 1.5;
        const int n = around < 12 ? 12 : around > 2048 ? 2048 : (int)around;
        int last[2] = {-1, -1};
        for (int k = 0; k < n; k++)
        {
            const double a = 2 * 3.14159265358979323846 * k / n;
            const double q[3] = {p[0] + radius * std::cos(a), p[1] + radius * std::sin(a), 0};
            const double on[3] = {q[0], q[1], GroundHeight(terrain, q[0], q[1], p[2])};
            if (!GetPointCell(r, width, height, on, at) || (at[0] == last[0] && at[1] == last[1]))
                continue;
            last[0] = at[0];
            last[1] = at[1];
            MarkRing(&out[(size_t)at[1] * width + at[0]]);
        }
    }
    if (GetPointCell(r, width, height, p, at))
    {
        AnsiCell& c = out[(size_t)at[1] * width + at[0]];
        c.gl = kPointGlyph;
        c.fg = kWhite;
        c.bg = kBlack;
    }
}
