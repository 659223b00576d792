// Laying pictures side by side on one contact sheet, each with its label.
#include "tools/gen/gen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/cp437.h"

// Builds one RGBA sheet from several PNG files. WriteContactSheet reads and shrinks every picture
// first, because the tallest result sets the height of every row and so the size of the sheet. It
// then copies each tile into its grid cell and has DrawLabel blend the text over it, which is why
// pixels come before labels. Any failure before the final WritePng returns false with nothing
// written.
const char* const kLabelFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace {
struct Tile
{
    int w, h;
    std::vector<uint8_t> px;
};

// An RGBA sheet, rows from the top.
struct Sheet
{
    int width, height;
    std::vector<uint8_t> px;

    // Mixes colour c into pixel (x, y) by a / 255, inside the box given.
    void Blend(int x, int y, const uint8_t c[3], int a, int x0, int y0, int x1, int y1)
    {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return;
        // Only the box is checked, not the sheet, so a caller must pass a box that lies within the
        // sheet. Alpha is left as it was.
        uint8_t* p = &px[((size_t)y * width + x) * 4];
        for (int k = 0; k < 3; k++)
            p[k] = (uint8_t)((p[k] * (255 - a) + c[k] * a + 127) / 255);
    }
};

// Both handles stay null until FreeType fills them, so an early return frees just what was opened.
// The face goes first, since closing the library would also discard its faces.
struct FontFace
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~FontFace()
    {
        if (face)
            FT_Done_Face(face);
        if (lib)
            FT_Done_FreeType(lib);
    }
};

// The label across the bottom of the tile at (x0, y0), w by h pixels: white
// text on a band that darkens the picture, cut at the tile's right edge.
void DrawLabel(Sheet& sheet, FT_Face face, int x0, int y0, int w, int h, const std::string& text)
{
    // One twenty-fourth of the tile's width but at least 8 pixels: 480 wide gives 20, 100 wide
    // gives 8.
    const int px = std::max(8, w / 24);
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)px);
    // FreeType metrics are in 64ths of a pixel and the descender is negative below the baseline.
    // Adding 63 before the shift rounds up, so 1184 (18.5 pixels) becomes 19 and no row is lost.
    const int ascent = (int)((face->size->metrics.ascender + 63) >> 6);
    const int descent = (int)((-face->size->metrics.descender + 63) >> 6);
    const int pad = px / 3;
    const int band = ascent + descent + 2 * pad;
    const int top = y0 + h - band;
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    // If the band is taller than the tile, top lies above y0 and Blend drops the rows outside.
    for (int y = top; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            sheet.Blend(x, y, black, 160, x0, y0, x0 + w, y0 + h);
    int pen = x0 + 2 * pad;
    const int baseline = top + pad + ascent;
    for (size_t at = 0; at < text.size();)
    {
        // The loop has no step of its own and relies on NextCodePoint to move at forward. A bad
        // code or a glyph that fails to load is skipped without moving the pen.
        const long cp = NextCodePoint(text.data(), text.size(), &at);
        if (cp < 0 || FT_Load_Char(face, (FT_ULong)cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int gx = pen + face->glyph->bitmap_left, gy = baseline - face->glyph->bitmap_top;
        // Each bitmap byte is the glyph's coverage, used directly as the blend weight.
        for (int y = 0; y < (int)bm.rows; y++)
            for (int x = 0; x < (int)bm.width; x++)
                sheet.Blend(gx + x, gy + y, white, bm.buffer[(ptrdiff_t)y * bm.pitch + x], x0, y0, x0 + w, y0 + h);
        // Rounded to the nearest pixel: an advance of 608 (9.5 pixels) moves the pen by 10.
        pen += (int)((face->glyph->advance.x + 32) >> 6);
    }
}
}  // namespace

bool WriteContactSheet(const std::string& out, int columns, int tile_width, const std::vector<std::string>& inputs,
                       const std::vector<std::string>& labels, std::string* err)
{
    auto fail = [&](const std::string& why) {
        if (err)
            *err = "cannot make " + out + ": " + why;
        return false;
    };
    if (columns < 1 || tile_width < 1 || inputs.empty())
        return fail("no columns, no tile width or no pictures");
    // Labels may be left out altogether; otherwise the equal counts are what make labels[n] valid
    // below.
    if (!labels.empty() && labels.size() != inputs.size())
        return fail("not one label per picture");
    std::vector<Tile> tiles;
    int tile_height = 0;
    for (const std::string& path : inputs)
    {
        Tile t;
        if (!ReadPng(path, &t.w, &t.h, &t.px))
            return fail("cannot read " + path);
        // Shrinks by a whole factor, averaging each block of pixels.
        int k = std::max(1, (t.w + tile_width - 1) / tile_width);
        // As k is rounded up, the result is never wider than tile_width: 1001 pixels for a tile of
        // 300 give k = 4 and a width of 250, the odd last column being dropped. Narrower pictures
        // keep k = 1 and are not enlarged.
        Tile s{t.w / k, t.h / k, {}};
        s.px.assign((size_t)s.w * s.h * 4, 0);
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++)
                for (int c = 0; c < 4; c++)
                {
                    int sum = 0;
                    for (int j = 0; j < k; j++)
                        for (int i = 0; i < k; i++)
                            sum += t.px[((size_t)(y * k + j) * t.w + x * k + i) * 4 + c];
                    s.px[((size_t)y * s.w + x) * 4 + c] = (uint8_t)(sum / (k * k));
                }
        tile_height = std::max(tile_height, s.h);
        tiles.push_back(std::move(s));
    }
    FontFace font;
    // The font is opened only when some label has text, so an unlabelled sheet does not need the
    // font file.
    const bool labelled = std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return !l.empty(); });
    if (labelled && (FT_Init_FreeType(&font.lib) || FT_New_Face(font.lib, kLabelFontPath, 0, &font.face)))
        return fail(std::string("cannot read the labels' font ") + kLabelFontPath);
    const int gap = 4;
    int rows = ((int)tiles.size() + columns - 1) / columns;
    // A gap precedes every column and row, and one more closes the far edge: 3 columns of 200 make
    // 3 * 204 + 4 = 616 pixels.
    Sheet sheet{columns * (tile_width + gap) + gap, rows * (tile_height + gap) + gap, {}};
    sheet.px.assign((size_t)sheet.width * sheet.height * 4, 0);
    // The background is opaque black.
    for (size_t i = 0; i < sheet.px.size(); i += 4)
        sheet.px[i + 3] = 255;
    for (size_t n = 0; n < tiles.size(); n++)
    {
        const Tile& t = tiles[n];
        // With 3 columns, picture 4 lands in column 1 of row 1.
        int ox = gap + (int)(n % columns) * (tile_width + gap), oy = gap + (int)(n / columns) * (tile_height + gap);
        const int w = std::min(t.w, tile_width);
        for (int y = 0; y < t.h; y++)
            for (int x = 0; x < w; x++)
                std::copy_n(&t.px[((size_t)y * t.w + x) * 4], 4,
                            &sheet.px[((size_t)(oy + y) * sheet.width + ox + x) * 4]);
        if (labelled && !labels[n].empty())
            DrawLabel(sheet, font.face, ox, oy, w, t.h, labels[n]);
    }
    return WritePng(out, sheet.width, sheet.height, 4, sheet.px.data(), err);
}
