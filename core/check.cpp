// Failed checks: the hook that runs first, then the report and abort.
#include "core/check.h"

#include <cstdio>
#include <cstdlib>

static CheckHook check_hook;

void SetCheckHook(CheckHook hook)
{
    check_hook = hook;
}

void FailCheck(const char* expr, const char* module, int line, const char* function)
{
    // Clear first so a check failing inside the hook cannot recurse.
    CheckHook hook = check_hook;
    check_hook = nullptr;
    if (hook)
        hook();
    std::fprintf(stderr, "vornic: %s:%d: %s: Assertion `%s' failed.\n", module, line, function, expr);
    std::fflush(stderr);
    std::abort();
}
