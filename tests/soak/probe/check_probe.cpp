// Enters game mode as the terminal game does, then ends the program the way
// an internal fault does: a failed check; with "throw" an exception that
// nobody catches (memory running out while loading); with "fault" a write
// the hardware refuses; with "usr1" a signal whose default ends the program.
// With VORNIC_PROBE_PALETTE set it sets the terminal's cube palette first.
// The tests next to it see what the terminal is left with.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "game/game.h"
#include "load/load.h"
#include "term/term.h"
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
    if (std::getenv("VORNIC_PROBE_PALETTE"))
        SetCubePalette();
    const char* how = argc > 1 ? argv[1] : "";
    if (std::strcmp(how, "throw") == 0)
        throw std::bad_alloc();
    if (std::strcmp(how, "fault") == 0)
    {
        // A page of its own, so no sanitizer stops the write first.
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED)
            *(volatile char*)page = 1;
    }
    if (std::strcmp(how, "usr1") == 0)
        raise(SIGUSR1);
    VRN_CHECK("vornic_xterm", argc < 0);
    LeaveGameMode();
    return 0;
}
