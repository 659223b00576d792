#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/game.h"
#include "render/renderer.h"
#include "render/shimmer.h"

namespace
{
// Line glyphs by the marks of s0 (bit 0), s1, s2, s3: marks in the lower row
// give a comma, in the upper row a grave accent, in both a semicolon.
const int linecase_glyph[16] = {0, 44, 44, 44, 96, 59, 59, 59, 96, 59, 59, 59, 96, 59, 59, 59};

struct Rgb
{
    int c[3];
};

int Kind(const Sample& s)
{
    return s.flags & SAMPLE_KIND;
}

bool Raised(const Sample& s)
{
    return (s.visual & VISUAL_RAISED) != 0;
}

// Everything of a sample but its depth.
static_assert(offsetof(Sample, depth) == 4, "the look of a sample is its first four bytes");
uint32_t Look(const Sample& s)
{
    uint32_t k;
    std::memcpy(&k, &s, sizeof(k));
    return k;
}

const MatCell& Entry(const Material* mats, const Sample& s, int row)
{
    return mats[s.visual & 0xFF].shade[row >> 4][row & 15];
}

// Colour of one sample (and the foreground of a material sample).
[[gnu::always_inline]] inline void SampleColour(const Material* mats, const Sample& s, int row, Rgb* col, Rgb* fg)
{
    const bool refl = Kind(s) == 3;
    if (s.flags & SAMPLE_RGB)
    {
        for (int ch = 0; ch < 3; ch++)
        {
            const int level = (s.visual >> (5 * ch)) & 31;
            const int e = (level * 527 + 23) >> 6;
            // Two constant divisors rather than one chosen at run time.
            col->c[ch] = refl ? e * s.shade / 400 : e * s.shade / 255;
        }
        *fg = {{0, 0, 0}};
        return;
    }
    const MatCell& m = Entry(mats, s, row);
    for (int ch = 0; ch < 3; ch++)
    {
        col->c[ch] = refl ? m.bg[ch] * 255 / 400 : m.bg[ch];
        fg->c[ch] = refl ? m.fg[ch] * 255 / 400 : m.fg[ch];
    }
}

int Q(int x)
{
    return (x + 102) / 204;
}

int CubeIndex(const Rgb& sum)
{
    return 16 + 36 * Q(sum.c[0]) + 6 * Q(sum.c[1]) + Q(sum.c[2]);
}

int DarkIndex(const Rgb& sum)
{
    int q[3];
    for (int ch = 0; ch < 3; ch++)
        q[ch] = Q(sum.c[ch]) - 1 > 0 ? Q(sum.c[ch]) - 1 : 0;
    return 16 + 36 * q[0] + 6 * q[1] + q[2];
}

const unsigned char* AutoMatEntry(const Rgb& sum)
{
    const int idx = 1024 * (sum.c[2] / 33) + 32 * (sum.c[1] / 33) + sum.c[0] / 33;
    return auto_mat + 3 * idx;
}

AnsiCell AverageCell(const Rgb& total)
{
    const unsigned char* a = AutoMatEntry(total);
    return AnsiCell{a[1], a[0], a[2], 255};
}

bool UnderWater(const CellContext& ctx, const Sample* const s[4])
{
    return ctx.water > s[0]->depth && ctx.water > s[1]->depth && ctx.water > s[2]->depth && ctx.water > s[3]->depth;
}
}  // namespace

