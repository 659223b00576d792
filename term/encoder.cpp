// The frame encoder: whole frames (Print's among them) and frames of the
// cells that changed, in direct colour or the 256 or 16 colour palettes,
// with synchronized output; and Print, its whole frame in 24-bit colour.
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <cstring>
#include <new>
#include <type_traits>

#include "term/term.h"

namespace {
// The colour each palette index is written as (its key: cells of equal keys
// look the same), and the parameter text of each key as a foreground and as
// a background, padded to 16 bytes so that it is copied in one piece.
struct ColourCodes
{
    bool identity;  // every index its own key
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
    for (; v >= 100; v /= 100)
        n += 2;
    return n + (v >= 10);
}

char* Put(char* p, const char* s, size_t n)
{
    std::memcpy(p, s, n);
    return p + n;
}

void SetText(char (&text)[16], uint8_t* len, const char* prefix, unsigned a, int more = 0,
             const unsigned* rest = nullptr)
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
    c.identity = mode == COLOURS_24BIT;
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

// A cell without its spare byte, which no output reads.
uint32_t Raw(AnsiCell a)
{
    uint32_t v;
    std::memcpy(&v, &a, 4);
    return v & 0x00FFFFFF;
}

// A cell as the terminal shows it: the keys of its colours and its glyph.
uint32_t Look(const ColourCodes& c, uint32_t raw)
{
    return (uint32_t)c.key[raw & 0xFF] | (uint32_t)c.key[(raw >> 8) & 0xFF] << 8 | (raw & 0xFF0000);
}

AnsiCell CellOf(uint32_t raw)
{
    AnsiCell a;
    std::memcpy(&a, &raw, 4);
    return a;
}

// Appends cells, keeping the colours the terminal writes with. Used by
// value, so that the compiler keeps it in registers.
struct Encoder
{
    const ColourCodes* codes;
    const char (*glyphs)[4];
    const uint8_t* glyph_len;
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
                std::memcpy(p, codes->fg[f], 16);
                p += codes->fg_len[f];
                if (b != bg)
                    *p++ = ';';
            }
            if (b != bg)
            {
                std::memcpy(p, codes->bg[b], 16);
                p += codes->bg_len[b];
            }
            *p++ = 'm';
            fg = f;
            bg = b;
        }
        std::memcpy(p, glyphs[g], 4);
        p += glyph_len[g];
    }
};

// The whole frame from the home position, kept in shown when given. Past
// flush_at the bytes so far go to flush, which starts the buffer again (for
// Print's frames beyond the budget); a null flush never does.
template <class Flush>
Encoder FullFrame(Encoder e, const AnsiCell* cells, int width, int height, AnsiCell* shown, const char* flush_at,
                  Flush&& flush)
{
    e.p = Put(e.p, "\033[H", 3);
    const int w = width > 0 ? width : 0;
    for (int y = height - 1; y >= 0; y--)
    {
        const AnsiCell* row = cells + (size_t)y * (size_t)w;
        AnsiCell* kept = shown ? shown + (size_t)y * (size_t)w : nullptr;
        for (int x = 0; x < w; x++)
        {
            const uint32_t raw = Raw(row[x]);
            e.Cell(Look(*e.codes, raw));
            if (kept)
                kept[x] = CellOf(raw);
            if constexpr (!std::is_null_pointer_v<Flush>)
                if (e.p > flush_at)
                    e.p = flush(e.p);
        }
        if (y > 0)
        {
            *e.p++ = '\n';
            if constexpr (!std::is_null_pointer_v<Flush>)
                if (e.p > flush_at)
                    e.p = flush(e.p);
        }
    }
    return e;
}

