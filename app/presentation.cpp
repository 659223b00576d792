#include <cstring>

#include "app/app.h"

bool WantsTerminal(int argc, char* const* argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] && std::strcmp(argv[i], "-term") == 0)
            return true;
    return false;
}
