// The window's grid shader, pixel by pixel: each pixel finds its cell, the
// glyph's font texel under it and mixes the cell's two palette colours by
// that texel's coverage. The same drawing with the terminal's palette and
// narrow glyphs gives a picture of the terminal's text.
#include <cmath>

#include "term/term.h"
#include "tools/shot/shot.h"

namespace {

// A float colour channel as an 8-bit framebuffer stores it.
uint8_t ToByte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return (uint8_t)std::floor(v * 255.0f + 0.5f);
}

// Nearest texel of a texture coordinate along an axis of n texels, clamped
// to the edge.
int Texel(double t, int n)
{
    int i = (int)std::floor(t * n);
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

}  // namespace

namespace {

// The shader's Pal(v): the cube index nearest to v, each level a fifth.
float ShaderPalette(int v, int channel)
{
    float q = std::floor((float)v - 16.0f + 0.5f);
    q = q < 0.0f ? 0.0f : (q > 215.0f ? 215.0f : q);
    const float hi = std::floor(q / 36.0f);
    q -= 36.0f * hi;
    const float mid = std::floor(q / 6.0f);
    const float lo = q - 6.0f * mid;
    const float level = channel == 0 ? hi : (channel == 1 ? mid : lo);
    return level * 0.2f;
}

}  // namespace

const GridPalette& WindowPalette()
{
    static const GridPalette palette = [] {
        GridPalette p;
        for (int v = 0; v < 256; v++)
            for (int k = 0; k < 3; k++)
                p.rgb[v][k] = ShaderPalette(v, k);
        return p;
    }();
    return palette;
}

const GridPalette& TerminalPalette()
{
    static const GridPalette palette = [] {
        GridPalette p;
        for (int v = 0; v < 256; v++)
            for (int k = 0; k < 3; k++)
                p.rgb[v][k] = pal_rgba[v][k] / 255.0f;
        return p;
    }();
    return palette;
}

FontSheet NarrowFont(const FontSheet& font)
{
    FontSheet out;
    const int cw = font.CellWidth(), half = cw / 2;
    if (half <= 0 || font.alpha.size() != (size_t)font.width * font.height)
        return out;
    out.width = 16 * half;
    out.height = font.height;
    out.alpha.resize((size_t)out.width * out.height);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++)
        {
            const int src = (x / half) * cw + 2 * (x % half);
            const uint8_t* row = &font.alpha[(size_t)y * font.width];
            out.alpha[(size_t)y * out.width + x] = (uint8_t)((row[src] + row[src + 1] + 1) / 2);
        }
    return out;
}

Picture DrawGridPicture(const AnsiCell* cells, int columns, int rows, const FontSheet& font, int width, int height,
                        const GridPalette& palette)
{
    Picture pic;
    if (width <= 0 || height <= 0)
        return pic;
    pic.width = width;
    pic.height = height;
    pic.rgba.assign((size_t)width * (size_t)height * 4, 0);
    for (size_t i = 3; i < pic.rgba.size(); i += 4)
        pic.rgba[i] = 255;
    const int cw = font.CellWidth(), ch = font.CellHeight();
    const bool whole_font = font.alpha.size() == (size_t)font.width * font.height;
    if (!cells || columns <= 0 || rows <= 0 || cw <= 0 || ch <= 0 || !whole_font)
        return pic;

    // The viewport, in window coordinates from the bottom left.
    const int vw = cw * columns, vh = ch * rows;
    const int ox = (width - vw) / 2, oy = (height - vh) / 2;
    for (int y = 0; y < height; y++)
    {
        const int vy = (height - 1 - y) - oy;
        if (vy < 0 || vy >= vh)
            continue;
        const int row = vy / ch;
        // frac.y is flipped so glyphs stand upright; font rows run from the top.
        const double fy = 1.0 - ((vy % ch) + 0.5) / ch;
        for (int x = 0; x < width; x++)
        {
            const int vx = x - ox;
            if (vx < 0 || vx >= vw)
                continue;
            const AnsiCell& c = cells[(size_t)row * columns + vx / cw];
            const double fx = ((vx % cw) + 0.5) / cw;
            const int tx = Texel(((c.gl & 15) + fx) / 16.0, font.width);
            const int ty = Texel(((c.gl >> 4) + fy) / 16.0, font.height);
            const float a = font.alpha[(size_t)ty * font.width + tx] / 255.0f;
            uint8_t* p = &pic.rgba[((size_t)y * width + x) * 4];
            for (int k = 0; k < 3; k++)
            {
                const float bg = palette.rgb[c.bg][k], fg = palette.rgb[c.fg][k];
                p[k] = ToByte(bg * (1.0f - a) + fg * a);
            }
        }
    }
    return pic;
}