Encoder FullFrame(Encoder e, const AnsiCell* cells, int width, int height, AnsiCell* shown)
{
    return FullFrame(e, cells, width, height, shown, nullptr, nullptr);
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

// From the cursor in screen row r over the unchanged cells up to x: the
// shorter of a move forward and an absolute one, or the cells written again
// when they have the current colours and their glyphs are shorter still.
Encoder Skip(Encoder e, const AnsiCell* kept, int r, int cursor, int x)
{
    const ColourCodes& codes = *e.codes;
    const int forward = ForwardLength(x - cursor), absolute = AbsoluteLength(r, x);
    const int move = forward < absolute ? forward : absolute;
    int again = 0;
    for (int i = cursor; i < x && again < move; i++)
    {
        const uint32_t k = Look(codes, Raw(kept[i]));
        if ((int)(k & 0xFF) != e.fg || (int)((k >> 8) & 0xFF) != e.bg)
            again = move;
        else
            again += e.glyph_len[k >> 16];
    }
    if (again < move)
        for (int i = cursor; i < x; i++)
            e.Cell(Look(codes, Raw(kept[i])));
    else if (forward < absolute)
        e.p = PutForward(e.p, x - cursor);
    else
        e.p = PutAbsolute(e.p, r, x);
    return e;
}

void Prefetch(const AnsiCell* cells, int count)
{
#ifdef __SSE2__
    const char* p = reinterpret_cast<const char*>(cells);
    for (int i = 0; i < count * 4; i += 64)
        _mm_prefetch(p + i, _MM_HINT_T0);
#else
    (void)cells;
    (void)count;
#endif
}

// One bit per cell of a row, set where its bytes differ from those kept;
// returns how many are set. Four cells at a time.
constexpr int MASK_WORDS = CELL_BUDGET / 64 + 1;

int MarkDifferent(const AnsiCell* row, const AnsiCell* kept, int width, uint64_t* mask)
{
    int n = 0, x = 0;
    for (int i = 0; i <= (width - 1) / 64; i++)
        mask[i] = 0;
#ifdef __SSE2__
    const __m128i low = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= width; x += 4)
    {
        const __m128i a = _mm_and_si128(_mm_loadu_si128((const __m128i*)(row + x)), low);
        const __m128i b = _mm_loadu_si128((const __m128i*)(kept + x));
        const uint64_t bits = (uint64_t)(~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))) & 15);
        mask[x >> 6] |= bits << (x & 63);
        n += __builtin_popcountll(bits);
    }
#endif
    for (; x < width; x++)
        if (Raw(row[x]) != Raw(kept[x]))
        {
            mask[x >> 6] |= 1ull << (x & 63);
            n++;
        }
    return n;
}

// The runs of set bits among the first width.
int CountRuns(const uint64_t* mask, int width)
{
    int n = 0;
    uint64_t carry = 0;  // the last bit of the word before
    for (int i = 0; i <= (width - 1) / 64; i++)
    {
        n += __builtin_popcountll(mask[i] & ~(mask[i] << 1 | carry));
        carry = mask[i] >> 63;
    }
    return n;
}

// The first cell from x on whose bit is set (set true) or clear, or width.
int NextMarked(const uint64_t* mask, int x, int width, bool set)
{
    while (x < width)
    {
        const uint64_t word = (set ? mask[x >> 6] : ~mask[x >> 6]) >> (x & 63);
        if (word)
        {
            x += __builtin_ctzll(word);
            return x < width ? x : width;
        }
        x = (x | 63) + 1;
    }
    return width;
}

// Only the cells whose look differs from what is shown, top row first, in
// runs, skipping the cells between (Skip). Cells of other bytes but the
// same look (two indices of one standard colour) are kept as they are. A
// row that changed nearly everywhere is written whole: about as many
// bytes, and no decisions to take.
Encoder ChangedCells(Encoder e, const AnsiCell* cells, int width, int height, AnsiCell* shown)
{
    const ColourCodes& codes = *e.codes;
    uint64_t mask[MASK_WORDS];
    int cursor_row = -2;  // the row the cursor is in, when known
    for (int r = 0; r < height; r++)
    {
        const int y = height - 1 - r;
        const AnsiCell* row = cells + (size_t)y * (size_t)width;
        AnsiCell* kept = shown + (size_t)y * (size_t)width;
        // The kept frame was last read a frame ago and is far from the
        // processor; rows go downwards in memory, where the processor does
        // not look ahead by itself.
        if (y > 0)
            Prefetch(kept - width, width);
        const int changed = MarkDifferent(row, kept, width, mask);
        const bool above = cursor_row == r - 1;
        if (changed == 0)
            continue;
        cursor_row = r;
        if (4 * changed >= 3 * width || (2 * changed >= width && 8 * CountRuns(mask, width) >= width))
        {
            // From the row above, the next line is shorter than a position.
            if (above)
                e.p = Put(e.p, "\r\n", 2);
            else
                e.p = PutAbsolute(e.p, r, 0);

            for (int x = 0; x < width; x++)
            {
                const uint32_t raw = Raw(row[x]);
                e.Cell(Look(codes, raw));
                kept[x] = CellOf(raw);
            }
            continue;
        }
        // Other bytes but the same look: nothing to write.
        if (!codes.identity)
            for (int x = NextMarked(mask, 0, width, true); x < width; x = NextMarked(mask, x + 1, width, true))
            {
                const uint32_t raw = Raw(row[x]);
                if (Look(codes, raw) == Look(codes, Raw(kept[x])))
                {
                    kept[x] = CellOf(raw);
                    mask[x >> 6] &= ~(1ull << (x & 63));
                }
            }
        int cursor = -1;  // column of the cursor in this row, -1 when elsewhere
        for (int x = NextMarked(mask, 0, width, true); x < width; x = NextMarked(mask, x, width, true))
        {
            if (cursor >= 0)
                e = Skip(e, kept, r, cursor, x);
            else if (above && x == 0)
                e.p = Put(e.p, "\r\n", 2);
            else
                e.p = PutAbsolute(e.p, r, x);
            const int end = NextMarked(mask, x, width, false);
            for (; x < end; x++)
            {
                const uint32_t raw = Raw(row[x]);
                e.Cell(Look(codes, raw));
                kept[x] = CellOf(raw);
            }
            cursor = end;
        }
    }
    return e;
}

