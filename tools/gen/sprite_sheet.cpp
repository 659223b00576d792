// The player's sprite sheet, drawn from the traced figure.
#include "tools/gen/figure.h"
#include "tools/gen/gen.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The player sheet: 18 frame columns (standing, 8 walking frames, and the same
// nine for the reflection) by 8 facing directions, each frame kFw x kFh cells
// drawn with half blocks from a 2 x 2 grid of samples per cell.

namespace {

const int kFw = 8, kFh = 9;
const uint8_t kKey[3] = {1, 1, 1};        // never a figure colour (those are cube colours)
const uint8_t kClear[3] = {255, 0, 255};  // a cell with nothing in it
const double kRow = 12.316805839538574;   // height units per cell row

struct XpCell
{
    int glyph;
    uint8_t fg[3], bg[3];
};

struct Half
{
    bool on;
    uint8_t rgb[3];
};

Half Combine(const FigureSample& a, const FigureSample& b)
{
    Half h{a.hit || b.hit, {0, 0, 0}};
    for (int c = 0; c < 3; c++)
    {
        int v = a.hit && b.hit ? (a.rgb[c] + b.rgb[c]) / 2 : (a.hit ? a.rgb[c] : b.rgb[c]);
        h.rgb[c] = (uint8_t)(((v + 25) / 51) * 51);
    }
    return h;
}

int Cost(const FigureSample& s, const Half& h)
{
    if (s.hit != h.on)
        return 300;
    if (!s.hit)
        return 0;
    return std::abs(s.rgb[0] - h.rgb[0]) + std::abs(s.rgb[1] - h.rgb[1]) + std::abs(s.rgb[2] - h.rgb[2]);
}

bool Same(const Half& a, const Half& b)
{
    return a.on == b.on && (!a.on || !memcmp(a.rgb, b.rgb, 3));
}

// Two halves as one cell: `first` is the upper (or right) half, drawn with
// glyph g_first; g_second draws the other half in the foreground. A missing
// half is the key colour, which the loader turns into transparency.
XpCell Encode(const Half& first, const Half& second, int g_first, int g_second)
{
    XpCell c{0, {0, 0, 0}, {0, 0, 0}};
    if (!first.on && !second.on)
    {
        c.glyph = ' ';
        memcpy(c.fg, kClear, 3), memcpy(c.bg, kClear, 3);
    }
    else if (Same(first, second))
    {
        c.glyph = 219;
        memcpy(c.fg, first.rgb, 3), memcpy(c.bg, first.rgb, 3);
    }
    else if (first.on)
    {
        c.glyph = g_first;
        memcpy(c.fg, first.rgb, 3);
        memcpy(c.bg, second.on ? second.rgb : kKey, 3);
    }
    else
    {
        c.glyph = g_second;
        memcpy(c.fg, second.rgb, 3);
        memcpy(c.bg, kKey, 3);
    }
    return c;
}

void Put32(std::vector<uint8_t>& v, int32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)((uint32_t)x >> (8 * i)));
}

char DepthGlyph(int d)
{
    return d < 10 ? (char)('0' + d) : (char)('A' + d - 10);
}

}  // namespace

std::vector<uint8_t> MakePlayerSheet()
{
    const int W = 18 * kFw, H = 8 * kFh;
    std::vector<XpCell> key((size_t)W * H), depth((size_t)W * H), pic((size_t)W * H);
    for (XpCell& c : key)
        c = XpCell{0, {0, 0, 0}, {kKey[0], kKey[1], kKey[2]}};
    for (XpCell& c : depth)
        c = XpCell{' ', {0, 0, 0}, {0, 0, 0}};
    const int sw = 2 * kFw, sh = 2 * kFh;
    for (int d = 0; d < 8; d++)
        for (int frame = -1; frame < 8; frame++)
        {
            std::vector<FigureSample> s = TraceFigure(sw, sh, d, frame);
            for (int refl = 0; refl < 2; refl++)
            {
                int k = (frame + 1) + 9 * refl;
                for (int r = 0; r < kFh; r++)
                    for (int i = 0; i < kFw; i++)
                    {
                        // The reflection is the frame turned upside down: its
                        // top row mirrors the row under the feet.
                        auto at = [&](int x, int y) -> const FigureSample& {
                            return s[(size_t)(refl ? sh - 1 - y : y) * sw + x];
                        };
                        const FigureSample& s0 = at(2 * i, 2 * r);
                        const FigureSample& s1 = at(2 * i + 1, 2 * r);
                        const FigureSample& s2 = at(2 * i, 2 * r + 1);
                        const FigureSample& s3 = at(2 * i + 1, 2 * r + 1);
                        Half up = Combine(s2, s3), low = Combine(s0, s1);
                        Half left = Combine(s0, s2), right = Combine(s1, s3);
                        int eh = Cost(s0, low) + Cost(s1, low) + Cost(s2, up) + Cost(s3, up);
                        int ev = Cost(s0, left) + Cost(s2, left) + Cost(s1, right) + Cost(s3, right);
                        XpCell c = eh <= ev ? Encode(up, low, 223, 220) : Encode(right, left, 222, 221);
                        int x = k * kFw + i, y = d * kFh + kFh - 1 - r;
                        pic[(size_t)x * H + y] = c;
                        // Depth digit: the nearest surface in the cell, one digit
                        // per cell row (see the renderer's sprite depth).
                        bool any = false;
                        double zmax = -1e9, zmin = 1e9;
                        for (const FigureSample* p : {&s0, &s1, &s2, &s3})
                            if (p->hit)
                                any = true, zmax = std::max(zmax, p->z), zmin = std::min(zmin, p->z);
                        if (!any)
                            continue;
                        int dd = refl ? (int)std::lround((4 - zmin) / kRow + 7.5)
                                      : std::max(1, (int)std::lround((zmax - 4) / kRow + 0.5));
                        depth[(size_t)x * H + y].glyph = DepthGlyph(std::clamp(dd, 0, 35));
                    }
            }
        }
    std::vector<uint8_t> out;
    Put32(out, -1);
    Put32(out, 3);
    for (const std::vector<XpCell>* layer : {&key, &depth, &pic})
    {
        Put32(out, W);
        Put32(out, H);
        for (const XpCell& c : *layer)
        {
            Put32(out, c.glyph);
            out.insert(out.end(), c.fg, c.fg + 3);
            out.insert(out.end(), c.bg, c.bg + 3);
        }
    }
    return out;
}

std::vector<uint8_t> GzipBytes(const std::vector<uint8_t>& data)
{
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    // Window bits 15 + 16: a gzip member with a plain header (no name, time 0).
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::vector<uint8_t> out(deflateBound(&zs, (uLong)data.size()) + 64);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = (uInt)data.size();
    zs.next_out = out.data();
    zs.avail_out = (uInt)out.size();
    int rc = deflate(&zs, Z_FINISH);
    size_t n = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return {};
    out.resize(n);
    return out;
}
