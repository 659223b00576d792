// vornic-delay LISTEN TARGET --round-trip MS: a relay that holds every byte
// between its clients and the server at TARGET for half the round trip
// each way, as a long link does, so that a served game can be measured
// over one on this machine (a loopback without netem).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/net.h"

namespace {
// A direction holds no more than this on its way: a reader that does not
// read stops its writer, as a full socket does.
constexpr size_t HOLD_LIMIT = 4 << 20;

uint64_t Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
}

struct Held
{
    uint64_t due;
    std::vector<uint8_t> bytes;
    size_t done = 0;
};

// One way of a connection: bytes read from one socket, written to the
// other once they are due.
struct Way
{
    int from = -1, to = -1;
    std::deque<Held> held;
    size_t holding = 0;
    bool ended = false;  // the reading side closed; the writing side is shut once all is out
    bool shut = false;
};

struct Link
{
    int client = -1, server = -1;
    Way up, down;  // client to server, server to client
    bool broken = false;
};

volatile sig_atomic_t stop = 0;

void Stop(int)
{
    stop = 1;
}

void ReadWay(Way* w, uint64_t delay, bool* broken)
{
    uint8_t buf[65536];
    const ssize_t n = recv(w->from, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n < 0)
        *broken = true;
    if (n <= 0)
    {
        w->ended = true;
        return;
    }
    w->held.push_back(Held{Now() + delay, std::vector<uint8_t>(buf, buf + n)});
    w->holding += (size_t)n;
}

void WriteWay(Way* w, uint64_t now, bool* broken)
{
    while (!w->held.empty() && w->held.front().due <= now)
    {
        Held& h = w->held.front();
        if (!WriteSome(w->to, h.bytes, &h.done))
        {
            *broken = true;
            return;
        }
        if (h.done < h.bytes.size())
            return;
        w->holding -= h.bytes.size();
        w->held.pop_front();
    }
    if (w->ended && w->held.empty() && !w->shut)
    {
        shutdown(w->to, SHUT_WR);
        w->shut = true;
    }
}

// The poll events a way asks of its two sockets.
void AskWay(const Way& w, uint64_t now, short* from_events, short* to_events, uint64_t* next)
{
    if (!w.ended && w.holding < HOLD_LIMIT)
        *from_events |= POLLIN;
    if (!w.held.empty())
    {
        if (w.held.front().due <= now)
            *to_events |= POLLOUT;
        else
            *next = std::min(*next, w.held.front().due);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && !std::strcmp(argv[1], "--version"))
        return std::puts("vornic-delay " VORNIC_VERSION) < 0;
    NetAddress listen_at, target;
    std::string error;
    if (argc != 5 || std::strcmp(argv[3], "--round-trip") || std::atoi(argv[4]) < 0 ||
        !ParseAddress(argv[1], &listen_at, &error) || !ParseAddress(argv[2], &target, &error))
    {
        if (!error.empty())
            std::fprintf(stderr, "vornic-delay: %s\n", error.c_str());
        std::fprintf(stderr, "usage: vornic-delay LISTEN TARGET --round-trip MS\n");
        return 2;
    }
    const uint64_t delay = (uint64_t)std::atoi(argv[4]) * 1000 / 2;
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    NetListener listener;
    if (!ListenAt(listen_at, &listener, &error))
    {
        std::fprintf(stderr, "vornic-delay: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "vornic-delay: %s to %s, %d ms there and back\n", listen_at.Text().c_str(),
                 target.Text().c_str(), std::atoi(argv[4]));
    std::vector<std::unique_ptr<Link>> links;
    std::vector<pollfd> fds;
    while (!stop)
    {
        const uint64_t now = Now();
        uint64_t next = now + 1000000;
        fds.assign(1, pollfd{listener.fd, POLLIN, 0});
        for (auto& l : links)
        {
            short client = 0, server = 0;
            AskWay(l->up, now, &client, &server, &next);
            AskWay(l->down, now, &server, &client, &next);
            fds.push_back({l->client, client, 0});
            fds.push_back({l->server, server, 0});
        }
        if (poll(fds.data(), fds.size(), (int)((next - now + 999) / 1000)) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
        {
            const int client = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            const int server = client >= 0 ? ConnectTo(target, &error) : -1;
            if (server >= 0 && SetNonBlocking(server))
            {
                auto l = std::make_unique<Link>();
                l->client = client;
                l->server = server;
                l->up.from = l->down.to = client;
                l->up.to = l->down.from = server;
                links.push_back(std::move(l));
            }
            else if (client >= 0)
            {
                std::fprintf(stderr, "vornic-delay: %s\n", error.c_str());
                close(client);
            }
        }
        const uint64_t then = Now();
        for (size_t i = 0; i < links.size(); i++)
        {
            Link* l = links[i].get();
            const short client = fds[1 + 2 * i].revents, server = fds[2 + 2 * i].revents;
            if (client & (POLLIN | POLLHUP | POLLERR))
                ReadWay(&l->up, delay, &l->broken);
            if (server & (POLLIN | POLLHUP | POLLERR))
                ReadWay(&l->down, delay, &l->broken);
            WriteWay(&l->up, then, &l->broken);
            WriteWay(&l->down, then, &l->broken);
        }
        // A link is done once both ways are out, or either side broke.
        for (size_t i = 0; i < links.size();)
        {
            Link* l = links[i].get();
            if (l->broken || (l->up.shut && l->down.shut))
            {
                close(l->client);
                close(l->server);
                links.erase(links.begin() + (ptrdiff_t)i);
            }
            else
                i++;
        }
    }
    for (auto& l : links)
    {
        close(l->client);
        close(l->server);
    }
    CloseListener(&listener);
    return 0;
}
