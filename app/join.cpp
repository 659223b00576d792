// `vornic -join`: the address and the terminal's options read, the
// terminal or the window chosen, the served game played there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"

namespace {
bool ParseJoinArguments(int argc, char* const* argv, const char** address, std::string* name, TerminalOptions* options,
                        std::string* error)
{
    const char* bad = "";
    if (!ReadTerminalOptions(argc, argv, options, &bad))
    {
        *error = std::string("-colors takes 256, 16 or 24, not \"") + bad + "\"";
        return false;
    }
    *address = nullptr;
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        if (a == "-join" || a == "-term" || a == "-delta")
            continue;
        if (a == "-colors" || a == "--content")
        {
            i++;
            continue;
        }
        if (a == "--name")
        {
            // As the server will take it, so that a refusal comes now.
            std::string why;
            if (i + 1 >= argc || !CleanPlayerName(argv[i + 1], name, &why))
            {
                *error = i + 1 >= argc ? "--name needs the name others see" : "--name: " + why;
                return false;
            }
            i++;
            continue;
        }
        if (a[0] != '-' && !*address)
            *address = argv[i];
        else
        {
            *error = "unknown argument " + a;
            return false;
        }
    }
    return true;
}
}  // namespace

int RunJoin(int argc, char* const* argv, const char* content)
{
    const char* text;
    std::string error;
    NetAddress address;
    TerminalOptions options;
    std::string name = DefaultPlayerName();
    if (!ParseJoinArguments(argc, argv, &text, &name, &options, &error) || !ParseAddress(text, &address, &error))
    {
        std::fprintf(stderr,
                     "vornic: %s\nusage: vornic -join [unix:PATH | tcp:HOST:PORT] [--name NAME] [-term] "
                     "[-colors 256|16|24]\n",
                     error.c_str());
        return 2;
    }
    // A login over ssh plays in the terminal it came through.
    const char* display = std::getenv("DISPLAY");
    const bool terminal = HasArgument(argc, argv, "-term") || !display || !*display || std::getenv("SSH_TTY");
    GameOptions game;
    game.content = content;
    game.terminal = options;
    game.name = name;
    return PlayServed(address, terminal, game);
}
