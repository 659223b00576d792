#include "tools/gen/gen.h"

#include "core/game.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Each material is designed at the light level of flat ground (9 under the
// game's light) and ramped from dark to bright; glyphs change with the light
// so that lit slopes read denser than shaded ones. Edge classes: 3 ordinary
// ground, 1 inside a raised area (also the player's shadow, entry 16 + k),
// 2 the front edge of a raised area (its upper samples raised), 0 the cell
// just behind one (the samples below it raised).

namespace {

struct Rgb
{
    int r, g, b;
};

struct Design
{
    Rgb bg, fg;
    uint8_t glyph[4];  // by light band: levels 0-3, 4-7, 8-11, 12-15
    bool raised;       // hedges, walls, crop rows
    Rgb front_bg, front_fg;  // raised: the side facing the camera
    uint8_t front_glyph;
};

Design Ground(Rgb bg, Rgb fg, uint8_t g0, uint8_t g1, uint8_t g2, uint8_t g3)
{
    return Design{bg, fg, {g0, g1, g2, g3}, false, {0, 0, 0}, {0, 0, 0}, 0};
}

Design Raised(Rgb bg, Rgb fg, uint8_t top, Rgb front_bg, Rgb front_fg, uint8_t front)
{
    return Design{bg, fg, {top, top, top, top}, true, front_bg, front_fg, front};
}

Design DesignOf(int m)
{
    switch (m)
    {
    case MAT_MEADOW: return Ground({51, 150, 45}, {250, 240, 110}, '.', ',', '*', '\'');
    case MAT_DARK_GRASS: return Ground({35, 120, 40}, {80, 170, 60}, ' ', '"', '"', '"');
    case MAT_SAND: return Ground({215, 195, 120}, {250, 240, 170}, ' ', '.', '.', ':');
    case MAT_WET_SHORE: return Ground({150, 130, 80}, {90, 110, 150}, ' ', '~', '~', '-');
    case MAT_PATH: return Ground({150, 100, 50}, {205, 160, 100}, ' ', '.', ':', '.');
    case MAT_ROCK: return Ground({105, 100, 95}, {160, 155, 150}, '.', ':', '%', '%');
    case MAT_SCREE: return Ground({118, 116, 112}, {170, 168, 160}, '.', ',', ';', ':');
    case MAT_SNOW: return Ground({215, 222, 240}, {160, 175, 215}, '.', '\'', '.', '`');
    case MAT_FOREST: return Ground({30, 80, 20}, {100, 60, 20}, ' ', ',', '`', '\'');
    case MAT_PLANKS: return Ground({150, 100, 50}, {90, 55, 20}, '-', '=', '=', '=');
    case MAT_COBBLE: return Ground({140, 135, 120}, {80, 80, 80}, '.', 'o', 'o', 'o');
    case MAT_FIELD: return Raised({105, 70, 35}, {160, 210, 60}, '"', {70, 45, 20}, {140, 190, 50}, 220);
    case MAT_HEDGE: return Raised({20, 100, 20}, {60, 160, 50}, 5, {10, 55, 10}, {30, 100, 30}, 178);
    case MAT_WALL: return Raised({150, 145, 135}, {95, 90, 85}, 254, {100, 95, 90}, {60, 55, 50}, 177);
    default: return Ground({50, 150, 50}, {100, 205, 60}, ' ', '.', ',', '\'');  // grass
    }
}

// Brightness of a light level; flat ground (level 9) shows the design.
// Above it colours brighten slowly and pale a little rather than saturate.
double Ramp(int level)
{
    return level <= 9 ? 0.12 + 0.88 * level / 9.0 : 1.0 + 0.06 * (level - 9);
}

double Pale(int level)
{
    return level <= 9 ? 0.0 : 0.035 * (level - 9);
}

uint8_t Channel(double v)
{
    return (uint8_t)std::clamp((int)std::lround(v), 0, 255);
}

int CubeLevel(int v)
{
    return (4 * v + 102) / 204;  // what the renderer makes of four equal samples
}

// Scales a colour and keeps the foreground at least one cube step away from
// the background so that the glyph stays visible.
void Shade(MatCell& c, Rgb bg, Rgb fg, double k, double pale, uint8_t glyph)
{
    auto tone = [&](int v) { return Channel(v * k + (255 - v * k) * pale); };
    c.bg[0] = tone(bg.r), c.bg[1] = tone(bg.g), c.bg[2] = tone(bg.b);
    c.fg[0] = tone(fg.r), c.fg[1] = tone(fg.g), c.fg[2] = tone(fg.b);
    bool same = true;
    for (int i = 0; i < 3; i++)
        same = same && CubeLevel(c.bg[i]) == CubeLevel(c.fg[i]);
    if (same && glyph != ' ')
    {
        // Brighten the strongest foreground channel, or darken when at the top.
        int i = c.fg[0] >= c.fg[1] && c.fg[0] >= c.fg[2] ? 0 : (c.fg[1] >= c.fg[2] ? 1 : 2);
        c.fg[i] = c.fg[i] <= 204 ? (uint8_t)(c.fg[i] + 51) : (uint8_t)(c.fg[i] - 102);
    }
    c.gl = glyph;
    c.spare = 0;
}

void MakeMaterial(Material& m, int id)
{
    Design d = DesignOf(id);
    for (int level = 0; level < 16; level++)
    {
        double k = Ramp(level), p = Pale(level);
        uint8_t g = d.glyph[level / 4];
        Rgb edge = {d.bg.r / 3, d.bg.g / 3, d.bg.b / 3};
        if (!d.raised)
        {
            Shade(m.shade[3][level], d.bg, d.fg, k, p, g);
            Shade(m.shade[1][level], d.bg, d.fg, k, p, g);
            // Behind a raised area its top overhangs the lower half; in front
            // of one its dark side fills the upper half.
            Shade(m.shade[0][level], d.bg, edge, k, p, 220);
            Shade(m.shade[2][level], d.bg, edge, k, p, 223);
        }
        else
        {
            Shade(m.shade[1][level], d.bg, d.fg, k, p, g);
            Shade(m.shade[3][level], d.bg, d.fg, k, p, g);
            Shade(m.shade[2][level], d.front_bg, d.front_fg, k, p, d.front_glyph);
            Shade(m.shade[0][level], d.bg, d.fg, k * 0.8, p, 220);
        }
    }
}

}  // namespace

