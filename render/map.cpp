// The map: the whole world from above, north up, in the cells of a view,
// with the places' names and the players.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/content.h"
#include "render/render.h"
#include "terrain/terrain.h"

namespace {
// Water by depth (height units under the surface), as cube colours.
constexpr uint8_t kDeepWater = 18;     // (0, 0, 2)
constexpr uint8_t kWater = 25;         // (0, 1, 3)
constexpr uint8_t kShallowWater = 32;  // (0, 2, 4)
constexpr float kShallow = 24.0f;
constexpr float kDeep = 240.0f;
// Outside the world's box.
constexpr uint8_t kOffWorld = 16;
// The viewer: a white arrow on red; the others: a yellow face on black.
constexpr uint8_t kViewerFg = 231, kViewerBg = 160;
constexpr uint8_t kOtherFg = 226, kOtherBg = 16;
// The flat ground's light level, and how many levels a slope of one height
// unit per world unit facing the light (or away) adds (or takes).
constexpr int kFlatLevel = 9;
constexpr float kShadeLevels = 0.5f;
// A cell takes a sample every kSampleStep world units or closer, at most
// kMostSamples along each side: enough to find its land and its material.
constexpr float kSampleStep = 3.0f;
constexpr int kMostSamples = 6;

int CubeLevel(int v)
{
    return (4 * v + 102) / 204;
}

uint8_t Cube(const uint8_t rgb[3])
{
    return (uint8_t)(16 + 36 * CubeLevel(rgb[0]) + 6 * CubeLevel(rgb[1]) + CubeLevel(rgb[2]));
}

struct Extent
{
    int x0, y0, x1, y1;
    bool any;

    void Grow(int x, int y)
    {
        if (!any)
            *this = Extent{x, y, x + 8, y + 8, true};
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 8);
        y1 = std::max(y1, y + 8);
    }
};

// The box of every patch, and of those that rise above the water.
struct Extents
{
    Extent all, land;
    float water;
};

void GrowExtents(Patch* patch, int x, int y, int, void* cookie)
{
    Extents& e = *(Extents*)cookie;
    e.all.Grow(x, y);
    uint16_t hi;
    GetTerrainLimits(patch, nullptr, &hi);
    if ((float)hi > e.water)
        e.land.Grow(x, y);
}

// The terrain under one point, found through the last patch looked up.
struct Ground
{
    Terrain* terrain;
    Patch* patch = nullptr;
    int px = 0, py = 0;
    bool looked = false;

    // False off the terrain; else the height and the visual value there.
    bool At(float x, float y, float* height, uint16_t* visual)
    {
        const int qx = (int)std::floor(x / 8), qy = (int)std::floor(y / 8);
        if (!looked || qx != px || qy != py)
        {
            patch = GetTerrainPatch(terrain, qx, qy);
            px = qx;
            py = qy;
            looked = true;
        }
        if (!patch)
            return false;
        const double u = (x - 8.0 * qx) / 8.0, w = (y - 8.0 * qy) / 8.0;
        *height = (float)HitTerrain(patch, u, w);
        const int vx = std::clamp((int)std::floor(x) - 8 * qx, 0, VISUAL_CELLS - 1);
        const int vy = std::clamp((int)std::floor(y) - 8 * qy, 0, VISUAL_CELLS - 1);
        *visual = patch->visual[vx + VISUAL_CELLS * vy];
        return *height >= 0;
    }
};

// What a cell's samples found: the land's material most of them show, the
// mean heights of land and water.
struct CellGround
{
    bool land;
    bool off;  // no sample met the terrain
    uint16_t visual;
    float height;
};

