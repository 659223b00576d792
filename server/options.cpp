// The server's command line: the address, the drawing threads, the frame
// rate, the number of players, who may edit and where the edits are kept,
// the group its socket is opened to, the views' shared work and its check,
// and the chat lines a picture shows.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "server/server.h"

namespace {
// The whole of text must be one decimal number from low to high: "30" passes, while "30x" stops
// strtol at the x and is refused, as is an empty string, where end never leaves text. A number too
// big for long comes back clamped to the end of its range, so the check against high or low
// refuses it too. *out is written only on success, so a refused value leaves the option as it was.
bool ParseCount(const char* text, int low, int high, int* out)
{
    if (!text)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < low || v > high)
        return false;
    *out = (int)v;
    return true;
}

// A login name as the portable rules have them: letters, digits, '.', '_'
// and '-', not first.
bool LoginName(const std::string& name)
{
    if (name.empty() || name.size() > 32 || name[0] == '-')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// Starts from an empty list, so a second --edit replaces the first instead of adding to it. On a
// bad name it returns with the names before it already stored, so rights is of use only when this
// returns true.
bool ParseRights(const char* text, EditRights* rights)
{
    if (!text)
        return false;
    const std::string t = text;
    rights->names.clear();
    if (t == "all" || t == "none")
    {
        rights->who = t == "all" ? EditRights::everyone : EditRights::nobody;
        return true;
    }
    rights->who = EditRights::listed;
    size_t from = 0;
    for (;;)
    {
        // For "ann,bob" the first comma is at 3, giving "ann", then from is 4 and no comma is
        // left, giving "bob" and the end. A doubled or trailing comma yields an empty name, which
        // LoginName refuses.
        const size_t comma = t.find(',', from);
        const std::string name = t.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!LoginName(name))
            return false;
        rights->names.push_back(name);
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}
}  // namespace

bool MayEdit(const EditRights& rights, std::string_view name)
{
    switch (rights.who)
    {
    case EditRights::everyone: return true;
    case EditRights::nobody: return false;
    // An empty name never matches a list, though EditRights::everyone lets it through.
    default: return !name.empty() && std::find(rights.names.begin(), rights.names.end(), name) != rights.names.end();
    }
}

// Options are read left to right and a repeated one overwrites its earlier value. Returning false
// leaves *o partly filled in, with the reason in *error.
bool ParseServeOptions(int argc, char* const* argv, ServeOptions* o, std::string* error)
{
    const char* address = nullptr;
    for (int i = 1; i < argc; i++)
    {
        const std::string a = argv[i];
        // ./play adds -term without a display; the server has no picture.
        if (a == "-serve" || a == "-term")
            continue;
        if (a == "--content")  // main took it
        {
            i++;
            continue;
        }
        if (a == "--share-views" || a == "--check-views" || a == "--still-water")
        {
            (a == "--share-views" ? o->share_views : a == "--check-views" ? o->check_views : o->still_water) = true;
            continue;
        }
        // The field's address serves twice: it marks the argument as one that takes a number, and
        // it picks the range checked below. A new counted option needs a line here and, if its
        // range differs, one there.
        int* count = a == "--threads"       ? &o->threads
                     : a == "--fps"         ? &o->fps
                     : a == "--max-players" ? &o->max_players
                     : a == "--compact-at"  ? &o->compact_at
                     : a == "--chat-lines"  ? &o->chat_lines
                                            : nullptr;
        // Null when the option is the last argument; each branch that uses it checks for that
        // before stepping i past it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--edit")
        {
            if (!ParseRights(value, &o->edit))
            {
                *error = "--edit takes all, none or login names separated by commas";
                return false;
            }
            i++;
        }
        else if (a == "--world")
        {
            if (!value || !*value || std::string(value).ends_with(".vrn"))
            {
                *error = "--world needs the journal's file (its game data goes beside it as NAME.vrn)";
                return false;
            }
            o->world = value;
            i++;
        }
        else if (a == "--socket-group")
        {
            if (!value || !*value)
            {
                *error = "--socket-group needs the name of a group";
                return false;
            }
            o->socket_group = value;
            i++;
        }
        else if (a == "--compact")
            o->compact = true;
        else if (count)
        {
            const int high = count == &o->threads      ? 1024
                             : count == &o->fps        ? SERVE_MAX_FPS
                             : count == &o->chat_lines ? SERVE_MAX_CHAT_LINES
                                                       : 100000000;
            // Zero is a valid number of chat lines; the other counts start at 1.
            const int low = count == &o->chat_lines ? 0 : 1;
            if (!ParseCount(value, low, high, count))
            {
                *error = a + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            i++;
        }
        else if (a[0] != '-' && !address)
            address = argv[i];
        else
        {
            *error = "unknown argument " + a;
            return false;
        }
    }
    // The command line cannot give 0 threads, so 0 here means none were asked for.
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of one.
    if (o->threads == 0)
        o->threads = (int)std::max(1u, std::thread::hardware_concurrency());
    // address is still null when no argument named one.
    return ParseAddress(address, &o->address, error);
}

void PrintServeUsage(FILE* out)
{
    std::fprintf(out,
                 "usage: vornic -serve [unix:PATH | tcp:HOST:PORT] [--threads N] [--fps N (1 to %d)] "
                 "[--max-players N] [--share-views] [--check-views] [--socket-group NAME]\n"
                 "                     [--still-water]\n"
                 "                     [--edit all|none|NAME,...] [--world FILE] [--compact] [--compact-at N]\n"
                 "                     [--chat-lines N (0 to %d)]\n",
                 SERVE_MAX_FPS, SERVE_MAX_CHAT_LINES);
}
