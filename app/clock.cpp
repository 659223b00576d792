// The game's clock in the terminal.
#include "app/app.h"
#include "platform/platform.h"

// The terminal loop reads the same monotonic clock as the window.
uint64_t GetTime()
{
    return vrnGetTime();
}
