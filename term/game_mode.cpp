// Entering and leaving game mode, with the terminal restored whatever ends
// the program: failed checks, uncaught exceptions, fatal signals.
#include <csignal>
#include <cstdlib>
#include <exception>

#include "term/term.h"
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

// Nor the signals whose default action ends the program and that the loop
// does not turn into an orderly exit: crashes, timers, user signals, a
// broken pipe. The terminating ones it handles are in signals.cpp.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGSYS,  SIGPIPE, SIGALRM,   SIGVTALRM, SIGPROF,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGIO,   SIGSTKFLT, SIGPWR};
struct sigaction previous[NSIG];
bool taken[NSIG];

void RestoreAndResignal(int sig, siginfo_t* info, void*)
{
    // tcsetattr and write only: safe in a handler.
    SetScreen(false);
    sigaction(sig, &previous[sig], nullptr);
    // A fault comes back by itself, to the previous action, when the
    // instruction runs again; anything else is sent again. Being blocked
    // here, it arrives as soon as the handler returns.
    const bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE) && info->si_code > 0;
    if (!fault)
        raise(sig);
}

void TakeFatalSignals()
{
    struct sigaction act = {};
    act.sa_sigaction = RestoreAndResignal;
    act.sa_flags = SA_SIGINFO;
    // Nothing may cut the restoring short.
    sigfillset(&act.sa_mask);
    for (int sig : fatal_signals)
    {
        // What the program was started with ignored stays ignored.
        taken[sig] = sigaction(sig, nullptr, &previous[sig]) == 0 && previous[sig].sa_handler != SIG_IGN &&
                     sigaction(sig, &act, nullptr) == 0;
    }
}

void ReleaseFatalSignals()
{
    for (int sig : fatal_signals)
        if (taken[sig])
            sigaction(sig, &previous[sig], nullptr);
}
}  // namespace

void EnterGameMode()
{
    // Everything that restores the terminal is in place before it changes:
    // the first write may itself raise a signal (a closed pipe, a file over
    // its size limit).
    SetCheckHook(RestoreTerminal);
    next_terminate = std::set_terminate(RestoreAndTerminate);
    TakeFatalSignals();
    SetScreen(true);
}

void LeaveGameMode()
{
    ReleaseFatalSignals();
    std::set_terminate(next_terminate);
    SetCheckHook(nullptr);
    SetScreen(false);
}
