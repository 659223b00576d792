// Enters game mode as the terminal game does, then ends the program the way
// an internal fault does: a failed check, or with "throw" an exception that
// nobody catches (memory running out while loading). The tests next to it
// see what the terminal is left with.
#include <csignal>
#include <cstring>
#include <new>

#include "app/app.h"
#include "core/check.h"

namespace {
// The game's handler for termination signals, SIGABRT among them, only
// clears a flag and returns.
void ClearFlag(int)
{
    running.store(false);
}
}  // namespace

int main(int argc, char** argv)
{
    struct sigaction act = {};
    act.sa_handler = ClearFlag;
    sigemptyset(&act.sa_mask);
    sigaction(SIGABRT, &act, nullptr);
    running.store(true);
    EnterGameMode();
    if (argc > 1 && std::strcmp(argv[1], "throw") == 0)
        throw std::bad_alloc();
    VRN_CHECK("vornic_xterm", argc < 0);
    LeaveGameMode();
    return 0;
}
