// The signals that end the terminal game in order: they clear running.
#include <csignal>

#include "term/term.h"

std::atomic<bool> running;

void exit_handler(int)
{
    running.store(false);
}

void CatchUnlessIgnored(int sig, int flags)
{
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;
    struct sigaction act = {};
    act.sa_handler = exit_handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = flags;
    sigaction(sig, &act, nullptr);
}

void InstallExitHandler()
{
    // SIGQUIT too: Ctrl-\ reaches the game as that signal, and its default
    // action would end the game with the terminal still in game mode.
    static const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGTRAP, SIGILL, SIGABRT, SIGQUIT};
    for (int sig : signals)
        // An illegal instruction raised by the program itself would run again
        // as soon as the handler returns; the second time ends the process.
        CatchUnlessIgnored(sig, sig == SIGILL ? SA_RESETHAND : 0);
    // Ctrl-Z would stop the game and hand the terminal back to the shell
    // still in game mode: the game does not stop.
    struct sigaction old = {};
    if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGTSTP, &ignore, nullptr);
    }
}
