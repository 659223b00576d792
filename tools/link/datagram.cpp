// The datagram relay: UDP from the player's side to a far address and its
// answers back, each direction through its own bottleneck. A full queue
// drops what comes, as a router's does.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/net.h"
#include "tools/link/link.h"
#include "tools/link/relay_loop.h"

namespace {
// "HOST:PORT", "[V6]:PORT" or either after "udp:".
bool ResolveUdp(const std::string& text, sockaddr_storage* out, socklen_t* size, std::string* error)
{
    std::string s = text.rfind("udp:", 0) == 0 ? text.substr(4) : text;
    // The last colon parts host from port, since a V6 host has colons of its own: "[::1]:6000"
    // gives "[::1]" and "6000", and the brackets come off below because getaddrinfo wants the bare
    // address.
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == s.size())
    {
        *error = "a UDP address is HOST:PORT, not \"" + text + "\"";
        return false;
    }
    std::string host = s.substr(0, colon), port = s.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The family stays unspecified, so V4 and V6 both resolve; the first result is the one used.
    addrinfo hints = {};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (r != 0 || !found)
    {
        *error = "cannot resolve " + text + ": " + gai_strerror(r);
        return false;
    }
    std::memcpy(out, found->ai_addr, found->ai_addrlen);
    *size = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

// Reads every datagram waiting on fd into the queue, dropping those the
// queue has no room for. from (or null) learns the sender.
void TakeDatagrams(int fd, LinkQueue* q, size_t buffer, sockaddr_storage* from, socklen_t* from_size)
{
    // Larger than any ordinary UDP payload, so no datagram is cut short.
    uint8_t bytes[65536];
    for (;;)
    {
        sockaddr_storage sender;
        socklen_t size = sizeof sender;
        // MSG_DONTWAIT makes the call fail once the socket is empty, which ends the loop. A result
        // of 0 is an empty datagram, not an end of stream.
        const ssize_t n = recvfrom(fd, bytes, sizeof bytes, MSG_DONTWAIT, (sockaddr*)&sender, &size);
        if (n < 0)
            return;
        // The sender is noted even when its datagram is then dropped.
        if (from)
        {
            *from = sender;
            *from_size = size;
        }
        // A datagram is queued whole or not at all. With a 4194304 byte buffer and 4194000 held,
        // 304 bytes still fit and 305 do not. Passing its own size as the segment limit keeps it
        // in one piece.
        if (QueuedBytes(*q) + (size_t)n > buffer)
            q->dropped++;
        else
            EnqueueBytes(q, bytes, (size_t)n, MonotonicMicros(), (size_t)n > 0 ? (size_t)n : 1);
    }
}

// Sends the datagrams that have arrived; a datagram the socket refuses is
// lost, as on a link.
void SendArrived(int fd, LinkQueue* q, const sockaddr_storage* to, socklen_t to_size, uint64_t now)
{
    while (!q->segments.empty() && q->segments.front().due_us <= now)
    {
        // Read before DropFront, which takes the segment away. The drop follows whatever sendto
        // returns, so nothing is sent twice.
        const size_t n = q->segments.front().size;
        sendto(fd, QueueFront(*q), n, MSG_DONTWAIT, to_size ? (const sockaddr*)to : nullptr, to_size);
        DropFront(q, n);
    }
}
}  // namespace

// Returns 2 for an address that does not resolve, 1 when the sockets or the loop cannot be set up,
// and 0 once WaitRelay ends the loop.
int RunDatagramRelay(const RelayOptions& options, const std::string& listen, const std::string& target)
{
    sockaddr_storage at, to;
    socklen_t at_size, to_size;
    std::string error;
    if (!ResolveUdp(listen, &at, &at_size, &error) || !ResolveUdp(target, &to, &to_size, &error))
    {
        std::fprintf(stderr, "vornic-link: %s\n", error.c_str());
        return 2;
    }
    // Each socket takes the family of its own address, so a V4 player can reach a V6 target.
    const int near = socket(at.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int far = socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting a UDP socket sends nothing; it fixes the peer, so far needs no address when
    // sending and takes datagrams from the target only.
    if (near < 0 || far < 0 || bind(near, (sockaddr*)&at, at_size) != 0 || connect(far, (sockaddr*)&to, to_size) != 0)
    {
        std::fprintf(stderr, "vornic-link: cannot relay %s to %s: %s\n", listen.c_str(), target.c_str(),
                     std::strerror(errno));
        return 1;
    }
    RelayLoop loop;
    if (!StartRelayLoop(&loop, options.log))
        return 1;
    LinkQueue down, up;
    down.shape = options.down;
    up.shape = options.up;
    sockaddr_storage player = {};
    // Zero means nobody has sent yet; until then there is no address to answer to, and the down
    // queue is left alone.
    socklen_t player_size = 0;
    for (;;)
    {
        const uint64_t now = MonotonicMicros();
        SendArrived(far, &up, nullptr, 0, now);
        if (player_size)
            SendArrived(near, &down, &player, player_size, now);
        LogRelay(&loop, now, down.delivered, up.delivered, false);
        pollfd fds[2] = {{near, POLLIN, 0}, {far, POLLIN, 0}};
        // Sleeps until a socket is readable or the earlier of the two queues has its next arrival,
        // so a delayed datagram goes out on time even when no traffic comes in.
        if (!WaitRelay(&loop, fds, 2, std::min(NextArrival(down, now), NextArrival(up, now))))
            break;
        if (fds[0].revents & POLLIN)
            TakeDatagrams(near, &up, options.buffer, &player, &player_size);
        if (fds[1].revents & POLLIN)
            TakeDatagrams(far, &down, options.buffer, nullptr, nullptr);
    }
    // What is still queued at this point is not sent, and not counted as delivered.
    LogRelay(&loop, MonotonicMicros(), down.delivered, up.delivered, true);
    if (down.dropped || up.dropped)
        std::fprintf(stderr, "vornic-link: %llu datagrams dropped down, %llu up, for a full queue\n",
                     (unsigned long long)down.dropped, (unsigned long long)up.dropped);
    close(near);
    close(far);
    return 0;
}
