// The server's command line: the address, the drawing threads, the frame
// rate, the number of players, and the views' shared work and its check.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "server/server.h"

namespace {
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
}  // namespace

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
        if (a == "--share-views" || a == "--check-views")
        {
            (a == "--share-views" ? o->share_views : o->check_views) = true;
            continue;
        }
        int* count = a == "--threads"       ? &o->threads
                     : a == "--fps"         ? &o->fps
                     : a == "--max-players" ? &o->max_players
                                            : nullptr;
        if (count)
        {
            const int high = count == &o->threads ? 1024 : count == &o->fps ? SERVE_MAX_FPS : 100000;
            if (!ParseCount(i + 1 < argc ? argv[i + 1] : nullptr, 1, high, count))
            {
                *error = a + " needs a number from 1 to " + std::to_string(high);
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
    if (o->threads == 0)
        o->threads = (int)std::max(1u, std::thread::hardware_concurrency());
    return ParseAddress(address, &o->address, error);
}

void PrintServeUsage(FILE* out)
{
    std::fprintf(out,
                 "usage: vornic -serve [unix:PATH | tcp:HOST:PORT] [--threads N] [--fps N (1 to %d)] "
                 "[--max-players N] [--share-views] [--check-views]\n",
                 SERVE_MAX_FPS);
}