void MakeMaterials(Material* table)
{
    for (int i = 0; i < 256; i++)
        MakeMaterial(table[i], i < MAT_COUNT ? i : MAT_GRASS);
}

uint16_t CellVisual(const HeightField& f, int x, int y)
{
    const Places& pl = GetPlaces();
    double cx = x + 0.5, cy = y + 0.5;
    double h = f.At(cx, cy), slope = f.Slope(cx, cy);
    double n = Fbm(f.seed + 101, cx, cy, 5, 2) + 0.35 * ((HashInts(f.seed + 103, x, y) & 255) / 127.5 - 1);
    int m = MAT_GRASS;
    bool raised = false;
    auto dist = [](double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); };

    bool in_field = cx > pl.field_x0 && cx < pl.field_x1 && cy > pl.field_y0 && cy < pl.field_y1;
    bool field_rim = in_field && (cx < pl.field_x0 + 1 || cx > pl.field_x1 - 1 || cy < pl.field_y0 + 1 ||
                                  cy > pl.field_y1 - 1);
    double path = PathDistance(cx, cy);
    // Planks where the pier meets the beach.
    double landing = dist(cx, cy, pl.pier_x - 1.8 * std::cos(pl.pier_dir), pl.pier_y - 1.8 * std::sin(pl.pier_dir));
    if (landing < 2.4 && h > 50)
        m = MAT_PLANKS;
    else if (h < 44)
        m = MAT_SAND;  // sea floor
    else if (h < 58 + 2 * n)
        m = MAT_WET_SHORE;
    else if (field_rim && path > 2.0)
        m = MAT_HEDGE, raised = true;
    else if (in_field && !field_rim)
    {
        m = MAT_FIELD;
        raised = ((int)std::floor(cy) & 1) == 0;  // crop rows along x
    }
    else if (path < 1.1 + 0.35 * n && slope < 24)
        m = MAT_PATH;
    else if (dist(cx, cy, pl.village_x, pl.village_y) < 4.5 + n)
        m = MAT_COBBLE;
    else if (std::fabs(dist(cx, cy, pl.village_x, pl.village_y) - 13.0) < 0.5 && cy < pl.village_y - 2 &&
             path > 2.0)
        m = MAT_WALL, raised = true;  // a low stone wall around the village's south side
    else if (h > 430 + 50 * n && slope < 22)
        m = MAT_SNOW;
    else if (slope > 17 + 3 * n)
        m = MAT_ROCK;
    else if (slope > 9 + 3 * n && h > 140)
        m = MAT_SCREE;
    else if (h < 70 + 5 * n && h < 90)
        m = MAT_SAND;
    else
    {
        double df = dist(cx, cy, pl.forest_x, pl.forest_y) + 8 * Fbm(f.seed + 107, cx, cy, 20, 2);
        double g = Fbm(f.seed + 109, cx, cy, 12, 2) + 0.25 * n;
        if (df < pl.forest_r)
            m = df < pl.forest_r - 4 || g > 0 ? MAT_FOREST : MAT_DARK_GRASS;
        else if (g > 0.32)
            m = MAT_MEADOW;
        else if (g < -0.45 || h > 260)
            m = MAT_DARK_GRASS;
    }

    // The shadow takes its colour from the material a few light levels below
    // the cell's own, as the renderer lights the ground (terminal light).
    double gx = (f.At(cx + 1, cy) - f.At(cx - 1, cy)) / 2, gy = (f.At(cx, cy + 1) - f.At(cx, cy - 1)) / 2;
    double nx = -2 * gx, ny = -2 * gy;
    double L = (nx * 0.61237246 + ny * -0.61237246 + 16 * 0.5) / std::sqrt(nx * nx + ny * ny + 256);
    double value = L * 0.75 + 0.25;
    int shade = value <= 0 ? 0 : std::min(255, (int)(value * 255));
    int level = (4 * shade + 34) / 68;
    int k = std::clamp(level - 5, 0, 15);
    return (uint16_t)(m | k << 8 | (raised ? 0x8000 : 0));
}
