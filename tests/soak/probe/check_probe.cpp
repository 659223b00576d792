// Enters game mode as the terminal game does, then fails an internal check:
// the test next to it sees what the terminal is left with.
#include <csignal>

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

int main(int argc, char**)
{
    struct sigaction act = {};
    act.sa_handler = ClearFlag;
    sigemptyset(&act.sa_mask);
    sigaction(SIGABRT, &act, nullptr);
    running.store(true);
    EnterGameMode();
    VRN_CHECK("vornic_xterm", argc < 0);
    LeaveGameMode();
    return 0;
}
