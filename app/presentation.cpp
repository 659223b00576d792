/*
 * Finds options by exact, case-sensitive match, skipping the program's name and null entries;
 * WantsTerminal builds on it.
 */
#include <cstring>

#include "app/app.h"

bool HasArgument(int argc, char* const* argv, const char* arg)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], arg) == 0)
            return true;
    return false;
}

bool WantsTerminal(int argc, char* const* argv)
{
    return HasArgument(argc, argv, "-term");
}