CellGround SampleCell(Ground& ground, const MapFrame& f, int column, int row, float water)
{
    const float w = f.unit, h = f.unit * f.aspect;
    const int nx = std::clamp((int)std::ceil(w / kSampleStep), 1, kMostSamples);
    const int ny = std::clamp((int)std::ceil(h / kSampleStep), 1, kMostSamples);
    uint16_t visuals[kMostSamples * kMostSamples];
    int land = 0, wet = 0;
    float land_sum = 0, wet_sum = 0;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++)
        {
            const float x = f.left + w * ((float)column + ((float)i + 0.5f) / (float)nx);
            const float y = f.top - h * ((float)row + ((float)j + 0.5f) / (float)ny);
            float z;
            uint16_t v;
            if (!ground.At(x, y, &z, &v))
                continue;
            if (z < water)
            {
                wet++;
                wet_sum += z;
            }
            else
            {
                visuals[land++] = v;
                land_sum += z;
            }
        }
    CellGround g{land > 0 && land >= wet, land + wet == 0, 0, 0};
    if (g.off)
        return g;
    if (!g.land)
    {
        g.height = wet_sum / (float)wet;
        return g;
    }
    g.height = land_sum / (float)land;
    // The material most samples show (the first of equals).
    int best = 0;
    for (int k = 0, most = 0; k < land; k++)
    {
        int same = 0;
        for (int m = 0; m < land; m++)
            same += (visuals[m] & 0xFF) == (visuals[k] & 0xFF) ? 1 : 0;
        if (same > most)
        {
            most = same;
            best = k;
        }
    }
    g.visual = visuals[best];
    return g;
}

AnsiCell WaterCell(float depth)
{
    const uint8_t bg = depth < kShallow ? kShallowWater : depth < kDeep ? kWater : kDeepWater;
    return AnsiCell{bg, bg, ' ', 255};
}

AnsiCell* CellAt(const MapFrame& f, AnsiCell* out, int column, int row)
{
    if (column < 0 || column >= f.width || row < 0 || row >= f.height)
        return nullptr;
    return &out[(size_t)(f.height - 1 - row) * (size_t)f.width + (size_t)column];
}

// The arrow glyph nearest the heading: up, left, down or right.
uint8_t HeadingArrow(float yaw)
{
    static const uint8_t kArrows[4] = {24, 27, 25, 26};
    if (!std::isfinite(yaw))
        return kArrows[0];
    double turn = std::fmod((double)yaw, 360.0);
    if (turn < 0)
        turn += 360.0;
    return kArrows[(int)std::floor(turn / 90.0 + 0.5) % 4];
}
}  // namespace

MapFrame FitMap(const Content& content, int width, int height, float cell_aspect)
{
    Extents e{{0, 0, 8, 8, false}, {0, 0, 8, 8, false}, content.water};
    if (content.terrain)
        QueryTerrain(content.terrain, 0, nullptr, 0, GrowExtents, &e);
    Extent box = e.all.any ? e.all : Extent{0, 0, 8, 8, true};
    if (e.land.any)
    {
        // The land and a margin of the water around it, within the terrain.
        const int margin = std::max(8, std::max(e.land.x1 - e.land.x0, e.land.y1 - e.land.y0) / 16);
        box = Extent{std::max(box.x0, e.land.x0 - margin), std::max(box.y0, e.land.y0 - margin),
                     std::min(box.x1, e.land.x1 + margin), std::min(box.y1, e.land.y1 + margin), true};
    }
    MapFrame f{0, 0, 1, cell_aspect > 0 && std::isfinite(cell_aspect) ? cell_aspect : 1.0f, width, height};
    if (width <= 0 || height <= 0)
        return f;
    const float w = (float)(box.x1 - box.x0), h = (float)(box.y1 - box.y0);
    f.unit = std::max(w / (float)width, h / ((float)height * f.aspect));
    // Centred: the grid's middle on the box's.
    f.left = (float)(box.x0 + box.x1) / 2 - f.unit * (float)width / 2;
    f.top = (float)(box.y0 + box.y1) / 2 + f.unit * f.aspect * (float)height / 2;
    return f;
}

bool MapCell(const MapFrame& frame, float x, float y, int* column, int* row)
{
    const float c = std::floor((x - frame.left) / frame.unit);
    const float r = std::floor((frame.top - y) / (frame.unit * frame.aspect));
    if (!(c >= 0 && c < (float)frame.width && r >= 0 && r < (float)frame.height))
        return false;
    *column = (int)c;
    *row = (int)r;
    return true;
}

