#include "app/app.h"

int main(int argc, char** argv)
{
    if (WantsHelp(argc, argv))
    {
        PrintUsage(stdout);
        return 0;
    }
    return WantsTerminal(argc, argv) ? RunTerminalGame() : RunWindowGame();
}
