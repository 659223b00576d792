// The material table: ground designs ramped through the light levels.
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
    uint8_t glyph[4];        // by light band: levels 0-3, 4-7, 8-11, 12-15
    bool raised;             // hedges, walls, crop rows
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

// Glyphs are texture only: dots, ticks, short lines, shade blocks, never
// letters or digits. 250 is a middle dot, 249 a larger one, 176 to 178 light
// to dark shade, 196 a short line, 247 wavelets, 254 a small square.
Design DesignOf(int m)
{
    switch (m)
    {
    case MAT_MEADOW: return Ground({60, 145, 45}, {225, 215, 90}, ' ', 250, 250, 249);
    case MAT_DARK_GRASS: return Ground({38, 118, 40}, {70, 150, 55}, ' ', 176, 176, 176);
    case MAT_SAND: return Ground({176, 160, 112}, {204, 190, 142}, ' ', 250, 250, 250);
    case MAT_WET_SHORE: return Ground({104, 100, 60}, {132, 128, 82}, ' ', 176, 176, 176);
    case MAT_DUNE: return Ground({128, 150, 72}, {80, 140, 50}, ' ', '\'', '\'', ',');
    case MAT_PATH: return Ground({150, 105, 55}, {190, 150, 95}, ' ', 250, 250, 249);
    case MAT_ROCK: return Ground({108, 103, 98}, {150, 146, 140}, 176, 177, 177, 176);
    case MAT_SCREE: return Ground({122, 118, 110}, {160, 156, 148}, 250, 249, 249, 250);
    case MAT_SNOW: return Ground({212, 220, 238}, {176, 190, 224}, ' ', 250, 250, 250);
    case MAT_FOREST: return Ground({34, 82, 24}, {80, 62, 28}, ' ', 250, 250, '\'');
    case MAT_PLANKS: return Ground({150, 102, 52}, {100, 62, 26}, 196, 196, 196, 196);
    case MAT_COBBLE: return Ground({138, 132, 120}, {104, 100, 94}, 254, 254, 254, 254);
    case MAT_STREAM: return Ground({70, 110, 190}, {150, 185, 235}, 247, 247, '~', 247);
    case MAT_FIELD: return Raised({88, 140, 42}, {150, 200, 70}, '"', {70, 100, 30}, {120, 170, 50}, 220);
    case MAT_HEDGE: return Raised({24, 98, 24}, {60, 150, 50}, 5, {14, 60, 14}, {32, 100, 30}, 178);
    case MAT_WALL: return Raised({148, 143, 134}, {112, 108, 100}, 177, {100, 95, 90}, {70, 66, 60}, 178);
    default: return Ground({52, 148, 50}, {96, 190, 62}, ' ', 250, 250, '\'');  // grass
    }
}

// Ordinary ground of a raised material: for a field, the furrows between
// its crop rows, which are not raised.
Design GroundOf(int m)
{
    return m == MAT_FIELD ? Ground({112, 76, 40}, {80, 52, 26}, ' ', 196, 196, 196) : DesignOf(m);
}

// Brightness of a light level; flat ground (level 9) shows the design.
// Above it colours brighten slowly and pale a little rather than saturate.
double Ramp(int level)
{
    return level <= 9 ? 0.22 + 0.78 * level / 9.0 : 1.0 + 0.06 * (level - 9);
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
            Design under = GroundOf(id);
            Shade(m.shade[1][level], d.bg, d.fg, k, p, g);
            Shade(m.shade[3][level], under.bg, under.fg, k, p, under.glyph[level / 4]);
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

    double path = PathDistance(cx, cy);
    double coast = CoastDistance(f.seed, cx, cy);
    double along, river = RiverDistance(cx, cy, &along);
    // Planks where a pier meets its shore.
    bool landing = false;
    for (const PierPlace& p : {pl.pier, pl.jetty, pl.harbour})
        landing = landing || (dist(cx, cy, p.x - 1.8 * std::cos(p.dir), p.y - 1.8 * std::sin(p.dir)) < 2.4 && h > 50);
    const Field* field = nullptr;
    for (const Field& fl : pl.fields)
        if (cx > fl.x0 && cx < fl.x1 && cy > fl.y0 && cy < fl.y1)
            field = &fl;
    bool field_rim = field && (cx < field->x0 + 1 || cx > field->x1 - 1 || cy < field->y0 + 1 || cy > field->y1 - 1);
    bool square = false;
    for (const Village& v : pl.villages)
        square = square || dist(cx, cy, v.x, v.y) < v.square + n;
    const Village& home = pl.villages[0];
    bool islet = false;
    for (const Isle& is : pl.isles)
        islet = islet || dist(cx, cy, is.x, is.y) < is.r + 3;
    if (landing)
        m = MAT_PLANKS;
    else if (h < 55 + 2 * n)
        m = h < 44 ? MAT_SAND : MAT_WET_SHORE;  // sea floor, and the wet edge of the water
    else if (river < 1.3 + 0.4 * n && RiverBed(along) > kWaterLevel - 4)
        m = MAT_STREAM;  // the stream's upper course, too shallow to swim in
    else if (field_rim && path > 2.0)
        m = MAT_HEDGE, raised = true;
    else if (field && !field_rim)
    {
        m = MAT_FIELD;
        raised = ((int)std::floor(cy) & 1) == 0;  // crop rows along x
    }
    else if (path < 1.1 + 0.35 * n && slope < 24)
        m = MAT_PATH;
    else if (square || (dist(cx, cy, pl.ruins_x, pl.ruins_y) < 7 + 2 * n && n > -0.3))
        m = MAT_COBBLE;
    else if (std::fabs(dist(cx, cy, home.x, home.y) - 13.0) < 0.5 && cy < home.y - 2 && path > 2.0)
        m = MAT_WALL, raised = true;  // a low stone wall around the village's south side
    else if (h > 520 + 50 * n && slope < 22)
        m = MAT_SNOW;
    else if (slope > 17 + 3 * n)
        m = MAT_ROCK;
    else if (slope > 9 + 3 * n && h > 140)
        m = MAT_SCREE;
    else if (coast < (islet ? 1.0 + n : 2.5 + 1.5 * n))
        m = MAT_SAND;
    else if (coast < (islet ? 3.0 + n : 5.5 + 2 * n))
        m = MAT_DUNE;
    else
    {
        double df = dist(cx, cy, pl.forest_x, pl.forest_y) + 8 * Fbm(f.seed + 107, cx, cy, 20, 2);
        double g = Fbm(f.seed + 109, cx, cy, 12, 2) + 0.25 * n;
        double dc = dist(cx, cy, pl.clearing_x, pl.clearing_y) + 2 * n;
        if (df < pl.forest_r && dc > pl.clearing_r)
            m = df < pl.forest_r - 4 || g > 0 ? MAT_FOREST : MAT_DARK_GRASS;
        else if (g > 0.32 || dc < pl.clearing_r)
            m = MAT_MEADOW;
        else if (g < -0.45)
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
