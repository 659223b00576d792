/*
 * Replays a stream of terminal output onto a grid of cells, so the picture it leaves can be
 * compared cell by cell. Apply splits the bytes: glyphs go to Print, escape sequences to Csi and
 * colour parameters from there to Sgr. Cursor, colours and cells carry over from one Apply to the
 * next, but a sequence or glyph split between two calls is a fault. A failure keeps what was
 * applied before it and puts the reason in fault.
 */
#pragma once
// A small model of a terminal's screen for the sequences the frame encoder
// writes: cursor positions and moves, carriage returns and line ends, the
// colour parameters of SGR, the repeat sequence, clearing the screen,
// synchronized output and wrap off (both ignored), and UTF-8 glyphs. Wrap
// is off: a glyph in the last column leaves the cursor there. Anything
// else is a fault of the encoder.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ModelCell
{
    // Bytes past the glyph's end must be zero, since the comparison takes all four.
    char glyph[4] = {' ', 0, 0, 0};
    int fg = -1, bg = -1;  // -1 the default; else the kind in bits 24 and up

    // Colours match only in the same kind: palette entry 1 (2 << 24 | 1) differs from SGR 31 (3 <<
    // 24 | 1).
    bool operator==(const ModelCell& o) const
    {
        return std::memcmp(glyph, o.glyph, 4) == 0 && fg == o.fg && bg == o.bg;
    }
};

struct ScreenModel
{
    int columns = 0, rows = 0;
    std::vector<ModelCell> cells;
    int x = 0, y = 0;
    int fg = -1, bg = -1;
    bool printed = false;  // the last thing written was a glyph
    ModelCell last;
    std::string fault;  // why the bytes are not what the encoder writes

    // Both sizes must be at least 1: At checks no bounds, and the clamps need a last row and
    // column of 0 or more.
    ScreenModel(int c, int r) : columns(c), rows(r), cells((size_t)c * (size_t)r) {}

    ModelCell& At(int cx, int cy) { return cells[(size_t)cy * (size_t)columns + (size_t)cx]; }

    // Takes only the glyph from c; the colours are the current ones.
    void Print(const ModelCell& c)
    {
        ModelCell& to = At(x, y);
        to = c;
        to.fg = fg;
        to.bg = bg;
        last = to;
        printed = true;
        if (x < columns - 1)
            x++;
    }

    static int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

