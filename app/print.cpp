#include <unistd.h>

#include "app/app.h"

namespace {
// Room for a frame of CELL_BUDGET cells: 2304134 bytes are flushed as soon as
// they are exceeded, and the 50 bytes above hold the longest text of one cell
// (36 bytes of colours and a glyph) or a line feed.
constexpr size_t OUT_SIZE = 2304184;
constexpr size_t OUT_FLUSH = 2304134;

char out[OUT_SIZE];

// Writes everything pending; a short write is continued, an error loses the
// rest of it.
void Flush(size_t n)
{
    size_t done = 0;
    while (done < n)
    {
        ssize_t r = write(1, out + done, n - done);
        if (r <= 0)
            break;
        done += (size_t)r;
    }
}

char* Append(char* p, const char* s, size_t n)
{
    for (size_t i = 0; i < n; i++)
        *p++ = s[i];
    return p;
}

char* AppendByte(char* p, uint8_t v)
{
    if (v >= 100)
        *p++ = (char)('0' + v / 100);
    if (v >= 10)
        *p++ = (char)('0' + v / 10 % 10);
    *p++ = (char)('0' + v % 10);
    return p;
}

// "r;g;b" of a palette index.
char* AppendColour(char* p, uint8_t index)
{
    const uint8_t* c = pal_rgba[index];
    p = AppendByte(p, c[0]);
    *p++ = ';';
    p = AppendByte(p, c[1]);
    *p++ = ';';
    return AppendByte(p, c[2]);
}

// The glyph's text: up to the zero that ends it, never beyond its entry.
char* AppendGlyph(char* p, const char* text)
{
    for (int i = 0; i < 4 && text[i]; i++)
        *p++ = text[i];
    return p;
}
}  // namespace

void Print(const AnsiCell* cells, int width, int height, const char glyphs[][4])
{
    char* p = Append(out, "\033[H", 3);
    int prev_fg = -1, prev_bg = -1;
    for (int y = height - 1; y >= 0; y--)
    {
        const AnsiCell* row = cells + (size_t)y * (size_t)(width > 0 ? width : 0);
        for (int x = 0; x < width; x++)
        {
            int fg = row[x].fg, bg = row[x].bg;
            if (fg != prev_fg && bg != prev_bg)
            {
                p = Append(p, "\033[38;2;", 7);
                p = AppendColour(p, (uint8_t)fg);
                p = Append(p, ";48;2;", 6);
                p = AppendColour(p, (uint8_t)bg);
                *p++ = 'm';
            }
            else if (fg != prev_fg)
            {
                p = Append(p, "\033[38;2;", 7);
                p = AppendColour(p, (uint8_t)fg);
                *p++ = 'm';
            }
            else if (bg != prev_bg)
            {
                p = Append(p, "\033[48;2;", 7);
                p = AppendColour(p, (uint8_t)bg);
                *p++ = 'm';
            }
            p = AppendGlyph(p, glyphs[row[x].gl]);
            prev_fg = fg;
            prev_bg = bg;
            if ((size_t)(p - out) > OUT_FLUSH)
            {
                Flush((size_t)(p - out));
                p = out;
            }
        }
        if (y > 0)
        {
            *p++ = '\n';
            if ((size_t)(p - out) > OUT_FLUSH)
            {
                Flush((size_t)(p - out));
                p = out;
            }
        }
    }
    Flush((size_t)(p - out));
}
