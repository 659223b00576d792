// The chat line of a served game: the keys typed into it, and the line
// drawn over the picture's bottom row.
#include <vector>

#include "core/cp437.h"
#include "game/game.h"

namespace {
int CodePoints(const std::string& text)
{
    int n = 0;
    for (size_t at = 0; at < text.size(); n++)
        NextCodePoint(text.data(), text.size(), &at);
    return n;
}
}  // namespace

bool TypeIntoChat(TypedLine* line, const std::string& typed, std::vector<std::string>* sent)
{
    bool changed = false;
    for (size_t at = 0; at < typed.size();)
    {
        const size_t from = at;
        const char c = typed[at];
        if (c == '\r' || c == '\x1b' || c == '\b')
            at++;
        else
            NextCodePoint(typed.data(), typed.size(), &at);
        if (!line->open)
        {
            // Only Enter does anything while the line is closed.
            if (c == '\r')
                line->open = changed = true;
            continue;
        }
        changed = true;
        if (c == '\r' || c == '\x1b')
        {
            if (c == '\r' && !line->text.empty())
                sent->push_back(line->text);
            line->open = false;
            line->text.clear();
        }
        else if (c == '\b')
        {
            // Back over the continuation bytes to the code point's start.
            while (!line->text.empty() && ((unsigned char)line->text.back() & 0xC0) == 0x80)
                line->text.pop_back();
            if (!line->text.empty())
                line->text.pop_back();
        }
        else if (CodePoints(line->text) < CHAT_CHARS)
            line->text.append(typed, from, at - from);
    }
    return changed;
}

void DrawChatLine(const TypedLine& line, AnsiCell* cells, int width, int height)
{
    // The status line's band leaves the first column: the rest holds "> ",
    // the tail of the text that fits and the cursor mark.
    const int room = width - 1 - 3;
    size_t start = 0;
    for (int over = CodePoints(line.text) - (room > 0 ? room : 0); over > 0; over--)
        NextCodePoint(line.text.data(), line.text.size(), &start);
    const std::string shown = "> " + line.text.substr(start) + "_";
    DrawTextLine(cells, width, height, height - 1, shown.c_str(), TextLine::status);
}
