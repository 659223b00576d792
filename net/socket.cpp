// Socket helpers: non-blocking mode, and writes that never wait.
#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

#include "net/net.h"

bool SetNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool WriteSome(int fd, const std::vector<uint8_t>& data, size_t* done)
{
    // True does not mean finished: a full socket also returns true, with *done still below
    // data.size().
    while (*done < data.size())
    {
        // No SIGPIPE from a peer that went away: the caller sees false.
        ssize_t n = send(fd, data.data() + *done, data.size() - *done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            *done += (size_t)n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}
