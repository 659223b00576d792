#include "app/app.h"
#include "core/check.h"

namespace {
// A failed check must not leave the terminal unusable behind it.
void RestoreTerminal()
{
    SetScreen(false);
}
}  // namespace

void EnterGameMode()
{
    SetScreen(true);
    SetCheckHook(RestoreTerminal);
}

void LeaveGameMode()
{
    SetCheckHook(nullptr);
    SetScreen(false);
}
