// Checking the command line before anything starts: the options of every
// mode in one table, so that an unknown one, or one the chosen mode cannot
// use, ends the program at once instead of being passed over.
#include <cstring>
#include <string>

#include "app/app.h"

namespace {
// The modes, as the arguments choose them: -serve, else -join, else -term,
// else the window.
enum Mode : unsigned
{
    WINDOW = 1,
    TERMINAL = 2,
    SERVE = 4,
    JOIN = 8,
};

struct Option
{
    const char* name;
    bool value;      // takes the next argument
    unsigned modes;  // where it applies
};

// -term with -serve: scripts that start every mode with it when there is no
// display are not broken for it; the server, which has no picture, passes
// over it. -join chooses the terminal
// or the window as it starts, so it takes the terminal's options.
constexpr Option OPTIONS[] = {
    {"-term", false, TERMINAL | JOIN | SERVE},
    {"-delta", false, TERMINAL | JOIN},
    {"-aspect", false, TERMINAL},
    {"-colors", true, TERMINAL | JOIN},
    {"-serve", false, SERVE},
    {"-join", false, JOIN},
    {"--threads", true, SERVE},
    {"--fps", true, WINDOW | TERMINAL | SERVE},
    {"--max-players", true, SERVE},
    {"--edit", true, SERVE},
    {"--world", true, SERVE},
    {"--compact", false, SERVE},
    {"--compact-at", true, SERVE},
    {"--share-views", false, SERVE},
    {"--check-views", false, SERVE},
    {"--socket-group", true, SERVE},
    {"--still-water", false, SERVE},
    {"--chat-lines", true, SERVE},
    {"--name", true, JOIN},
    {"--content", true, WINDOW | TERMINAL | SERVE | JOIN},
    {"--version", false, WINDOW | TERMINAL | SERVE | JOIN},
    {"-h", false, WINDOW | TERMINAL | SERVE | JOIN},
    {"--help", false, WINDOW | TERMINAL | SERVE | JOIN},
};

const Option* FindOption(const char* arg)
{
    for (const Option& o : OPTIONS)
        if (std::strcmp(arg, o.name) == 0)
            return &o;
    return nullptr;
}

const char* ModeName(unsigned mode)
{
    switch (mode)
    {
    case WINDOW: return "the game in a window";
    case TERMINAL: return "-term";
    case SERVE: return "-serve";
    default: return "-join";
    }
}

// "-term or -join" for the modes an option applies to, the window left out
// (every option that applies there applies everywhere).
std::string ModeNames(unsigned modes)
{
    std::string names;
    for (unsigned m : {TERMINAL, JOIN, SERVE})
        if (modes & m)
            names += (names.empty() ? "" : " or ") + std::string(ModeName(m));
    return names;
}
}  // namespace

bool CheckArguments(int argc, char* const* argv, std::string* problem)
{
    const bool serve = HasArgument(argc, argv, "-serve"), join = HasArgument(argc, argv, "-join");
    if (serve && join)
    {
        *problem = "-serve and -join do not go together";
        return false;
    }
    const unsigned mode = serve ? SERVE : join ? JOIN : WantsTerminal(argc, argv) ? TERMINAL : WINDOW;
    // The served and the joined game take one address.
    bool address_free = mode == SERVE || mode == JOIN;
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i] ? argv[i] : "";
        if (a[0] != '-')
        {
            if (!address_free)
            {
                *problem = std::string("unexpected argument '") + a + "'";
                return false;
            }
            address_free = false;
            continue;
        }
        const Option* o = FindOption(a);
        if (!o)
        {
            *problem = std::string("unknown option '") + a + "'";
            return false;
        }
        if (!(o->modes & mode))
        {
            *problem =
                std::string("option '") + a + "' goes with " + ModeNames(o->modes) + ", not with " + ModeName(mode);
            return false;
        }
        // A missing value is the mode's own to report.
        if (o->value && i + 1 < argc)
            i++;
    }
    return true;
}
