#include <cstring>

#include "app/app.h"

bool WantsTerminal(int argc, char* const* argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "-term") == 0)
            return true;
    return false;
}

bool ReadTerminalOptions(int argc, char* const* argv, TerminalOptions* options, const char** bad)
{
    *options = TerminalOptions{};
    for (int i = 1; i < argc; i++)
    {
        if (!argv[i])
            continue;
        if (std::strcmp(argv[i], "-delta") == 0)
            options->delta = true;
        else if (std::strcmp(argv[i], "-colors") == 0)
        {
            const char* n = i + 1 < argc && argv[i + 1] ? argv[++i] : "";
            if (std::strcmp(n, "256") == 0)
                options->colours = COLOURS_256;
            else if (std::strcmp(n, "16") == 0)
                options->colours = COLOURS_16;
            else if (std::strcmp(n, "24") == 0)
                options->colours = COLOURS_24BIT;
            else
            {
                *bad = n;
                return false;
            }
        }
    }
    return true;
}
