// The places file: the island's named places as boxes, from the design the
// terrain and the models are laid out by.
#include "tools/gen/gen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Turns the design that GetPlaces returns into text, one named rectangle a line. The helpers build
// axis-aligned boxes from centres, piers and fields. MakePlacesFile pairs each box with its name
// in a table, then prints the table in order below a commented header. Only the box of the open
// sea depends on the size asked for.
struct Box
{
    double x0, y0, x1, y1;
};

// A square of side 2r, so its corners reach beyond a round place of radius r.
Box Around(double x, double y, double r)
{
    return Box{x - r, y - r, x + r, y + r};
}

// A pier's deck, from its landward end 16 units out, and a margin.
Box AlongPier(const PierPlace& p, double margin)
{
    // The direction may point any way, so either end can have the smaller x or y. With dir 0 and
    // margin 2.5 the box runs from p.x - 2.5 to p.x + 18.5 and is 5 wide; a slanting pier gets a
    // wider box.
    const double ex = p.x + 16 * std::cos(p.dir), ey = p.y + 16 * std::sin(p.dir);
    return Box{std::min(p.x, ex) - margin, std::min(p.y, ey) - margin, std::max(p.x, ex) + margin,
               std::max(p.y, ey) + margin};
}

// The smallest box around both, which takes in the ground between them as well.
Box Join(Box a, Box b)
{
    return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box Grow(Box b, double margin)
{
    return Box{b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}
}  // namespace

std::string MakePlacesFile(int size)
{
    const Places& P = GetPlaces();
    // The indices tie entries of the design to names: field 0 is "The field", 1 and 2 go to the
    // south farm, 3 to the east farm. Reordering the design's arrays would move the names without
    // any error here.
    const Field& field = P.fields[0];
    const Box south_fields = Join(Box{P.fields[1].x0, P.fields[1].y0, P.fields[1].x1, P.fields[1].y1},
                                  Box{P.fields[2].x0, P.fields[2].y0, P.fields[2].x1, P.fields[2].y1});
    const Box east_field = {P.fields[3].x0, P.fields[3].y0, P.fields[3].x1, P.fields[3].y1};
    // A size of 100 gives 400, so the sea's box runs from -400 to 400 on both axes.
    const double sea = 4.0 * size;  // half the terrain's side
    // The land north of the mountain, up to the island's shore.
    const Box north_coast = {P.mountain_x - 0.8 * P.mountain_r, P.mountain_y + 0.8 * P.mountain_r,
                             P.mountain_x + 1.1 * P.mountain_r, P.island_y + P.island_r + 40};
    // Boxes may overlap, and by the header's rule the smallest one wins, so the order here does
    // not matter but the margins do: growing a box can hand its ground to a neighbour.
    const struct
    {
        Box box;
        const char* name;
    } places[] = {
        {AlongPier(P.pier, 2.5), "The pier"},
        {Around(P.isles[0].x, P.isles[0].y, P.isles[0].r + 3), "The lighthouse"},
        {Around(P.isles[1].x, P.isles[1].y, P.isles[1].r + 3), "The islet"},
        {Around(P.villages[0].x, P.villages[0].y, 18), "Bay village"},
        {Grow(Box{field.x0, field.y0, field.x1, field.y1}, 2), "The field"},
        {Around(P.ruins_x, P.ruins_y, 12), "The ruins"},
        {AlongPier(P.jetty, 2.5), "The jetty"},
        {Around(P.lake_x, P.lake_y, P.lake_r + 6), "The lake"},
        {Around(P.clearing_x, P.clearing_y, P.clearing_r + 4), "The clearing"},
        {Around(P.forest_x, P.forest_y, P.forest_r * 0.8), "The forest"},
        {Around(P.plateau_x, P.plateau_y, P.plateau_r + 2), "The plateau"},
        {Around(P.mountain_x, P.mountain_y, P.mountain_r * 0.8), "The mountain"},
        {Around(230, -24, 8), "The ford"},
        {Around(P.villages[1].x, P.villages[1].y, 28), "Eastby"},
        {AlongPier(P.harbour, 2.5), "Eastby pier"},
        {Grow(Join(east_field, Around(P.farms[1].x, P.farms[1].y, 6)), 2), "East farm"},
        {Grow(Join(south_fields, Around(P.farms[0].x, P.farms[0].y, 6)), 2), "South farm"},
        {Around(P.villages[2].x, P.villages[2].y, 28), "Southmoor"},
        {Around(P.isles[2].x, P.isles[2].y, P.isles[2].r + 4), "West islet"},
        {Around(P.isles[3].x, P.isles[3].y, P.isles[3].r + 4), "East islet"},
        {Around(P.isles[4].x, P.isles[4].y, P.isles[4].r + 4), "South islet"},
        {north_coast, "The north coast"},
        {Around(P.bay_x, P.bay_y, P.bay_r), "The bay"},
        {Around(P.island_x, P.island_y, P.island_r + 40), "The island"},
        {Box{-sea, -sea, sea, sea}, "The open sea"},
    };
    std::string text = "# The named places of the world, one a line: x0 y0 x1 y1 Name, a box in\n"
                       "# world units (x0 <= x < x1, y0 <= y < y1); the smallest box holding a\n"
                       "# point names it. Written by vornic-gen.\n";
    for (const auto& p : places)
    {
        // Whole units, the box rounded outwards.
        char line[160];
        // Plain %.0f would round to nearest and could cut an edge off: -3.2 to 7.1 becomes -4 to
        // 8. The name comes last because it may hold spaces.
        std::snprintf(line, sizeof line, "%.0f %.0f %.0f %.0f %s\n", std::floor(p.box.x0), std::floor(p.box.y0),
                      std::ceil(p.box.x1), std::ceil(p.box.y1), p.name);
        text += line;
    }
    return text;
}