void MeasureGlyphs(const char glyphs[][4], uint8_t glyph_len[256])
{
    for (int g = 0; g < 256; g++)
    {
        uint8_t n = 0;
        while (n < 4 && glyphs[g][n])
            n++;
        glyph_len[g] = n;
    }
}

// The longest cell of a whole 24-bit frame: both colours (36 bytes) and a
// glyph of three, and the slack of the whole-piece copies (16 bytes).
constexpr size_t PRINT_CELL = 39;
constexpr size_t PRINT_SLACK = 16;
}  // namespace

FrameWriter* CreateFrameWriter(ColourMode colours, bool delta)
{
    FrameWriter* w = new (std::nothrow) FrameWriter;
    if (!w)
        return nullptr;
    w->fd = 1;
    w->colours = colours <= COLOURS_16 ? colours : COLOURS_24BIT;
    w->delta = delta;
    w->sync = false;
    w->repeat = false;
    BuildGlyphTable(w->glyphs);
    MeasureGlyphs(w->glyphs, w->glyph_len);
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
    w->cursor_x = -1;
    w->cursor_y = -1;
    w->fg = -1;
    w->bg = -1;
}

void TakeAnswers(FrameWriter* w, const TerminalAnswers& answers)
{
    if (!w->sync && answers.synchronized == Answer::Yes)
    {
        CloseSyncOnLeave();
        w->sync = true;
    }
    if (answers.repeat == Answer::Yes && (w->delta || w->colours != COLOURS_24BIT))
        w->repeat = true;
}

size_t EncodeFrame(FrameWriter* w, const AnsiCell* cells, int width, int height, char* out)
{
    const int64_t cols = width > 0 ? width : 0, rows = height > 0 ? height : 0;
    if (cols * rows > CELL_BUDGET || cols > CELL_BUDGET || rows > CELL_BUDGET)
    {
        ForgetFrame(w);
        return 0;
    }
    Encoder e{&CodesOf(w->colours), w->glyphs, w->glyph_len, out, -1, -1};
    if (w->sync)
        e.p = Put(e.p, "\033[?2026h", 8);
    char* const body = e.p;
    if (!w->delta)
        e = FullFrame(e, cells, width, height, nullptr);
    else if (w->width != (int)cols || w->height != (int)rows)
    {
        // Whatever the terminal showed goes, the parts outside the new
        // frame too, in the default colours.
        e.p = Put(e.p, "\033[m\033[2J", 7);
        e = FullFrame(e, cells, width, height, w->shown);
        w->width = (int)cols;
        w->height = (int)rows;
    }
    else
    {
        e.fg = w->fg;
        e.bg = w->bg;
        e = ChangedCells(e, cells, (int)cols, (int)rows, w->shown);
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
    if (WriteTerminal(w->fd, buf, n))
        return true;
    ForgetFrame(w);
    return false;
}

size_t PrintBytes(int width, int height)
{
    const size_t w = width > 0 ? (size_t)width : 0, h = height > 0 ? (size_t)height : 0;
    return 3 + w * h * PRINT_CELL + h + PRINT_SLACK;
}

size_t EncodePrint(const AnsiCell* cells, int width, int height, const char glyphs[][4], char* out)
{
    uint8_t glyph_len[256];
    MeasureGlyphs(glyphs, glyph_len);
    Encoder e{&CodesOf(COLOURS_24BIT), glyphs, glyph_len, out, -1, -1};
    e = FullFrame(e, cells, width, height, nullptr);
    return (size_t)(e.p - out);
}

void Print(const AnsiCell* cells, int width, int height, const char glyphs[][4])
{
    // Room for a frame of CELL_BUDGET cells, which thus leaves in one write;
    // past the threshold the bytes so far go out and the buffer starts
    // again, the room above it holding the longest cell or a line feed.
    constexpr size_t OUT_FLUSH = 2304134;
    static char out[OUT_FLUSH + PRINT_CELL + PRINT_SLACK];
    static_assert(OUT_FLUSH >= 3 + CELL_BUDGET * PRINT_CELL + CELL_BUDGET, "a frame of the budget in one write");
    uint8_t glyph_len[256];
    MeasureGlyphs(glyphs, glyph_len);
    Encoder e{&CodesOf(COLOURS_24BIT), glyphs, glyph_len, out, -1, -1};
    e = FullFrame(e, cells, width, height, nullptr, out + OUT_FLUSH, [](char* p) {
        WriteTerminal(1, out, (size_t)(p - out));
        return out;
    });
    WriteTerminal(1, out, (size_t)(e.p - out));
}
