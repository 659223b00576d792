// The relays' shared loop: ending signals, the wait, the byte log.
#include "tools/link/relay_loop.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "tools/link/link.h"

namespace {
// Set by OnStop and read by WaitRelay on both sides of its wait. It is never reset, so after the
// first ending signal each further WaitRelay returns false at once.
volatile sig_atomic_t stop_signal = 0;

void OnStop(int sig)
{
    stop_signal = sig;
}

// The log's interval: fine enough to cut a few seconds into windows.
constexpr uint64_t LOG_EVERY_US = 50000;
}  // namespace

bool StartRelayLoop(RelayLoop* loop, const std::string& log)
{
    signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
        sigaction(sig, &sa, nullptr);
        sigaddset(&set, sig);
    }
    // Blocked so that a signal landing between WaitRelay's check and its ppoll stays pending;
    // ppoll's empty mask then lets it in and the wait ends with EINTR.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    if (!log.empty())
    {
        loop->log = std::fopen(log.c_str(), "w");
        if (!loop->log)
        {
            std::fprintf(stderr, "vornic-link: cannot write %s: %s\n", log.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

void LogRelay(RelayLoop* loop, uint64_t now, uint64_t down, uint64_t up, bool force)
{
    if (!loop->log || (!force && now < loop->logged_at + LOG_EVERY_US))
        return;
    loop->logged_at = now;
    std::fprintf(loop->log, "%llu %llu %llu\n", (unsigned long long)now, (unsigned long long)down,
                 (unsigned long long)up);
    std::fflush(loop->log);
    if (force)
    {
        std::fclose(loop->log);
        loop->log = nullptr;
    }
}

bool WaitRelay(RelayLoop* loop, pollfd* fds, size_t count, uint64_t wake_us)
{
    if (stop_signal)
        return false;
    const uint64_t now = MonotonicMicros();
    uint64_t wait = wake_us == UINT64_MAX ? UINT64_MAX : (wake_us > now ? wake_us - now : 0);
    // An open log caps the wait at 50 ms, so the caller can write a line even while nothing
    // arrives.
    if (loop->log)
        wait = std::min(wait, LOG_EVERY_US);
    // 1250000 becomes 1 s and 250000000 ns. Without a time limit ts is filled but not passed on.
    timespec ts = {(time_t)(wait / 1000000), (long)(wait % 1000000) * 1000};
    sigset_t none;
    sigemptyset(&none);
    const int r = ppoll(fds, count, wait == UINT64_MAX ? nullptr : &ts, &none);
    // EINTR alone is no failure: stop_signal tells whether an ending signal caused it.
    if (r < 0 && errno != EINTR)
        return false;
    return !stop_signal;
}
