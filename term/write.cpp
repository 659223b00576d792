// The one way bytes go to the terminal, and the clock its waits are
// measured on.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "term/term.h"

int64_t TerminalMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

namespace {
// Waits up to the deadline for room in fd; false when it passed or fd failed.
bool AwaitRoom(int fd, int64_t deadline_ms)
{
    for (;;)
    {
        const int64_t left = deadline_ms - TerminalMs();
        if (left <= 0)
            return false;
        pollfd p = {fd, POLLOUT, 0};
        const int r = poll(&p, 1, (int)left);
        if (r > 0)
            return (p.revents & POLLOUT) != 0;
        if (r < 0 && errno != EINTR)
            return false;
    }
}
}  // namespace

bool WriteTerminal(int fd, const void* data, size_t n, int64_t deadline_ms)
{
    const char* s = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n)
    {
        const ssize_t r = write(fd, s + done, n - done);
        if (r > 0)
        {
            done += (size_t)r;
            // Leaving has a deadline of its own; anything else gives up here.
            if (done < n && deadline_ms < 0 && !running.load())
                return false;
            continue;
        }
        if (r == 0)
            errno = EIO;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno == EAGAIN && deadline_ms >= 0)
        {
            if (AwaitRoom(fd, deadline_ms))
                continue;
            errno = EAGAIN;
        }
        return false;
    }
    return true;
}
