// Messages off the wire: the fuzzer's bytes as a stream a client sends to
// the server, or a server sends to a client (first byte), decoded message
// by message; frames are taken onto their bases as the client keeps them. Nothing
// may read or write out of bounds, and what decodes must be what the
// decoder promises: an edit's bytes decode as an edit that encodes back to
// them, and so does an editor command. Peer text (every bye's reason, every refusal of an edit, every
// name and chat line, and the bytes as a whole) made inert holds no control
// byte, is well-formed UTF-8, and reads back to the text it came from; what
// the server shows of a name or a chat line holds no control byte either,
// and a name it takes keeps its bounds; a view holds only the bits a view
// has and encodes back to its bytes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit.h"
#include "net/net.h"

namespace {
int HexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads the escapes back; false for an escape EscapePeerText never writes.
bool ReadBack(const std::string& shown, std::string* text)
{
    for (size_t i = 0; i < shown.size(); i++)
    {
        if (shown[i] != '\\')
        {
            text->push_back(shown[i]);
            continue;
        }
        if (++i == shown.size())
            return false;
        const char e = shown[i];
        if (e == '\\' || e == 'n' || e == 'r' || e == 't')
        {
            text->push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : '\\');
            continue;
        }
        const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 0;
        if (digits == 0 || i + digits >= shown.size())
            return false;
        uint32_t v = 0;
        for (size_t k = 1; k <= digits; k++)
        {
            const int d = HexDigit(shown[i + k]);
            if (d < 0)
                return false;
            v = v << 4 | (uint32_t)d;
        }
        i += digits;
        if (e == 'x')
            text->push_back((char)v);
        else if (v < 0x800)
        {
            text->push_back((char)(0xC0 | v >> 6));
            text->push_back((char)(0x80 | (v & 0x3F)));
        }
        else
        {
            text->push_back((char)(0xE0 | v >> 12));
            text->push_back((char)(0x80 | ((v >> 6) & 0x3F)));
            text->push_back((char)(0x80 | (v & 0x3F)));
        }
    }
    return true;
}

// Stops the run unless shown is well-formed UTF-8 without a character that
// acts; returns its code points.
size_t CheckShows(std::string_view shown)
{
    size_t points = 0;
    const unsigned char* p = (const unsigned char*)shown.data();
    for (size_t i = 0; i < shown.size();)
    {
        const unsigned c = p[i];
        const size_t len = c < 0x80                 ? 1
                           : c >= 0xC2 && c <= 0xDF ? 2
                           : c >= 0xE0 && c <= 0xEF ? 3
                           : c >= 0xF0 && c <= 0xF4 ? 4
                                                    : 0;
        if (len == 0 || i + len > shown.size())
            std::abort();
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; k++)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                std::abort();
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        const uint32_t least = len == 1 ? 0 : len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            std::abort();  // not well-formed UTF-8
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
            (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0x061C)
            std::abort();  // a character that acts
        i += len;
        points++;
    }
    return points;
}

// Stops the run unless the shown text is inert and loses nothing.
void CheckInert(std::string_view text)
{
    const std::string shown = EscapePeerText(text);
    CheckShows(shown);
    std::string back;
    if (!ReadBack(shown, &back) || back != text)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CheckInert({(const char*)data + 1, size - 1});
    const bool to_client = data[0] & 1;
    const uint32_t limit = to_client ? NET_MAX_SERVER_MESSAGE : NET_MAX_CLIENT_MESSAGE;
    static FrameCoder* coder = CreateFrameCoder();
    ReceivedFrames frames;
    std::string name = "ann", why;  // the player's, from the last hello taken
    size_t at = 1;
    while (at < size)
    {
        NetMessage msg;
        size_t used = 0;
        std::string error;
        NetTake t = TakeMessage(data + at, size - at, limit, &msg, &used, &error);
        if (t != NetTake::message)
        {
            if (t == NetTake::malformed && error.empty())
                std::abort();
            break;
        }
        if (used < 5 || used > size - at)
            std::abort();
        at += used;
        if (msg.type == NET_INPUT &&
            !(std::isfinite(msg.input.x_force) && std::fabs(msg.input.x_force) <= NET_MAX_FORCE &&
              std::isfinite(msg.input.y_force) && std::isfinite(msg.input.torque)))
            std::abort();
        const std::string_view body((const char*)msg.body, msg.body ? msg.body_size : 0);
        if (msg.type == NET_BYE || (msg.type == NET_ANSWER && !msg.accepted) || msg.type == NET_HELLO ||
            msg.type == NET_CHAT)
            CheckInert(body);
        if (msg.type == NET_HELLO && CleanPlayerName(body, &name, &why))
        {
            if (CheckShows(name) > (size_t)PLAYER_NAME_CHARS || name.size() > (size_t)PLAYER_NAME_BYTES ||
                name.empty() || name.front() == ' ' || name.back() == ' ' || !ValidAuthor(name, &why))
                std::abort();
            CheckShows(EscapePeerText(name) + " joined");
        }
        if (msg.type == NET_CHAT)
        {
            const std::string line = ComposeChatLine(name, body);
            CheckShows(line);
            if (!line.empty() && line.rfind(EscapePeerText(name) + ": ", 0) != 0)
                std::abort();
        }
        // A view decodes to the bits a view may hold, and encodes back to
        // the bytes it came from.
        if (msg.type == NET_VIEW)
        {
            std::vector<uint8_t> again;
            PutView(&again, msg.view);
            if ((msg.view & ~NET_VIEW_ALL) || again.size() != used ||
                !std::equal(again.begin(), again.end(), data + at - used))
                std::abort();
        }
        if (msg.type == NET_EDIT)
        {
            Edit edit;
            if (!DecodeEdit(msg.body, msg.body_size, &edit, &error) ||
                EncodeEdit(edit) != std::string((const char*)msg.body, msg.body_size))
                std::abort();
        }
        // A command the editor knows at a cell the wire can carry, which
        // writes back to the same bytes.
        if (msg.type == NET_EDITOR)
        {
            std::vector<uint8_t> again;
            PutEditorCommand(&again, msg.command, msg.pointer[0], msg.pointer[1]);
            if (msg.command >= NET_EDITOR_COMMANDS || msg.pointer[0] < -1 || msg.pointer[1] < -1 ||
                again.size() != used || !std::equal(again.begin(), again.end(), data + at - used))
                std::abort();
        }
        if (msg.type == NET_FRAME)
        {
            if (msg.width < 1 || msg.height < 1 || (int64_t)msg.width * msg.height > NET_MAX_CELLS)
                std::abort();
            const FrameTake took = TakeFrame(&frames, coder, msg, &error);
            if (took == FrameTake::damaged && error.empty())
                std::abort();
            if (took == FrameTake::taken && (!frames.newest || frames.newest->seq != msg.seq ||
                                             frames.newest->cells.size() != (size_t)msg.width * (size_t)msg.height))
                std::abort();
        }
    }
    return 0;
}
