#include <csignal>

#include "app/app.h"
#include "app/signals.h"

std::atomic<bool> running;

void exit_handler(int)
{
    running.store(false);
}

void InstallExitHandler()
{
    static const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGTRAP, SIGILL, SIGABRT};
    for (int sig : signals)
    {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act = {};
        act.sa_handler = exit_handler;
        sigemptyset(&act.sa_mask);
        // An illegal instruction raised by the program itself would run again
        // as soon as the handler returns; the second time ends the process.
        act.sa_flags = sig == SIGILL ? SA_RESETHAND : 0;
        sigaction(sig, &act, nullptr);
    }
}