void DrawMap(const Content& content, const MapFrame& f, const MapMarks& marks, AnsiCell* out)
{
    if (!out || f.width <= 0 || f.height <= 0)
        return;
    // The ground of every cell first: the slopes' shading needs the cells
    // around each one.
    std::vector<CellGround> cells((size_t)f.width * (size_t)f.height, CellGround{false, true, 0, 0});
    if (content.terrain)
    {
        Ground ground{content.terrain};
        for (int row = 0; row < f.height; row++)
            for (int column = 0; column < f.width; column++)
                cells[(size_t)row * f.width + column] = SampleCell(ground, f, column, row, content.water);
    }
    const auto height_at = [&](int column, int row, float own) {
        if (column < 0 || column >= f.width || row < 0 || row >= f.height)
            return own;
        const CellGround& g = cells[(size_t)row * f.width + column];
        return g.off ? own : g.height;
    };
    for (int row = 0; row < f.height; row++)
        for (int column = 0; column < f.width; column++)
        {
            const CellGround& g = cells[(size_t)row * f.width + column];
            AnsiCell* c = CellAt(f, out, column, row);
            if (g.off)
            {
                *c = AnsiCell{kOffWorld, kOffWorld, ' ', 255};
                continue;
            }
            if (!g.land)
            {
                *c = WaterCell(content.water - g.height);
                continue;
            }
            // Height units per world unit, east and north; the light comes
            // from the north-west.
            const float east =
                (height_at(column + 1, row, g.height) - height_at(column - 1, row, g.height)) / (2 * f.unit * 16);
            const float north = (height_at(column, row - 1, g.height) - height_at(column, row + 1, g.height)) /
                                (2 * f.unit * f.aspect * 16);
            const float lit = (east - north) * 16 * kShadeLevels;
            const int level = std::clamp(kFlatLevel + (int)std::lround(std::clamp(lit, -16.0f, 16.0f)), 0, 15);
            const int edge = g.visual & 0x8000 ? 1 : 3;
            const MatCell& m = content.materials[g.visual & 0xFF].shade[edge][level];
            const uint8_t fg = Cube(m.fg), bg = Cube(m.bg);
            *c = AnsiCell{fg, bg, fg == bg ? (uint8_t)' ' : m.gl, (uint8_t)(fg == bg ? 255 : 0)};
        }

    // The names, the smallest places first, each on its box's middle row
    // and centred there where the cells it needs (and one each side) are
    // free of other names.
    std::vector<int> order(content.places.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (int)i;
    const auto area = [&](int i) {
        const NamedPlace& p = content.places[i];
        return (p.x1 - p.x0) * (p.y1 - p.y0);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) < area(b); });
    std::vector<uint8_t> named((size_t)f.width * (size_t)f.height, 0);
    const float map_area = f.unit * (float)f.width * f.unit * f.aspect * (float)f.height;
    for (int i : order)
    {
        const NamedPlace& p = content.places[i];
        // A box of more than a quarter of the map points at no spot on it.
        if (area(i) > map_area / 4)
            continue;
        int column, row;
        if (!MapCell(f, (p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, &column, &row))
            continue;
        // A blank cell each side; moved inside the grid at its edges.
        const std::string label = " " + p.name + " ";
        const int wide = TextCells(label.c_str());
        if (wide > f.width)
            continue;
        const int from = std::clamp(column - wide / 2, 0, f.width - wide);
        bool free = true;
        for (int x = from; x < from + wide && free; x++)
            free = !named[(size_t)row * f.width + x];
        if (!free)
            continue;
        for (int x = from; x < from + wide; x++)
            named[(size_t)row * f.width + x] = 1;
        DrawText(out, f.width, f.height, from, row, label.c_str());
    }

    DrawText(out, f.width, f.height, 0, 0, "\u2191N");
    for (int k = 0; k < marks.other_count && marks.others; k++)
    {
        int column, row;
        if (MapCell(f, marks.others[k].pos[0], marks.others[k].pos[1], &column, &row))
            *CellAt(f, out, column, row) = AnsiCell{kOtherFg, kOtherBg, 2, 0};
    }
    int column, row;
    if (MapCell(f, marks.pos[0], marks.pos[1], &column, &row))
        *CellAt(f, out, column, row) = AnsiCell{kViewerFg, kViewerBg, HeadingArrow(marks.yaw), 0};
}
