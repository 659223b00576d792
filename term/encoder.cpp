// The frame encoder: whole frames (Print's among them) and frames of the
// cells that changed (painted in layers of one pair of colours, the cursor
// taken the shortest way, runs of one cell repeated where the terminal
// can), in direct colour or the 256 or 16 colour palettes, with
// synchronized output; and Print, its whole frame in 24-bit colour.
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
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

// by_colour: indices of one colour share a key. Print's frames compare
// indices instead.
ColourCodes MakeCodes(ColourMode mode, bool by_colour)
{
    ColourCodes c{};
    c.identity = mode == COLOURS_24BIT && !by_colour;
    for (int i = 0; i < 256; i++)
    {
        const uint8_t* rgb = pal_rgba[i];
        if (mode == COLOURS_24BIT)
        {
            c.key[i] = (uint8_t)i;
            for (int k = 0; k < i && by_colour; k++)
                if (std::memcmp(pal_rgba[k], rgb, 3) == 0)
                {
                    c.key[i] = (uint8_t)k;
                    break;
                }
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

// The changed cells compare colours, whatever index they have.
const ColourCodes& CodesOf(ColourMode mode, bool delta)
{
    static const ColourCodes codes[4] = {MakeCodes(COLOURS_24BIT, false), MakeCodes(COLOURS_256, true),
                                         MakeCodes(COLOURS_16, true), MakeCodes(COLOURS_24BIT, true)};
    if (mode == COLOURS_24BIT && delta)
        return codes[3];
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

int RepeatLength(int n)
{
    return n == 1 ? 3 : 3 + NumberLength((unsigned)n);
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
    bool repeat;  // runs of one look as the glyph and a repeat sequence

    // The repeat sequence carries on glyphs of one byte only: tmux repeats
    // no other.
    bool Repeats(int g) const { return repeat && glyph_len[g] == 1; }

    // Bytes of the colour sequence before a cell of look v.
    int ColourLength(uint32_t v) const
    {
        const int f = (uint8_t)v, b = (uint8_t)(v >> 8);
        if (f == fg && b == bg)
            return 0;
        return 3 + (f != fg ? codes->fg_len[f] : 0) + (b != bg ? codes->bg_len[b] : 0) + (f != fg && b != bg);
    }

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

    // count cells of look v: the first, then a repeat sequence where the
    // terminal has it and it is shorter, else the glyph again.
    void Run(uint32_t v, int count)
    {
        Cell(v);
        const int more = count - 1, g = (uint8_t)(v >> 16);
        if (more > 0 && Repeats(g) && more > RepeatLength(more))
        {
            *p++ = '\033';
            *p++ = '[';
            if (more > 1)
                p = PutNumber(p, (unsigned)more);
            *p++ = 'b';
        }
        else
            for (int i = 0; i < more; i++)
            {
                std::memcpy(p, glyphs[g], 4);
                p += glyph_len[g];
            }
    }

    // Print's codes are the indices themselves.
    uint32_t LookOf(AnsiCell a) const { return codes->identity ? Raw(a) : Look(*codes, Raw(a)); }

    // The cells x..end-1 of a row, kept in kept when given; with repeat,
    // each run of one look as a Run.
    void Cells(const AnsiCell* row, AnsiCell* kept, int x, int end)
    {
        if (kept)
            for (int i = x; i < end; i++)
                kept[i] = CellOf(Raw(row[i]));
        if (!repeat)
        {
            for (; x < end; x++)
                Cell(LookOf(row[x]));
            return;
        }
        uint32_t v = x < end ? LookOf(row[x]) : 0;
        while (x < end)
        {
            int same = x + 1;
            uint32_t next = 0;
            while (same < end && (next = LookOf(row[same])) == v)
                same++;
            Run(v, same - x);
            x = same;
            v = next;
        }
    }

    // The looks x..end-1 (looks indexed from x), the cursor at x; with
    // repeat, each run of one look as a Run.
    void Looks(const uint32_t* looks, int x, int end)
    {
        while (x < end)
        {
            const uint32_t v = looks[x];
            int same = x + 1;
            if (repeat)
                while (same < end && looks[same] == v)
                    same++;
            Run(v, same - x);
            x = same;
        }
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
        if constexpr (std::is_null_pointer_v<Flush>)
            e.Cells(row, kept, 0, w);
        else
            for (int x = 0; x < w; x++)
            {
                e.Cell(e.LookOf(row[x]));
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

// The cursor moves: to column x (0-based) of screen row r, "\033[H" home
// with the column left out when it is the first; n cells forward or back,
// n rows down; to column x of the row the cursor is in.
int AbsoluteLength(int r, int x)
{
    if (r == 0 && x == 0)
        return 3;
    return 3 + NumberLength((unsigned)r + 1) + (x > 0 ? 1 + NumberLength((unsigned)x + 1) : 0);
}

int StepLength(int n)
{
    return n == 1 ? 3 : 3 + NumberLength((unsigned)n);
}

int ColumnLength(int x)
{
    return x == 0 ? 1 : 3 + NumberLength((unsigned)x + 1);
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

char* PutStep(char* p, int n, char final)
{
    *p++ = '\033';
    *p++ = '[';
    if (n > 1)
        p = PutNumber(p, (unsigned)n);
    *p++ = final;
    return p;
}

// Column x of the cursor's row: a carriage return for the first, else the
// column itself.
char* PutColumn(char* p, int x)
{
    if (x == 0)
    {
        *p++ = '\r';
        return p;
    }
    return PutStep(p, x + 1, 'G');
}

// Where the cursor is: a screen row and a column, -1 when not known.
struct Cursor
{
    int r, x;
};

// How to get from the cursor to column x of row r.
enum class Move
{
    None,
    Absolute,
    Forward,
    Back,
    Column,      // to the column in the row
    Lines,       // a line end, to the start of the next row
    Down,        // rows down, the column kept
    DownColumn,  // rows down, then to the column
};

struct Way
{
    Move move;
    int length;
};

// The shortest way to column x of row r (below the cursor or in its row).
// A line feed alone is not one: where the terminal's output turns it into
// a line end is not known. A line end only to the start of the next row:
// xterm takes line feeds slowly, and moving down by line ends took it
// longer over the benchmark's session than twice the bytes did.
Way ShortestMove(Cursor c, int r, int x)
{
    Way best = {Move::Absolute, AbsoluteLength(r, x)};
    auto consider = [&](Move m, int length) {
        if (length < best.length)
            best = {m, length};
    };
    if (c.r == r && c.x == x)
        return {Move::None, 0};
    if (c.r == r)
    {
        if (c.x >= 0 && c.x < x)
            consider(Move::Forward, StepLength(x - c.x));
        if (c.x > x)
            consider(Move::Back, StepLength(c.x - x));
        consider(Move::Column, ColumnLength(x));
    }
    else if (c.r >= 0 && c.r < r)
    {
        const int d = r - c.r;
        if (d == 1 && x == 0)
            consider(Move::Lines, 2);
        if (c.x == x)
            consider(Move::Down, StepLength(d));
        consider(Move::DownColumn, StepLength(d) + ColumnLength(x));
    }
    return best;
}

char* PutMove(char* p, Way way, Cursor c, int r, int x)
{
    switch (way.move)
    {
    case Move::None: return p;
    case Move::Absolute: return PutAbsolute(p, r, x);
    case Move::Forward: return PutStep(p, x - c.x, 'C');
    case Move::Back: return PutStep(p, c.x - x, 'D');
    case Move::Column: return PutColumn(p, x);
    case Move::Lines: return Put(p, "\r\n", 2);
    case Move::Down: return PutStep(p, r - c.r, 'B');
    case Move::DownColumn: return PutColumn(PutStep(p, r - c.r, 'B'), x);
    }
    return p;
}

// From the cursor to column x of row r, where a cell of look next is
// written: the shortest move, or, in the cursor's row, the unchanged cells
// up to x written again when that costs less, their colours included.
void MoveTo(Encoder& e, const uint32_t* looks, Cursor c, int r, int x, uint32_t next)
{
    const Way way = ShortestMove(c, r, x);
    if (way.move == Move::None)
        return;
    if (c.r == r && c.x >= 0 && c.x < x)
    {
        const int bound = way.length + e.ColourLength(next);
        Encoder probe = e;
        int again = 0;
        for (int i = c.x; i < x && again < bound; i++)
        {
            const uint32_t k = looks[i];
            again += probe.ColourLength(k) + e.glyph_len[k >> 16];
            probe.fg = (uint8_t)k;
            probe.bg = (uint8_t)(k >> 8);
        }
        if (again + probe.ColourLength(next) < bound)
        {
            for (int i = c.x; i < x; i++)
                e.Cell(looks[i]);
            return;
        }
    }
    e.p = PutMove(e.p, way, c, r, x);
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

constexpr uint32_t SPACE = (uint32_t)' ' << 16;  // the glyph of a look

// A frame of changed cells costs a colour sequence wherever the colours
// change from one cell written to the next, and the water's shimmer changes
// them all the time. Layered, the frame goes out as a painter would paint
// it: the cells of the pair of colours most of them have, then those of
// the next pair, and so on, the cursor moved between them; on the way from
// one cell of a pass to the next the cells of later passes may be painted
// over with the cheapest glyph (the one before, which a repeat carries on,
// or a space), and unchanged cells of the pass's colours written again.
// Pairs of fewer than LAYER_MIN cells, and those beyond the first
// LAYERS, go out last as they come. Over the session of the benchmark this
// was shorter than all of the frame as it comes in all but 6 of 20000
// frames (by 130 bytes of 755 MB), so it is not made both ways.
constexpr int LAYERS = 32;
constexpr int LAYER_MIN = 4;
constexpr uint8_t NOT_WRITTEN = 255;
}  // namespace

// What the frames of changed cells are made in.
struct FrameScratch
{
    uint16_t targets[CELL_BUDGET];  // the cells to write, in screen order (row * width + column)
    uint32_t looks[CELL_BUDGET];    // the looks of the rows with changes, in screen order
    uint8_t whole[CELL_BUDGET];     // each row written whole when nothing is layered
    uint16_t count[65536];          // cells of each pair of colour keys, then each pair's pass
    uint16_t pairs[CELL_BUDGET];    // the pairs that have cells
    uint8_t rank[CELL_BUDGET];      // each cell's pass, NOT_WRITTEN
    uint16_t next[CELL_BUDGET];     // the next cell of the same pass
};

namespace {
// As they come: the cells of targets in runs, the cursor taken the
// shortest way between them (MoveTo); with whole_rows a row marked whole
// is written whole.
Encoder InOrder(Encoder e, int width, const FrameScratch* fs, int count, bool whole_rows, Cursor* cursor)
{
    Cursor c = *cursor;
    for (int i = 0; i < count;)
    {
        const int at = fs->targets[i], r = at / width, row = r * width, x = at - row;
        const uint32_t* looks = fs->looks + row;
        if (whole_rows && fs->whole[r])
        {
            e.p = PutMove(e.p, ShortestMove(c, r, 0), c, r, 0);
            e.Looks(looks, 0, width);
            c = {r, -1};
            while (i < count && fs->targets[i] < row + width)
                i++;
            continue;
        }
        int end = x + 1;
        for (i++; i < count && fs->targets[i] == row + end && end < width; i++)
            end++;
        MoveTo(e, looks, c, r, x, looks[x]);
        e.Looks(looks, x, end);
        c = {r, end < width ? end : -1};
    }
    *cursor = c;
    return e;
}

// The cursor to column x of row r, the shortest way; a few cells forward
// in its row, the most common step, without weighing the others.
void GoTo(Encoder& e, Cursor* c, int r, int x)
{
    if (c->r == r && c->x >= 0 && x > c->x && x - c->x < 10)
        e.p = PutStep(e.p, x - c->x, 'C');
    else
        e.p = PutMove(e.p, ShortestMove(*c, r, x), *c, r, x);
    *c = {r, x};
}

// One piece of a layer's pass over cells x..end-1 of a row (looks and rank
// from the row's first cell): its own cells as they look, the cells of
// later passes on the way painted over with the glyph before when it has
// one byte (a repeat carries it on), else a space, and unchanged cells of
// its colours as they are.
void PutLayer(Encoder& e, const uint32_t* looks, const uint8_t* rank, int pass, uint32_t colours, int x, int end,
              int before)
{
    uint32_t piece[256];
    while (x < end)
    {
        const int n = std::min(end - x, 256);
        int glyph = before;
        for (int i = 0; i < n; i++)
        {
            const int at = x + i;
            if (rank[at] == pass || rank[at] == NOT_WRITTEN)
                piece[i] = looks[at];
            else
                piece[i] = (e.glyph_len[glyph] == 1 ? (uint32_t)glyph << 16 : SPACE) | colours;
            glyph = (int)((piece[i] >> 16) & 0xFF);
        }
        e.Looks(piece, 0, n);
        x += n;
    }
}

// Layered (see above), the count cells of targets whose distinct pairs
// are in pairs; the cursor where it ends goes to cursor, and the cells
// that go out as they come to the first *rest of targets. False, nothing
// written, when no pair has enough cells. Either way the count table is
// clear again.
bool Layered(Encoder* out, int width, int height, FrameScratch* fs, int count, int distinct, Cursor* cursor, int* rest)
{
    Encoder e = *out;
    const int cells = width * height;
    const uint32_t* const looks = fs->looks;
    const int layers = std::min(distinct, LAYERS);
    std::partial_sort(fs->pairs, fs->pairs + layers, fs->pairs + distinct, [&](uint16_t a, uint16_t b) {
        return fs->count[a] > fs->count[b] || (fs->count[a] == fs->count[b] && a < b);
    });
    int passes = 0;
    while (passes < layers && fs->count[fs->pairs[passes]] >= LAYER_MIN)
        passes++;
    if (passes == 0 || count < 2 * LAYER_MIN)
    {
        for (int i = 0; i < distinct; i++)
            fs->count[fs->pairs[i]] = 0;
        return false;
    }
    uint32_t colours[LAYERS];
    for (int i = 0; i < passes; i++)
        colours[i] = fs->pairs[i];
    // The count table holds each pair's pass for a moment.
    for (int i = 0; i < distinct; i++)
        fs->count[fs->pairs[i]] = (uint16_t)(i < passes ? i : passes);
    std::memset(fs->rank, NOT_WRITTEN, (size_t)cells);
    int first[LAYERS], last[LAYERS];
    for (int i = 0; i < passes; i++)
        first[i] = last[i] = -1;
    int left = 0;
    for (int i = 0; i < count; i++)
    {
        const int at = fs->targets[i];
        const int q = fs->count[(uint16_t)looks[at]];
        fs->rank[at] = (uint8_t)q;
        if (q == passes)
            fs->targets[left++] = (uint16_t)at;
        else
        {
            if (last[q] >= 0)
                fs->next[last[q]] = (uint16_t)at;
            else
                first[q] = at;
            last[q] = at;
        }
    }
    for (int i = 0; i < passes; i++)
        fs->next[last[i]] = (uint16_t)cells;
    for (int i = 0; i < distinct; i++)
        fs->count[fs->pairs[i]] = 0;

    Cursor at = *cursor;
    for (int pass = 0; pass < passes; pass++)
    {
        const uint32_t q = colours[pass];
        int t = first[pass], from = t;
        // The row of t, divided out only when it changes.
        int r = t / width, row = r * width, row_end = row + width;
        GoTo(e, &at, r, t - row);
        for (;;)
        {
            int j = t;
            while (j < row_end && fs->rank[j] == pass)
                j++;
            const int k = fs->next[j - 1];
            // The cells on the way to the next one of this pass in the row:
            // painted over or written again, where that costs less than the
            // move. Painting over them keeps their looks for later.
            bool through = k < row_end;
            const int move = through ? StepLength(k - j) : 0;
            int cost = 0;
            for (int m = j; m < k && through && cost < move; m++)
            {
                if (fs->rank[m] == NOT_WRITTEN)
                {
                    const uint32_t v = looks[m];
                    through = (v & 0xFFFF) == q;
                    cost += e.glyph_len[v >> 16];
                }
                else
                {
                    through = fs->rank[m] > pass;
                    cost += 1;
                }
            }
            if (through && cost < move)
            {
                t = k;
                continue;
            }
            // A cell alone, the most common piece of the later passes.
            if (j - from == 1)
                e.Cell(looks[from]);
            else
                PutLayer(e, looks + row, fs->rank + row, pass, q, from - row, j - row,
                         (int)((looks[j - 1] >> 16) & 0xFF));
            at = {r, j - row < width ? j - row : -1};
            if (k >= cells)
                break;
            if (k >= row_end)
            {
                r = k / width;
                row = r * width;
                row_end = row + width;
            }
            GoTo(e, &at, r, k - row);
            t = from = k;
        }
    }
    *out = e;
    *cursor = at;
    *rest = left;
    return true;
}

// Only the cells whose look differs from what is shown, layered where
// pairs of colours have enough cells, the rest as they come. Cells of
// other bytes but the same look (two indices of one standard colour) are
// kept as they are. Where nothing is layered, a row that changed nearly
// everywhere goes out whole: about as many bytes, and no decisions to
// take.
Encoder ChangedCells(Encoder e, const AnsiCell* cells, int width, int height, AnsiCell* shown, FrameScratch* fs)
{
    const ColourCodes& codes = *e.codes;
    uint64_t mask[CELL_BUDGET / 64 + 1];
    int count = 0, distinct = 0;
    // The cells to write, and what the terminal shows once they are.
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
        fs->whole[r] =
            changed > 0 && (4 * changed >= 3 * width || (2 * changed >= width && 8 * CountRuns(mask, width) >= width));
        if (changed == 0)
            continue;
        // The looks of the rows with changes: only there are cells written
        // or passed over.
        uint32_t* looks = fs->looks + (size_t)r * (size_t)width;
        for (int x = 0; x < width; x++)
            looks[x] = Look(codes, Raw(row[x]));
        for (int x = NextMarked(mask, 0, width, true); x < width; x = NextMarked(mask, x + 1, width, true))
        {
            const bool same = !codes.identity && looks[x] == Look(codes, Raw(kept[x]));
            kept[x] = CellOf(Raw(row[x]));
            // Other bytes but the same look: nothing to write.
            if (same)
                continue;
            fs->targets[count++] = (uint16_t)(r * width + x);
            const uint16_t pair = (uint16_t)looks[x];
            if (fs->count[pair]++ == 0)
                fs->pairs[distinct++] = pair;
        }
    }
    // Not known at the start: whatever happened to the terminal between
    // two frames (a resize of the same picture) may have moved it.
    Cursor c = {-1, -1};
    int rest = count;
    const bool layered = Layered(&e, width, height, fs, count, distinct, &c, &rest);
    return InOrder(e, width, fs, rest, !layered, &c);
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
    w->scratch = new (std::nothrow) FrameScratch();
    if (!w->scratch)
    {
        delete w;
        return nullptr;
    }
    w->fd = 1;
    w->colours = colours <= COLOURS_16 ? colours : COLOURS_24BIT;
    w->delta = delta;
    w->sync = false;
    w->repeat = false;
    w->ask_status = false;
    BuildGlyphTable(w->glyphs);
    MeasureGlyphs(w->glyphs, w->glyph_len);
    ForgetFrame(w);
    return w;
}

void DeleteFrameWriter(FrameWriter* w)
{
    if (w)
        delete w->scratch;
    delete w;
}

void ForgetFrame(FrameWriter* w)
{
    w->width = -1;
    w->height = -1;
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
    Encoder e{&CodesOf(w->colours, w->delta), w->glyphs, w->glyph_len, out, -1, -1, w->repeat};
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
        e = ChangedCells(e, cells, (int)cols, (int)rows, w->shown, w->scratch);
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
    if (w->ask_status)
        e.p = Put(e.p, "\033[5n", 4);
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
    Encoder e{&CodesOf(COLOURS_24BIT, false), glyphs, glyph_len, out, -1, -1, false};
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
    Encoder e{&CodesOf(COLOURS_24BIT, false), glyphs, glyph_len, out, -1, -1, false};
    e = FullFrame(e, cells, width, height, nullptr, out + OUT_FLUSH, [](char* p) {
        WriteTerminal(1, out, (size_t)(p - out));
        return out;
    });
    WriteTerminal(1, out, (size_t)(e.p - out));
}
