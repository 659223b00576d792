// Running X calls with their errors caught instead of ending the program.
#include "platform/window.h"

namespace {
bool failed;

int RecordError(Display*, XErrorEvent*)
{
    failed = true;
    return 0;
}
}  // namespace

bool TrapErrors(void (*fn)(void*), void* arg)
{
    XSync(dpy, False);
    failed = false;
    int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(RecordError);
    fn(arg);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return !failed;
}
