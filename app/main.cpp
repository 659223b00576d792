#include "app/app.h"

int main(int argc, char** argv)
{
    if (WantsHelp(argc, argv))
    {
        PrintUsage(stdout);
        return 0;
    }
    if (HasArgument(argc, argv, "-serve"))
        return RunServe(argc, argv);
    if (HasArgument(argc, argv, "-join"))
        return RunJoin(argc, argv);
    return WantsTerminal(argc, argv) ? RunTerminalGame() : RunWindowGame();
}
