// vornic: plays in a window, or in the terminal with -term; serves or joins
// a shared world. The arguments are checked before anything starts.
#include <cstdio>
#include <string>

#include "app/app.h"

int main(int argc, char** argv)
{
    if (WantsHelp(argc, argv))
    {
        PrintUsage(stdout);
        return 0;
    }
    std::string problem;
    if (!CheckArguments(argc, argv, &problem))
    {
        std::fprintf(stderr, "vornic: %s\n", problem.c_str());
        PrintUsage(stderr);
        return 2;
    }
    if (HasArgument(argc, argv, "-serve"))
        return RunServe(argc, argv);
    if (HasArgument(argc, argv, "-join"))
        return RunJoin(argc, argv);
    if (!WantsTerminal(argc, argv))
        return RunWindowGame();
    TerminalOptions options;
    const char* bad = "";
    if (!ReadTerminalOptions(argc, argv, &options, &bad))
    {
        std::fprintf(stderr, "vornic: -colors takes 256, 16 or 24, not \"%s\"\n", bad);
        return 2;
    }
    return RunTerminalGame(options);
}
