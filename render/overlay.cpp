// Text over the picture: lines of UTF-8 drawn as code page 437 glyphs on a
// dark band, and the status line's words.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/content.h"
#include "core/cp437.h"
#include "render/render.h"

namespace {
// Turns a position and heading into a status string and writes text into a grid of AnsiCell.
// DrawStatusLine looks up the place, ComposeStatusLine builds the words, and DrawTextLine lays the
// band before the glyphs, since both overwrite whole cells. Every write goes through CellAt, so
// text running past an edge is clipped. No state is kept between calls.
constexpr uint8_t kPlaceholder = '?';

AnsiCell TextCell(uint8_t glyph)
{
    // A blank is one colour, a glyph two, as the converter marks its cells.
    return AnsiCell{TEXT_FG, TEXT_BG, glyph, (uint8_t)(glyph == ' ' ? 255 : 0)};
}

// Rows count down from the top while the buffer holds the bottom row first: with height 25, row 0
// starts at index 24 * width. Outside the grid the result is null, which callers skip.
AnsiCell* CellAt(AnsiCell* out, int width, int height, int column, int row)
{
    if (!out || column < 0 || column >= width || row < 0 || row >= height)
        return nullptr;
    return &out[(size_t)(height - 1 - row) * (size_t)width + (size_t)column];
}

void DrawBand(AnsiCell* out, int width, int height, int from, int to, int row)
{
    for (int x = from; x < to; x++)
        if (AnsiCell* c = CellAt(out, width, height, x, row))
            *c = TextCell(' ');
}
}  // namespace

// Steps with NextCodePoint just as DrawText does, so the count equals the cells drawn, not the
// bytes.
int TextCells(const char* text)
{
    if (!text)
        return 0;
    const size_t n = std::strlen(text);
    int cells = 0;
    for (size_t at = 0; at < n; cells++)
        NextCodePoint(text, n, &at);
    return cells;
}

// Returns the cells advanced, clipped ones included; column may be negative.
int DrawText(AnsiCell* out, int width, int height, int column, int row, const char* text)
{
    if (!text)
        return 0;
    const size_t n = std::strlen(text);
    int x = column;
    for (size_t at = 0; at < n; x++)
    {
        const long cp = NextCodePoint(text, n, &at);
        const int code = cp < 0 ? -1 : Cp437FromUnicode((uint32_t)cp);
        if (AnsiCell* c = CellAt(out, width, height, x, row))
            *c = TextCell(code < 0 ? kPlaceholder : (uint8_t)code);
    }
    return x - column;
}

void DrawTextLine(AnsiCell* out, int width, int height, int row, const char* text, TextLine kind)
{
    if (kind == TextLine::status)
    {
        DrawBand(out, width, height, 0, width, row);
        DrawText(out, width, height, 1, row, text);
        return;
    }
    // Width 80 and 5 cells give from = 37: glyphs fill 37 to 41, the band 36 to 42.
    const int cells = TextCells(text);
    const int from = (width - cells) / 2;
    DrawBand(out, width, height, from - 1, from + cells + 1, row);
    DrawText(out, width, height, from, row, text);
}

const char* CompassPoint(float yaw)
{
    static const char* const kPoints[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    if (!std::isfinite(yaw))
        return kPoints[0];
    // The bearing, clockwise from north, is the yaw turned the other way.
    double bearing = std::fmod(-(double)yaw, 360.0);
    // fmod keeps the dividend's sign: yaw 90 gives -90, then 270, which is W.
    if (bearing < 0)
        bearing += 360.0;
    // Rounds to the nearest point; bearing 350 gives 8, which the modulo wraps to N.
    return kPoints[(int)std::floor(bearing / 45.0 + 0.5) % 8];
}

std::string ComposeStatusLine(const char* place, float yaw, const float pos[2], int players)
{
    // Whatever a position holds, a whole number of units within the long's range.
    const auto whole = [](float v) { return std::fabs(v) < 1e9f ? (long)std::lround(v) : 0L; };
    std::string line;
    if (place && *place)
        line = std::string(place) + " \u00b7 ";
    // Only bounded text goes through this buffer; the place name is appended to the string
    // directly.
    char rest[96];
    std::snprintf(rest, sizeof rest, "heading %s \u00b7 at %ld, %ld", CompassPoint(yaw), whole(pos[0]), whole(pos[1]));
    line += rest;
    // A negative count leaves the players out.
    if (players >= 0)
    {
        std::snprintf(rest, sizeof rest, " \u00b7 %d player%s", players, players == 1 ? "" : "s");
        line += rest;
    }
    return line;
}

void DrawStatusLine(const Content& content, const float pos[2], float yaw, int players, AnsiCell* cells, int width,
                    int height, int row)
{
    const int place = FindPlace(content.places, pos[0], pos[1]);
    const std::string line =
        ComposeStatusLine(place >= 0 ? content.places[(size_t)place].name.c_str() : nullptr, yaw, pos, players);
    DrawTextLine(cells, width, height, row, line.c_str(), TextLine::status);
}
