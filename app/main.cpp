// vornic: plays in a window, or in the terminal with -term; serves or joins
// a shared world. The arguments are checked before anything starts.
#include <cstdio>
#include <string>

#include "app/app.h"

int main(int argc, char** argv)
{
    // The comparison becomes the status: 0 when the text was printed, 1 when printf failed.
    if (HasArgument(argc, argv, "--version"))
        return std::printf("vornic %s\n", VORNIC_VERSION) < 0;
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
    GameOptions options;
    if (!ReadContentOption(argc, argv, &options.content))
    {
        std::fputs("vornic: --content needs a directory\n", stderr);
        return 2;
    }
    // Serving and joining branch off before --fps and the terminal options are read here; they get
    // the whole argument list to read themselves. -serve is tested first.
    if (HasArgument(argc, argv, "-serve"))
        return RunServe(argc, argv, options.content);
    if (HasArgument(argc, argv, "-join"))
        return RunJoin(argc, argv, options.content);
    if (!ReadFrameCap(argc, argv, &options.fps))
    {
        std::fputs("vornic: --fps needs a number from 0 to 1000\n", stderr);
        return 2;
    }
    // The frame cap is already in options for both ways of playing, while -colors is read only for
    // the terminal.
    if (!WantsTerminal(argc, argv))
        return PlayInWindow(options);
    // Receives the rejected value, so that the message can quote it.
    const char* bad = "";
    if (!ReadTerminalOptions(argc, argv, &options.terminal, &bad))
    {
        std::fprintf(stderr, "vornic: -colors takes 256, 16 or 24, not \"%s\"\n", bad);
        return 2;
    }
    return PlayInTerminal(options);
}
