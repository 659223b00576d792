// The server's log: a bounded buffer of lines written without blocking,
// what does not fit dropped, counted and said once the output drains.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "server/serving.h"

namespace {
// Writes what the output takes; true when all of pending is out.
bool WriteOut(ServeLog* log)
{
    while (log->done < log->pending.size())
    {
        size_t n = log->pending.size() - log->done;
        if (log->gated)
        {
            // Into a pipe a write of PIPE_BUF bytes or fewer fits whenever
            // poll says there is room.
            pollfd p = {log->fd, POLLOUT, 0};
            if (poll(&p, 1, 0) != 1)
                return false;
            n = std::min(n, (size_t)PIPE_BUF);
        }
        const char* from = log->pending.data() + log->done;
        const ssize_t w = log->socket ? send(log->fd, from, n, MSG_DONTWAIT | MSG_NOSIGNAL) : write(log->fd, from, n);
        if (w > 0)
            log->done += (size_t)w;
        else if (w < 0 && errno == EINTR)
            continue;
        else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        else
        {
            // Nobody will ever read it (a closed pipe, a full disk): the log
            // goes quiet rather than growing.
            log->broken = true;
            log->pending.clear();
            log->done = 0;
            return true;
        }
    }
    log->pending.clear();
    log->done = 0;
    return true;
}
}  // namespace

void OpenServeLog(ServeLog* log, int fd)
{
    *log = ServeLog{};
    log->fd = fd;
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        log->broken = true;
        return;
    }
    if (S_ISSOCK(st.st_mode))
    {
        log->socket = true;
        return;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
        return;  // a file takes what it is given
    // A description of its own: O_NONBLOCK set on the inherited one would
    // reach the shell and whatever else shares it.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0)
    {
        log->fd = own;
        log->own_fd = true;
    }
    else
        log->gated = true;
}

void CloseServeLog(ServeLog* log)
{
    if (log->own_fd)
        close(log->fd);
    log->fd = -1;
    log->own_fd = false;
    log->broken = true;
}

bool FlushServeLog(ServeLog* log)
{
    if (log->broken)
        return true;
    if (!WriteOut(log))
        return false;
    if (log->dropped == 0)
        return true;
    log->pending = "vornic: " + std::to_string(log->dropped) + (log->dropped == 1 ? " log line" : " log lines") +
                   " dropped: the log's output did not take them in time\n";
    log->dropped = 0;
    return WriteOut(log);
}

void AddLogLine(ServeLog* log, const std::string& line)
{
    if (log->broken)
        return;
    FlushServeLog(log);
    if (log->done > 0)
    {
        log->pending.erase(0, log->done);
        log->done = 0;
    }
    // Once a line is lost the rest wait for the output to drain, so that
    // each gap in the log is one count.
    if (log->dropped > 0 || log->pending.size() + line.size() + 1 > log->limit)
    {
        log->dropped++;
        return;
    }
    log->pending += line;
    log->pending += '\n';
    WriteOut(log);
}

bool LogWaiting(const ServeLog& log)
{
    return !log.broken && (log.done < log.pending.size() || log.dropped > 0);
}

void DrainServeLog(ServeLog* log, uint64_t wait)
{
    const uint64_t end = ServerTime() + wait;
    while (!FlushServeLog(log))
    {
        const uint64_t now = ServerTime();
        if (now >= end)
            break;
        pollfd p = {log->fd, POLLOUT, 0};
        if (poll(&p, 1, (int)((end - now) / 1000) + 1) < 0 && errno != EINTR)
            break;
    }
}
