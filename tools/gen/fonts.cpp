// The code page 437 font sheets, rendered from a TrueType font; boxes,
// shades and blocks drawn by code.
#include "tools/gen/gen.h"

#include "core/cp437.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

const int kFontCells[8] = {8, 10, 12, 14, 16, 20, 24, 32};
const char* const kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

namespace {

struct Sheet
{
    int cell;
    std::vector<uint8_t> px;  // 16 cell x 16 cell, rows from the top

    void Fill(int code, int x0, int y0, int x1, int y1, uint8_t v = 255)
    {
        int gx = (code % 16) * cell, gy = (code / 16) * cell;
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, cell), y1 = std::min(y1, cell);
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                px[(size_t)(gy + y) * 16 * cell + gx + x] = v;
    }
};

// Box drawing arms of codes 179..218: up, down, left, right; 1 single, 2 double.
struct Arms
{
    uint8_t u, d, l, r;
};
const Arms kBox[40] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
};

// Lines reach the cell edges at the same offsets in every glyph, so that
// neighbouring cells join without seams. A double line is a band of three
// line widths with its middle cleared (the "channel").
void DrawBox(Sheet& s, int code, Arms a)
{
    int S = s.cell;
    int t = std::max(1, S / 10);
    int lo = (S - t) / 2, hi = lo + t;          // single band [lo, hi)
    int g = t + 2 * (S / 16);                   // gap between the two lines of a double
    int dlo = lo - (g - t) / 2, dhi = dlo + g;  // channel of a double band [dlo, dhi)
    int LO = dlo - t, HI = dhi + t;             // double band [LO, HI), lines at its edges
    std::vector<uint8_t> on((size_t)S * S, 0), ch((size_t)S * S, 0);
    auto rect = [&](std::vector<uint8_t>& m, int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(S, y1); y++)
            for (int x = std::max(0, x0); x < std::min(S, x1); x++)
                m[(size_t)y * S + x] = 1;
    };
    auto nearEdge = [&](int st) { return st == 2 ? LO : lo; };
    auto farEdge = [&](int st) { return st == 2 ? HI : hi; };
    // One arm: its extent along its own axis (from its edge to the crossing
    // lines of style `perp`, or through to the opposite arm), and across it
    // the single band or the double band with its channel.
    auto arm = [&](int style, int perp, bool opposite, bool from_zero, bool vertical) {
        if (!style)
            return;
        int a0, a1, c0, c1;
        if (from_zero)
        {
            a0 = c0 = 0;
            a1 = perp ? farEdge(perp) : (opposite ? S : farEdge(style));
            c1 = perp == 0 ? (opposite ? S : dhi) : (perp == 1 ? lo : dhi);
        }
        else
        {
            a1 = c1 = S;
            a0 = perp ? nearEdge(perp) : (opposite ? 0 : nearEdge(style));
            c0 = perp == 0 ? (opposite ? 0 : dlo) : (perp == 1 ? hi : dlo);
        }
        auto put = [&](std::vector<uint8_t>& m, int b0, int b1, int e0, int e1) {
            if (vertical)
                rect(m, b0, e0, b1, e1);
            else
                rect(m, e0, b0, e1, b1);
        };
        if (style == 1)
            put(on, lo, hi, a0, a1);
        else
        {
            put(on, LO, HI, a0, a1);
            put(ch, dlo, dhi, c0, c1);
        }
    };
    int sh = std::max(a.l, a.r), sv = std::max(a.u, a.d);
    arm(a.u, sh, a.d != 0, true, true);  // y grows downwards in the image
    arm(a.d, sh, a.u != 0, false, true);
    arm(a.l, sv, a.r != 0, true, false);
    arm(a.r, sv, a.l != 0, false, false);
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++)
            if (on[(size_t)y * S + x] && !ch[(size_t)y * S + x])
                s.Fill(code, x, y, x + 1, y + 1);
}

void DrawShade(Sheet& s, int code, int level /* 1 light, 2 medium, 3 dark */)
{
    int S = s.cell;
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++)
        {
            // Period-two patterns tile across cells of even size.
            bool dot = level == 1   ? (x % 2 == 0 && y % 2 == 0)
                       : level == 2 ? (x + y) % 2 == 0
                                    : !(x % 2 == 1 && y % 2 == 1);
            if (dot)
                s.Fill(code, x, y, x + 1, y + 1);
        }
}

