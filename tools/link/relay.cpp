// The stream relays: standard input and output to an address (ssh's
// ProxyCommand), and connections accepted on one address, each forwarded to
// another. Every direction crosses its own simulated bottleneck.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <list>

#include "net/net.h"
#include "tools/link/link.h"
#include "tools/link/relay_loop.h"

namespace {
// A direction's input is read into its queue; what has arrived is written to
// its output.
struct Direction
{
    int in = -1, out = -1;
    LinkQueue q;
};

// One connection through the link. Once either side closes, nothing more is
// read; what is on its way is still delivered, then both sides are closed.
struct Connection
{
    Direction down, up;
    int near_fd = -1, far_fd = -1;  // the sockets to close (-1 for standard input and output)
    bool closing = false;
    bool failed = false;  // an output refused its bytes: nothing left to deliver to
};

void NoDelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly on unix sockets
}

// Writes what has arrived; true while the output takes it. *blocked when it
// would block with bytes waiting.
bool Deliver(Direction* d, uint64_t now, bool* blocked)
{
    for (;;)
    {
        const size_t n = ArrivedBytes(d->q, now);
        if (n == 0)
            return true;
        const ssize_t w = write(d->out, QueueFront(d->q), n);
        if (w > 0)
        {
            DropFront(&d->q, (size_t)w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            *blocked = true;
            return true;
        }
        return false;
    }
}

// Reads what the input has, as far as the queue has room; false at its end.
bool Take(Direction* d, size_t buffer, uint64_t now)
{
    uint8_t bytes[65536];
    const size_t room = std::min(sizeof bytes, buffer - std::min(buffer, QueuedBytes(d->q)));
    if (room == 0)
        return true;
    const ssize_t n = read(d->in, bytes, room);
    if (n > 0)
    {
        EnqueueBytes(&d->q, bytes, (size_t)n, now, LINK_SEGMENT);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

Connection* OpenConnection(std::list<Connection>* all, const RelayOptions& o, int near_in, int near_out, int far)
{
    Connection& c = all->emplace_back();
    c.down.in = far;
    c.down.out = near_out;
    c.up.in = near_in;
    c.up.out = far;
    c.down.q.shape = o.down;
    c.up.q.shape = o.up;
    for (int fd : {near_in, near_out, far})
    {
        SetNonBlocking(fd);
        NoDelay(fd);
    }
    return &c;
}

bool Finished(const Connection& c)
{
    return c.failed || (c.closing && QueuedBytes(c.down.q) == 0 && QueuedBytes(c.up.q) == 0);
}

// Runs the connections until the signal or, with stop_when_empty, until
// none is left. accept_fd (or -1) takes new ones through accept_new.
template <typename AcceptNew>
int Run(const RelayOptions& o, std::list<Connection>* all, bool stop_when_empty, int accept_fd, AcceptNew accept_new)
{
    RelayLoop loop;
    if (!StartRelayLoop(&loop, o.log))
        return 1;
    uint64_t done_down = 0, done_up = 0;  // bytes of the connections already closed
    for (;;)
    {
        const uint64_t now = MonotonicMicros();
        std::vector<pollfd> fds;
        std::vector<Direction*> owners;  // per entry: the direction it reads or writes for
        uint64_t wake = UINT64_MAX;
        uint64_t down = done_down, up = done_up;
        for (auto it = all->begin(); it != all->end();)
        {
            Connection& c = *it;
            for (Direction* d : {&c.down, &c.up})
            {
                bool blocked = false;
                if (!c.failed && !Deliver(d, now, &blocked))
                    c.failed = true;
                if (blocked)
                {
                    fds.push_back({d->out, POLLOUT, 0});
                    owners.push_back(d);
                }
                else
                    wake = std::min(wake, NextArrival(d->q, now));
                if (!c.closing && QueuedBytes(d->q) < o.buffer)
                {
                    fds.push_back({d->in, POLLIN, 0});
                    owners.push_back(d);
                }
            }
            down += c.down.q.delivered;
            up += c.up.q.delivered;
            if (Finished(c))
            {
                done_down += c.down.q.delivered;
                done_up += c.up.q.delivered;
                for (int fd : {c.near_fd, c.far_fd})
                    if (fd >= 0)
                        close(fd);
                it = all->erase(it);
                continue;
            }
            ++it;
        }
        if (stop_when_empty && all->empty())
        {
            LogRelay(&loop, now, down, up, true);
            return 0;
        }
        LogRelay(&loop, now, down, up, false);
        if (accept_fd >= 0)
        {
            fds.push_back({accept_fd, POLLIN, 0});
            owners.push_back(nullptr);
        }
        if (!WaitRelay(&loop, fds.data(), fds.size(), wake))
        {
            LogRelay(&loop, MonotonicMicros(), down, up, true);
            return 0;
        }
        const uint64_t then = MonotonicMicros();
        for (size_t i = 0; i < fds.size(); i++)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || fds[i].events != POLLIN)
                continue;
            if (!owners[i])
            {
                accept_new();
                continue;
            }
            for (Connection& c : *all)
                for (Direction* d : {&c.down, &c.up})
                    if (d == owners[i] && !c.closing && !Take(d, o.buffer, then))
                        c.closing = true;
        }
    }
}
}  // namespace

int RunStdioRelay(const RelayOptions& options, const std::string& address)
{
    NetAddress a;
    std::string error;
    if (!ParseAddress(address.c_str(), &a, &error))
    {
        std::fprintf(stderr, "vornic-link: %s\n", error.c_str());
        return 2;
    }
    const int far = ConnectTo(a, &error);
    if (far < 0)
    {
        std::fprintf(stderr, "vornic-link: %s\n", error.c_str());
        return 1;
    }
    std::list<Connection> all;
    Connection* c = OpenConnection(&all, options, 0, 1, far);
    c->far_fd = far;
    int status = Run(options, &all, true, -1, [] {});
    // Standard output closes with the process; the peer sees the end then.
    return status;
}

int RunListenRelay(const RelayOptions& options, const std::string& listen, const std::string& target)
{
    NetAddress at, to;
    std::string error;
    if (!ParseAddress(listen.c_str(), &at, &error) || !ParseAddress(target.c_str(), &to, &error))
    {
        std::fprintf(stderr, "vornic-link: %s\n", error.c_str());
        return 2;
    }
    NetListener listener;
    if (!ListenAt(at, &listener, &error))
    {
        std::fprintf(stderr, "vornic-link: %s\n", error.c_str());
        return 1;
    }
    std::list<Connection> all;
    auto accept_new = [&] {
        const int near = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (near < 0)
            return;
        std::string why;
        const int far = ConnectTo(to, &why);
        if (far < 0)
        {
            std::fprintf(stderr, "vornic-link: %s\n", why.c_str());
            close(near);
            return;
        }
        Connection* c = OpenConnection(&all, options, near, near, far);
        c->near_fd = near;
        c->far_fd = far;
    };
    const int status = Run(options, &all, false, listener.fd, accept_new);
    for (Connection& c : all)
        for (int fd : {c.near_fd, c.far_fd})
            close(fd);
    CloseListener(&listener);
    return status;
}
