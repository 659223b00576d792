#include <cstdlib>
#include <exception>

#include "app/app.h"
#include "core/check.h"

namespace {
// A failed check must not leave the terminal unusable behind it.
void RestoreTerminal()
{
    SetScreen(false);
}

// Nor an exception that nobody catches (memory running out while the
// content loads): the terminal first, then the usual report and abort.
std::terminate_handler next_terminate;

[[noreturn]] void RestoreAndTerminate()
{
    SetScreen(false);
    if (next_terminate)
        next_terminate();
    std::abort();
}
}  // namespace

void EnterGameMode()
{
    SetScreen(true);
    SetCheckHook(RestoreTerminal);
    next_terminate = std::set_terminate(RestoreAndTerminate);
}

void LeaveGameMode()
{
    std::set_terminate(next_terminate);
    SetCheckHook(nullptr);
    SetScreen(false);
}