    // Works from left to right, so parameters before a refused one have already taken effect.
    bool Sgr(const std::vector<int>& p)
    {
        if (p.empty())
        {
            fg = bg = -1;
            return true;
        }
        for (size_t i = 0; i < p.size(); i++)
        {
            const int v = p[i];
            if (v == 0)
                fg = bg = -1;
            else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2)
            {
                (v == 38 ? fg : bg) = 1 << 24 | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];
                // Skips the four parameters just used: 38;2;255;128;0 sets fg to 0x01FF8000, and
                // the loop goes on after the 0.
                i += 4;
            }
            else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5)
            {
                (v == 38 ? fg : bg) = 2 << 24 | p[i + 2];
                i += 2;
            }
            else if (v >= 30 && v <= 37)
                fg = 3 << 24 | (v - 30);
            else if (v >= 90 && v <= 97)
                fg = 3 << 24 | (v - 90 + 8);
            else if (v >= 40 && v <= 47)
                bg = 3 << 24 | (v - 40);
            else if (v >= 100 && v <= 107)
                bg = 3 << 24 | (v - 100 + 8);
            else if (v == 39)
                fg = -1;
            else if (v == 49)
                bg = -1;
            else
                return false;
        }
        return true;
    }

    bool Csi(bool priv, const std::vector<int>& p, bool given, char f)
    {
        // A missing or zero count means 1, so ESC[C and ESC[0C both move one column.
        const int n = given && !p.empty() && p[0] > 0 ? p[0] : 1;
        // Cleared for every sequence, even a colour change, so a repeat always runs in the colours
        // its glyph was printed in. Print sets it again, which lets one repeat follow another.
        const bool was_printed = printed;
        printed = false;
        if (priv)
            return (f == 'h' || f == 'l') && p.size() == 1 && (p[0] == 2026 || (p[0] == 7 && f == 'l'));
        switch (f)
        {
        case 'H':
            // Row first, then column, both counted from 1: 5;10 gives y 4 and x 9, and no
            // parameters give the top left corner.
            y = Clamp((p.size() > 0 && p[0] > 0 ? p[0] : 1) - 1, 0, rows - 1);
            x = Clamp((p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1, 0, columns - 1);
            return true;
        case 'A': y = Clamp(y - n, 0, rows - 1); return true;
        case 'B': y = Clamp(y + n, 0, rows - 1); return true;
        case 'C': x = Clamp(x + n, 0, columns - 1); return true;
        case 'D': x = Clamp(x - n, 0, columns - 1); return true;
        case 'G': x = Clamp(n - 1, 0, columns - 1); return true;
        case 'd': y = Clamp(n - 1, 0, rows - 1); return true;
        case 'J':
            if (!(p.size() == 1 && p[0] == 2))
                return false;
            // Cleared cells take the current background but the default foreground; the cursor
            // stays where it is.
            for (ModelCell& c : cells)
            {
                c = ModelCell{};
                c.bg = bg;
            }
            return true;
        case 'm': return Sgr(given ? p : std::vector<int>{});
        case 'b':
            // Only right after a glyph, as tmux takes it.
            if (!was_printed)
                return false;
            for (int i = 0; i < n; i++)
            {
                const ModelCell c = last;
                Print(c);
            }
            return true;
        default: return false;
        }
    }

    // Applies the bytes; false, with the fault, at the first that is not
    // the encoder's.
    bool Apply(const char* s, size_t len)
    {
        size_t i = 0;
        while (i < len)
        {
            const uint8_t c = (uint8_t)s[i];
            if (c == 0x1B)
            {
                if (i + 1 >= len || s[i + 1] != '[')
                    return Fail("an escape that is no CSI", i);
                size_t j = i + 2;
                bool priv = j < len && s[j] == '?';
                j += priv;
                std::vector<int> p;
                bool given = false;
                int v = 0;
                bool digits = false;
                for (; j < len && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); j++)
                {
                    given = true;
                    if (s[j] == ';')
                    {
                        // An empty parameter counts as 0: "1;;2" reads as 1, 0, 2.
                        p.push_back(digits ? v : 0);
                        v = 0;
                        digits = false;
                    }
                    else
                    {
                        v = v * 10 + (s[j] - '0');
                        digits = true;
                        // Tested after each digit, so v never passes 10000009 and cannot overflow.
                        if (v > 1000000)
                            return Fail("a parameter out of bounds", i);
                    }
                }
                // The last parameter has no semicolon after it, so it is added here; "5;" gives 5,
                // 0.
                if (given)
                    p.push_back(digits ? v : 0);
                if (j >= len)
                    return Fail("a CSI cut short", i);
                // Whatever byte ended the parameters is taken as the final one, so an unexpected
                // character is refused in Csi.
                if (!Csi(priv, p, given, s[j]))
                    return Fail("a sequence the encoder does not write", i);
                i = j + 1;
            }
            else if (c == '\r')
            {
                x = 0;
                printed = false;
                i++;
            }
            else if (c == '\n')
            {
                // Through the terminal's output processing: a line end.
                y = Clamp(y + 1, 0, rows - 1);
                // On the bottom row only the column changes, as the model does not scroll.
                x = 0;
                printed = false;
                i++;
            }
            else if (c < 0x20 || c == 0x7F)
                return Fail("a control byte", i);
            else
            {
                // The lead byte alone gives the length, at most three, which leaves the last byte
                // of the glyph zero.
                const size_t n = c < 0x80 ? 1 : c >= 0xE0 ? 3 : 2;
                if (i + n > len)
                    return Fail("a glyph cut short", i);
                ModelCell g;
                std::memset(g.glyph, 0, 4);
                std::memcpy(g.glyph, s + i, n);
                Print(g);
                i += n;
            }
        }
        return true;
    }

    // Returns false so a caller can fail in one statement; for a CSI, at is the offset of its
    // escape byte, not of the byte that was wrong.
    bool Fail(const char* why, size_t at)
    {
        fault = std::string(why) + " at byte " + std::to_string(at);
        return false;
    }
};