namespace
{
// The cell (cx, cy) before the shimmer; under tells whether all four samples
// lie under water.
[[gnu::always_inline]] inline AnsiCell ConvertColour(const CellContext& ctx, int cx, int cy, bool* under)
{
    const int w = ctx.sample_w;
    const Sample* lower = ctx.grid + (size_t)(2 * cy + 2) * w + 2 * cx + 2;
    const Sample* upper = lower + w;
    const Sample* below = lower - w;
    const Sample* s[4] = {&lower[0], &lower[1], &upper[0], &upper[1]};
    const Sample& b0 = below[0];
    const Sample& b1 = below[1];

    const bool A = Raised(b0) && Raised(b1);
    const bool B = Raised(*s[2]) && Raised(*s[3]);
    const int cls = A && B ? 1 : A ? 0 : B ? 2 : 3;
    const int level = (s[0]->shade + s[1]->shade + s[2]->shade + s[3]->shade + 34) / 68;
    const int row = cls * 16 + level;

    // One bit per kind present, and whether any sample is RGB.
    const int kinds = 1 << Kind(*s[0]) | 1 << Kind(*s[1]) | 1 << Kind(*s[2]) | 1 << Kind(*s[3]);
    const int flags_or = s[0]->flags | s[1]->flags | s[2]->flags | s[3]->flags;
    const bool rgb = (flags_or & SAMPLE_RGB) != 0 || (kinds & 0x0A) == 0x0A;

    // Four samples of one look (depth aside) have the same colour: one
    // look-up serves, and an RGB cell of them is never split.
    const uint32_t key = Look(*s[0]);
    const bool uniform = Look(*s[1]) == key && Look(*s[2]) == key && Look(*s[3]) == key;
    Rgb col[4], fg[4];
    Rgb T = {{0, 0, 0}}, F = {{0, 0, 0}};
    if (uniform)
    {
        SampleColour(ctx.mats, *s[0], row, &col[0], &fg[0]);
        for (int ch = 0; ch < 3; ch++)
        {
            T.c[ch] = 4 * col[0].c[ch];
            F.c[ch] = 4 * fg[0].c[ch];
        }
    }
    else
    {
        for (int i = 0; i < 4; i++)
        {
            SampleColour(ctx.mats, *s[i], row, &col[i], &fg[i]);
            for (int ch = 0; ch < 3; ch++)
            {
                T.c[ch] += col[i].c[ch];
                F.c[ch] += fg[i].c[ch];
            }
        }
    }

    AnsiCell out;
    if (!rgb)
    {
        out.bg = (uint8_t)CubeIndex(T);
        out.fg = (uint8_t)CubeIndex(F);
        out.gl = Entry(ctx.mats, *s[0], row).gl;
        out.spare = 255;
        if (cls == 3)
        {
            const int marks = (s[0]->flags & SAMPLE_MARK ? 1 : 0) | (s[1]->flags & SAMPLE_MARK ? 2 : 0) |
                              (s[2]->flags & SAMPLE_MARK ? 4 : 0) | (s[3]->flags & SAMPLE_MARK ? 8 : 0);
            if (marks)
                out.gl = (uint8_t)linecase_glyph[marks];
        }
        if (cls == 1 || cls == 3)
        {
            // A drop inside the cell or toward the row below draws a line.
            const float lo = s[0]->depth + s[1]->depth;
            const float up = s[2]->depth + s[3]->depth;
            const float under = b0.depth + b1.depth;
            const float inner = lo - up;
            const float outer = under - lo;
            if (inner > outer)
            {
                if (inner > 16)
                {
                    out.gl = 196;
                    out.fg = (uint8_t)DarkIndex(T);
                }
            }
            else if (outer > 16)
            {
                out.gl = 95;
                out.fg = (uint8_t)DarkIndex(T);
            }
        }
    }
    else if (uniform)
    {
        out = AverageCell(T);
    }
    else
    {
        Rgb lo, up, left, right;
        for (int ch = 0; ch < 3; ch++)
        {
            lo.c[ch] = 2 * (col[0].c[ch] + col[1].c[ch]);
            up.c[ch] = 2 * (col[2].c[ch] + col[3].c[ch]);
            left.c[ch] = 2 * (col[0].c[ch] + col[2].c[ch]);
            right.c[ch] = 2 * (col[1].c[ch] + col[3].c[ch]);
        }
        int errH = 0, errV = 0;
        for (int ch = 0; ch < 3; ch++)
        {
            errH += std::abs(lo.c[ch] - 4 * col[0].c[ch]) + std::abs(lo.c[ch] - 4 * col[1].c[ch]) +
                    std::abs(up.c[ch] - 4 * col[2].c[ch]) + std::abs(up.c[ch] - 4 * col[3].c[ch]);
            errV += std::abs(left.c[ch] - 4 * col[0].c[ch]) + std::abs(left.c[ch] - 4 * col[2].c[ch]) +
                    std::abs(right.c[ch] - 4 * col[1].c[ch]) + std::abs(right.c[ch] - 4 * col[3].c[ch]);
        }
        bool split = false;
        if (errH * 1000 < errV * 999)
        {
            out = AnsiCell{AutoMatEntry(up)[0], AutoMatEntry(lo)[0], 223, 0};
            split = true;
        }
        else if (errV * 1000 < errH * 999)
        {
            out = AnsiCell{AutoMatEntry(right)[0], AutoMatEntry(left)[0], 222, 0};
            split = true;
        }
        if (!split || out.fg == out.bg)
            out = AverageCell(T);
    }

    *under = UnderWater(ctx, s);
    return out;
}
}  // namespace

AnsiCell ConvertCell(const CellContext& ctx, int cx, int cy)
{
    bool under;
    AnsiCell out = ConvertColour(ctx, cx, cy, &under);
    if (under)
        out.fg = ShimmerForeground(ctx, cx, cy, out.fg);
    return out;
}

void ConvertCells(const CellContext& ctx, int width, int height, AnsiCell* out)
{
    // The cells under water, row by row; grown only when the picture grows.
    static std::vector<int32_t> under_water;
    const size_t cells = (size_t)width * (size_t)height;
    if (under_water.size() < cells)
        under_water.resize(cells);
    size_t count = 0;
    for (int cy = 0; cy < height; cy++)
        for (int cx = 0; cx < width; cx++)
        {
            bool under;
            const size_t i = (size_t)cy * width + cx;
            out[i] = ConvertColour(ctx, cx, cy, &under);
            under_water[count] = (int32_t)i;
            count += under;
        }
    ShimmerCells(ctx, width, height, under_water.data(), count, out);
}

AnsiCell ClearWaterCell()
{
    const Sample clear = {CLEAR_VISUAL, CLEAR_SHADE, CLEAR_FLAGS, CLEAR_DEPTH};
    Rgb col, fg;
    SampleColour(nullptr, clear, 0, &col, &fg);
    Rgb T;
    for (int ch = 0; ch < 3; ch++)
        T.c[ch] = 4 * col.c[ch];
    return AverageCell(T);
}
