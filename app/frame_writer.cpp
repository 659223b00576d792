#include <cstring>
#include <new>

#include "app/app.h"

namespace {
// The colour each palette index is written as (its key: cells of equal keys
// look the same), and the parameter text of each key as a foreground and as
// a background, padded to 16 bytes so that it is copied in one piece.
struct ColourCodes
{
    uint8_t key[256];
    char fg[256][16];
    char bg[256][16];
    uint8_t fg_len[256];
    uint8_t bg_len[256];
};

char* PutNumber(char* p, unsigned v)
{
    char digits[10];
    int n = 0;
    do
    {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

int NumberLength(unsigned v)
{
    int n = 1;
    while (v >= 10)
    {
        v /= 10;
        n++;
    }
    return n;
}

char* Put(char* p, const char* s, size_t n)
{
    std::memcpy(p, s, n);
    return p + n;
}

// The 16 standard colours as the VGA and the Linux console show them.
constexpr uint8_t kStandard[16][3] = {
    {0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},   {0, 0, 170},    {170, 0, 170},
    {0, 170, 170}, {170, 170, 170}, {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
    {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
};

int NearestStandard(const uint8_t* rgb)
{
    int best = 0, best_d = 1 << 30;
    for (int k = 0; k < 16; k++)
    {
        int d = 0;
        for (int c = 0; c < 3; c++)
            d += (rgb[c] - kStandard[k][c]) * (rgb[c] - kStandard[k][c]);
        if (d < best_d)
        {
            best = k;
            best_d = d;
        }
    }
    return best;
}

void SetText(char (&text)[16], uint8_t* len, const char* prefix, unsigned a, int more = 0, const unsigned* rest = nullptr)
{
    char* p = Put(text, prefix, std::strlen(prefix));
    p = PutNumber(p, a);
    for (int i = 0; i < more; i++)
    {
        *p++ = ';';
        p = PutNumber(p, rest[i]);
    }
    *len = (uint8_t)(p - text);
}

ColourCodes MakeCodes(ColourMode mode)
{
    ColourCodes c{};
    for (int i = 0; i < 256; i++)
    {
        const uint8_t* rgb = pal_rgba[i];
        if (mode == COLOURS_24BIT)
        {
            // Print's: indices compared, not colours.
            c.key[i] = (uint8_t)i;
            const unsigned gb[2] = {rgb[1], rgb[2]};
            SetText(c.fg[i], &c.fg_len[i], "38;2;", rgb[0], 2, gb);
            SetText(c.bg[i], &c.bg_len[i], "48;2;", rgb[0], 2, gb);
        }
        else if (mode == COLOURS_256)
        {
            // Only the cube carries colour; the rest is black, the cube's
            // first entry.
            const int k = i >= 16 && i <= 231 ? i : 16;
            c.key[i] = (uint8_t)k;
            SetText(c.fg[k], &c.fg_len[k], "38;5;", (unsigned)k);
            SetText(c.bg[k], &c.bg_len[k], "48;5;", (unsigned)k);
        }
        else
        {
            const int k = NearestStandard(rgb);
            c.key[i] = (uint8_t)k;
            SetText(c.fg[k], &c.fg_len[k], k < 8 ? "3" : "9", (unsigned)(k & 7));
            SetText(c.bg[k], &c.bg_len[k], k < 8 ? "4" : "10", (unsigned)(k & 7));
        }
    }
    return c;
}

const ColourCodes& CodesOf(ColourMode mode)
{
    static const ColourCodes codes[3] = {MakeCodes(COLOURS_24BIT), MakeCodes(COLOURS_256), MakeCodes(COLOURS_16)};
    return codes[mode <= COLOURS_16 ? mode : COLOURS_24BIT];
}

// A cell as the terminal shows it: the keys of its colours and its glyph.
uint32_t Look(const ColourCodes& c, AnsiCell a)
{
    return (uint32_t)c.key[a.fg] | (uint32_t)c.key[a.bg] << 8 | (uint32_t)a.gl << 16;
}

AnsiCell CellOf(uint32_t look)
{
    return AnsiCell{(uint8_t)look, (uint8_t)(look >> 8), (uint8_t)(look >> 16), 0};
}

uint32_t LookOf(AnsiCell shown)
{
    return (uint32_t)shown.fg | (uint32_t)shown.bg << 8 | (uint32_t)shown.gl << 16;
}

// Appends cells, keeping the colours the terminal writes with.
struct Encoder
{
    const ColourCodes& codes;
    const FrameWriter* w;
    char* p;
    int fg, bg;

    // The cell of look v (from Look), the colours changed where its keys
    // differ from the current ones.
    void Cell(uint32_t v)
    {
        const int f = (uint8_t)v, b = (uint8_t)(v >> 8), g = (uint8_t)(v >> 16);
        if (f != fg || b != bg)
        {
            *p++ = '\033';
            *p++ = '[';
            if (f != fg)
            {
                std::memcpy(p, codes.fg[f], 16);
                p += codes.fg_len[f];
                if (b != bg)
                    *p++ = ';';
            }
            if (b != bg)
            {
                std::memcpy(p, codes.bg[b], 16);
                p += codes.bg_len[b];
            }
            *p++ = 'm';
            fg = f;
            bg = b;
        }
        std::memcpy(p, w->glyphs[g], 4);
        p += w->glyph_len[g];
    }
};

void FullFrame(Encoder* e, const AnsiCell* cells, int width, int height, AnsiCell* shown)
{
    e->p = Put(e->p, "\033[H", 3);
    const int w = width > 0 ? width : 0;
    for (int y = height - 1; y >= 0; y--)
    {
        const AnsiCell* row = cells + (size_t)y * (size_t)w;
        AnsiCell* kept = shown ? shown + (size_t)y * (size_t)w : nullptr;
        for (int x = 0; x < w; x++)
        {
            const uint32_t v = Look(e->codes, row[x]);
            e->Cell(v);
            if (kept)
                kept[x] = CellOf(v);
        }
        if (y > 0)
            *e->p++ = '\n';
    }
}

// Bytes of the move to column x (0-based) of screen row r: "\033[H" home,
// the column left out when it is the first.
int AbsoluteLength(int r, int x)
{
    if (r == 0 && x == 0)
        return 3;
    return 3 + NumberLength((unsigned)r + 1) + (x > 0 ? 1 + NumberLength((unsigned)x + 1) : 0);
}

int ForwardLength(int n)
{
    return n == 1 ? 3 : 3 + NumberLength((unsigned)n);
}

char* PutAbsolute(char* p, int r, int x)
{
    *p++ = '\033';
    *p++ = '[';
    if (r > 0 || x > 0)
        p = PutNumber(p, (unsigned)r + 1);
    if (x > 0)
    {
        *p++ = ';';
        p = PutNumber(p, (unsigned)x + 1);
    }
    *p++ = 'H';
    return p;
}

char* PutForward(char* p, int n)
{
    *p++ = '\033';
    *p++ = '[';
    if (n > 1)
        p = PutNumber(p, (unsigned)n);
    *p++ = 'C';
    return p;
}

// Only the cells whose look differs from what is shown, top row first.
// Over a run of unchanged cells the cursor moves forward or to an absolute
// position, whichever is shorter, or the run is written again when it has
// the current colours and its glyphs are shorter still.
void ChangedCells(Encoder* e, const AnsiCell* cells, int width, int height, AnsiCell* shown)
{
    for (int r = 0; r < height; r++)
    {
        const int y = height - 1 - r;
        const AnsiCell* row = cells + (size_t)y * (size_t)width;
        AnsiCell* kept = shown + (size_t)y * (size_t)width;
        int cursor = -1;  // column of the cursor in this row, -1 when elsewhere
        for (int x = 0; x < width; x++)
        {
            const uint32_t v = Look(e->codes, row[x]);
            if (v == LookOf(kept[x]))
                continue;
            if (cursor < 0)
                e->p = PutAbsolute(e->p, r, x);
            else if (x > cursor)
            {
                const int forward = ForwardLength(x - cursor), absolute = AbsoluteLength(r, x);
                const int move = forward < absolute ? forward : absolute;
                int again = 0;
                for (int i = cursor; i < x && again < move; i++)
                {
                    const AnsiCell k = kept[i];
                    if (k.fg != e->fg || k.bg != e->bg)
                        again = move;
                    else
                        again += e->w->glyph_len[k.gl];
                }
                if (again < move)
                    for (int i = cursor; i < x; i++)
                        e->Cell(LookOf(kept[i]));
                else if (forward < absolute)
                    e->p = PutForward(e->p, x - cursor);
                else
                    e->p = PutAbsolute(e->p, r, x);
            }
            e->Cell(v);
            kept[x] = CellOf(v);
            cursor = x + 1;
        }
    }
}
}  // namespace

FrameWriter* CreateFrameWriter(ColourMode colours, bool delta)
{
    FrameWriter* w = new (std::nothrow) FrameWriter;
    if (!w)
        return nullptr;
    w->colours = colours <= COLOURS_16 ? colours : COLOURS_24BIT;
    w->delta = delta;
    w->sync = false;
    BuildGlyphTable(w->glyphs);
    for (int g = 0; g < 256; g++)
    {
        uint8_t n = 0;
        while (n < 4 && w->glyphs[g][n])
            n++;
        w->glyph_len[g] = n;
    }
    ForgetFrame(w);
    return w;
}

void DeleteFrameWriter(FrameWriter* w)
{
    delete w;
}

void ForgetFrame(FrameWriter* w)
{
    w->width = -1;
    w->height = -1;
    w->fg = -1;
    w->bg = -1;
}

size_t EncodeFrame(FrameWriter* w, const AnsiCell* cells, int width, int height, char* out)
{
    const int64_t cols = width > 0 ? width : 0, rows = height > 0 ? height : 0;
    if (cols * rows > CELL_BUDGET || cols > CELL_BUDGET || rows > CELL_BUDGET)
    {
        ForgetFrame(w);
        return 0;
    }
    Encoder e{CodesOf(w->colours), w, out, -1, -1};
    if (w->sync)
        e.p = Put(e.p, "\033[?2026h", 8);
    char* const body = e.p;
    if (!w->delta)
        FullFrame(&e, cells, width, height, nullptr);
    else if (w->width != (int)cols || w->height != (int)rows)
    {
        // Whatever the terminal showed goes, the parts outside the new
        // frame too, in the default colours.
        e.p = Put(e.p, "\033[m\033[2J", 7);
        FullFrame(&e, cells, width, height, w->shown);
        w->width = (int)cols;
        w->height = (int)rows;
    }
    else
    {
        e.fg = w->fg;
        e.bg = w->bg;
        ChangedCells(&e, cells, (int)cols, (int)rows, w->shown);
        if (e.p == body)
            return 0;
    }
    if (w->delta)
    {
        w->fg = e.fg;
        w->bg = e.bg;
    }
    if (w->sync)
        e.p = Put(e.p, "\033[?2026l", 8);
    return (size_t)(e.p - out);
}

bool WriteFrame(FrameWriter* w, const AnsiCell* cells, int width, int height, char* buf)
{
    const size_t n = EncodeFrame(w, cells, width, height, buf);
    if (WriteAll(buf, n))
        return true;
    ForgetFrame(w);
    return false;
}