// Codes drawn by code rather than taken from the font.
bool DrawnByCode(int code)
{
    return (code >= 176 && code <= 223) || code == 254;
}

void DrawBlocks(Sheet& s)
{
    int S = s.cell, h = S / 2;
    DrawShade(s, 176, 1);
    DrawShade(s, 177, 2);
    DrawShade(s, 178, 3);
    for (int c = 179; c <= 218; c++)
        DrawBox(s, c, kBox[c - 179]);
    s.Fill(219, 0, 0, S, S);
    s.Fill(220, 0, h, S, S);
    s.Fill(221, 0, 0, h, S);
    s.Fill(222, h, 0, S, S);
    s.Fill(223, 0, 0, S, h);
    int q = S / 4;
    s.Fill(254, q, q + (S >= 16 ? 1 : 0), S - q, S - q + (S >= 16 ? 1 : 0));
}

}  // namespace

std::vector<uint8_t> RenderFontSheet(const char* font_path, int cell)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return {};
    FT_Face face;
    if (FT_New_Face(lib, font_path, 0, &face))
    {
        FT_Done_FreeType(lib);
        return {};
    }
    Sheet s{cell, std::vector<uint8_t>((size_t)cell * cell * 256, 0)};
    // A square cell leaves room to widen the monospaced letters a little.
    int ph = std::max(6, (int)(cell * 0.86 + 0.5));
    int pw = std::max(6, (int)(ph * 1.2 + 0.5));
    FT_Set_Pixel_Sizes(face, (FT_UInt)pw, (FT_UInt)ph);
    bool mono = false;
    int ascent = (int)((face->size->metrics.ascender + 63) >> 6);
    int descent = (int)((-face->size->metrics.descender + 63) >> 6);
    // Baseline so that ascender and descender share the cell's spare rows.
    int baseline = ascent + (cell - ascent - descent) / 2;
    if (baseline > cell - 1)
        baseline = cell - 1;
    int advance = (int)((face->size->metrics.max_advance + 32) >> 6);
    for (int code = 1; code < 255; code++)
    {
        if (code == 32 || DrawnByCode(code))
            continue;
        FT_UInt gi = FT_Get_Char_Index(face, Cp437ToUnicode(code));
        if (!gi)
            continue;
        FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
        if (FT_Load_Glyph(face, gi, flags))
            continue;
        FT_Bitmap& bm = face->glyph->bitmap;
        int ox = (cell - advance) / 2 + face->glyph->bitmap_left;
        int oy = baseline - face->glyph->bitmap_top;
        // Keep glyphs that overhang the cell inside it rather than cut them.
        if (oy < 0)
            oy = 0;
        if (oy + (int)bm.rows > cell)
            oy = std::max(0, cell - (int)bm.rows);
        if (ox < 0)
            ox = 0;
        if (ox + (int)bm.width > cell)
            ox = std::max(0, cell - (int)bm.width);
        int gx = (code % 16) * cell, gy = (code / 16) * cell;
        for (int y = 0; y < (int)bm.rows && oy + y < cell; y++)
            for (int x = 0; x < (int)bm.width && ox + x < cell; x++)
            {
                const uint8_t* row = bm.buffer + (ptrdiff_t)y * bm.pitch;
                uint8_t v;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else
                    v = (uint8_t)std::min(255, cell <= 12 ? row[x] * 3 / 2 : (int)row[x]);
                uint8_t& d = s.px[(size_t)(gy + oy + y) * 16 * cell + gx + ox + x];
                d = std::max(d, v);
            }
    }
    DrawBlocks(s);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return s.px;
}

std::string FontFileName(int cell)
{
    char name[64];
    snprintf(name, sizeof name, "cp437_%02dx%02d.png", cell, cell);
    return name;
}

bool WriteFonts(const std::string& dir, const char* font_path, std::string* err)
{
    for (int cell : kFontCells)
    {
        std::vector<uint8_t> px = RenderFontSheet(font_path, cell);
        if (px.empty())
        {
            if (err)
                *err = std::string("cannot draw the fonts from ") + font_path;
            return false;
        }
        if (!WritePng(dir + "/" + FontFileName(cell), 16 * cell, 16 * cell, 1, px.data(), err))
            return false;
    }
    return true;
}
