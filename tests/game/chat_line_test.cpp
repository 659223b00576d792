// The chat line of a served game: the keys typed into it as the
// presentations give them, and the line over the picture's bottom row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp437.h"
#include "game/game.h"

namespace {
// Enter opens and sends, Escape closes unsent, Backspace takes back a code
// point, the line holds at most CHAT_CHARS of them; while it is closed only
// Enter does anything.
TEST(TypeIntoChat, EnterOpensAndSendsEscapeClosesBackspaceEdits)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> passes;  // PlayerInput::text pass by pass
        bool open;
        std::string text;
        std::vector<std::string> sent;
    };
    const std::string full(CHAT_CHARS, 'x');
    const Case cases[] = {
        {"text while closed", {"hi\b\x1b"}, false, "", {}},
        {"opened", {"\r"}, true, "", {}},
        {"typed over passes", {"\rhe", "llo"}, true, "hello", {}},
        {"sent and closed", {"\rhello\r"}, false, "", {"hello"}},
        {"an empty line is not sent", {"\r\r"}, false, "", {}},
        {"Escape closes unsent", {"\rnope", "\x1b"}, false, "", {}},
        {"opened again after Escape", {"\rnope\x1b\rnew\r"}, false, "", {"new"}},
        {"Backspace takes a code point", {"\rZo\xc3\xab\xe2\x82\xac\b\b!"}, true, "Zo!", {}},
        {"Backspace on an empty line", {"\r\b\ba"}, true, "a", {}},
        {"no more than CHAT_CHARS", {"\r" + full + "yz"}, true, full, {}},
        {"two lines in one pass", {"\rone\r\rtwo\r"}, false, "", {"one", "two"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypedLine line;
        std::vector<std::string> sent;
        for (const std::string& pass : c.passes)
            TypeIntoChat(&line, pass, &sent);
        EXPECT_EQ(line.open, c.open);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(sent, c.sent);
    }
}

// The bottom row as it reads, the first column left out.
std::string Row(const std::vector<AnsiCell>& cells, int width, int row)
{
    std::string s;
    for (int x = 1; x < width; x++)
    {
        char b[4];
        s.append(b, (size_t)EncodeCodePoint(Cp437ToUnicode(cells[(size_t)row * (size_t)width + (size_t)x].gl), b));
    }
    return s;
}

// "> ", the text and the cursor mark on the bottom row, the text's start
// cut off when the row is too short for it; the rows above untouched.
TEST(DrawChatLine, TheTailOfTheLineOnTheBottomRow)
{
    struct Case
    {
        std::string text;
        int width;
        std::string row;
    };
    const Case cases[] = {
        {"", 8, "> _    "},
        {"hello", 12, "> hello_   "},
        {"abcdefgh", 12, "> abcdefgh_"},
        {"abcdefghijkl", 12, "> efghijkl_"},
        {"\xc3\xa9t\xc3\xa9 \xc3\xa0 Z\xc3\xbcrich", 10, "> Z\xc3\xbcrich_"},
        {"abc", 3, "> "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const int height = 3;
        const AnsiCell world = {1, 2, 'w', 0};
        std::vector<AnsiCell> cells((size_t)(c.width * height), world);
        DrawChatLine(TypedLine{true, c.text}, cells.data(), c.width, height);
        EXPECT_EQ(Row(cells, c.width, 0), c.row);
        for (int i = 0; i < c.width; i++)
            EXPECT_EQ(cells[(size_t)i].bg, TEXT_BG);
        for (size_t i = (size_t)c.width; i < cells.size(); i++)
            EXPECT_EQ(cells[i].gl, 'w');
    }
}
}  // namespace
