// Text from a peer made inert for a terminal or a log: what acts is shown
// as an escape, what shows is kept; text cut at a code point, and the rules
// of a player's name.
#include "core/cp437.h"
#include "net/net.h"

namespace {
// The length of the well-formed UTF-8 sequence at p (no overlong form, no
// surrogate, nothing above U+10FFFF) and its code point; 0 when there is
// none.
size_t DecodeUtf8(const unsigned char* p, size_t n, uint32_t* cp)
{
    const unsigned c = p[0];
    if (c < 0x80)
    {
        *cp = c;
        return 1;
    }
    size_t len;
    uint32_t v, least;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, v = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, v = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, v = c & 0x07, least = 0x10000;
    else
        return 0;
    if (n < len)
        return 0;
    for (size_t i = 1; i < len; i++)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

// Characters that act rather than show: the C0 and C1 controls and DEL,
// the line and paragraph separators (a line break to some readers), and
// the bidirectional controls that reorder the text around them.
bool Acts(uint32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AddHex(std::string* out, uint32_t v, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out->push_back(hex[(v >> shift) & 15]);
}
}  // namespace

std::string EscapePeerText(std::string_view text)
{
    const unsigned char* p = (const unsigned char*)text.data();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(p + i, text.size() - i, &cp);
        if (len == 0)
        {
            out += "\\x";  // a byte that is not text
            AddHex(&out, p[i], 2);
            i++;
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else if (cp == '\n')
            out += "\\n";
        else if (cp == '\r')
            out += "\\r";
        else if (cp == '\t')
            out += "\\t";
        else if (Acts(cp) && cp < 0x80)
        {
            out += "\\x";
            AddHex(&out, cp, 2);
        }
        else if (Acts(cp))
        {
            out += "\\u";
            AddHex(&out, cp, 4);
        }
        else
            out.append(text.data() + i, len);
        i += len;
    }
    return out;
}

std::string CutText(std::string_view text, int chars, size_t bytes)
{
    size_t at = 0;
    for (int n = 0; n < chars && at < text.size(); n++)
    {
        size_t next = at;
        NextCodePoint(text.data(), text.size(), &next);
        if (next > bytes)
            break;
        at = next;
    }
    return std::string(text.substr(0, at));
}

bool CleanPlayerName(std::string_view text, std::string* name, std::string* why)
{
    for (size_t at = 0; at < text.size();)
    {
        const long cp = NextCodePoint(text.data(), text.size(), &at);
        if (cp < 0)
        {
            *why = "the name is not UTF-8";
            return false;
        }
        if (Acts((uint32_t)cp))
        {
            *why = "the name holds a control character";
            return false;
        }
    }
    const auto blank = [](char c) { return c == ' '; };
    size_t from = 0, to = text.size();
    while (from < to && blank(text[from]))
        from++;
    while (to > from && blank(text[to - 1]))
        to--;
    *name = CutText(text.substr(from, to - from), PLAYER_NAME_CHARS, (size_t)PLAYER_NAME_BYTES);
    // Cut short, it may end in a blank again.
    while (!name->empty() && blank(name->back()))
        name->pop_back();
    if (name->empty())
        *name = "player";
    return true;
}

std::string ComposeChatLine(std::string_view name, std::string_view line)
{
    const std::string cut = CutText(line, CHAT_CHARS, line.size());
    if (cut.find_first_not_of(' ') == std::string::npos)
        return "";
    return EscapePeerText(name) + ": " + EscapePeerText(cut);
}
