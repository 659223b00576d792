#include "app/app.h"

int main(int argc, char** argv)
{
    return WantsTerminal(argc, argv) ? RunTerminalGame() : RunWindowGame();
}
