#include <unistd.h>

#include <cstring>

#include "app/app.h"

namespace {
// Room for a frame of CELL_BUDGET cells: 2304134 bytes are flushed as soon as
// they are exceeded, and the 50 bytes above hold the longest text of one cell
// (36 bytes of colours and a glyph, 40 with the padding of the whole-piece
// copies) or a line feed.
constexpr size_t OUT_SIZE = 2304184;
constexpr size_t OUT_FLUSH = 2304134;

char out[OUT_SIZE];

void Flush(size_t n)
{
    WriteAll(out, n);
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

// The "r;g;b" text of every palette index, padded to 16 bytes so that it is
// copied in one piece (the buffer's slack above OUT_FLUSH takes the padding).
struct ColourText
{
    char text[256][16];
    uint8_t len[256];

    ColourText()
    {
        for (int i = 0; i < 256; i++)
        {
            char* p = text[i];
            const uint8_t* c = pal_rgba[i];
            p = AppendByte(p, c[0]);
            *p++ = ';';
            p = AppendByte(p, c[1]);
            *p++ = ';';
            p = AppendByte(p, c[2]);
            len[i] = (uint8_t)(p - text[i]);
            while (p < text[i] + 16)
                *p++ = 0;
        }
    }
};

char* AppendColour(char* p, uint8_t index)
{
    static const ColourText colours;
    std::memcpy(p, colours.text[index], 16);
    return p + colours.len[index];
}

// The glyph's text, copied whole (4 bytes) and advanced by its length: up
// to the zero that ends it, never beyond its entry.
char* AppendGlyph(char* p, const char* text, uint8_t len)
{
    std::memcpy(p, text, 4);
    return p + len;
}
}  // namespace

// A short write is continued, an error loses the rest. So does a write cut
// short once the game is to end: a terminal that reads nothing would
// otherwise keep it from ever getting there.
bool WriteAll(const char* data, size_t n)
{
    size_t done = 0;
    while (done < n)
    {
        ssize_t r = write(1, data + done, n - done);
        if (r <= 0)
            return false;
        done += (size_t)r;
        if (done < n && !running.load())
            return false;
    }
    return true;
}

void Print(const AnsiCell* cells, int width, int height, const char glyphs[][4])
{
    uint8_t glyph_len[256];
    for (int g = 0; g < 256; g++)
    {
        uint8_t n = 0;
        while (n < 4 && glyphs[g][n])
            n++;
        glyph_len[g] = n;
    }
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
            p = AppendGlyph(p, glyphs[row[x].gl], glyph_len[row[x].gl]);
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
