// The server's connections: taking them, their bytes in and out, their
// rate of messages, the room kept for those yet to say hello, and the one
// way a connection is dropped.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/serving.h"

namespace {
// Connections that have not said hello are not players yet: as sshd keeps
// its unauthenticated ones apart (MaxStartups, LoginGraceTime), they have a
// count of their own, the oldest going when it is passed.
constexpr int MAX_WAITING = 32;
constexpr uint64_t ACCEPT_RETRY = SECOND / 2;  // out of descriptors, accept is tried again after this (nginx)
constexpr uint64_t LINGER = 2 * SECOND;        // a closing connection's last bytes get this long

// Readable always, writable while bytes wait to go out.
void WatchConnection(Server* server, Player* p, int op)
{
    Connection* c = &p->connection;
    const bool out = c->out_done < c->out.size();
    if (op == EPOLL_CTL_MOD && out == c->watching_out)
        return;
    c->watching_out = out;
    Watch(server, c->fd, EPOLLIN | (out ? EPOLLOUT : 0u), p, op);
}

// No descriptor for a new connection: the listening socket is left alone
// until one is freed (or a while has passed, for a shortage of the whole
// system's), instead of being reported ready for ever.
void PauseAccepting(Server* server, int error)
{
    if (!server->out_of_files_told)
        AddLogLine(server->log, std::string("vornic: no descriptor for a new connection (") + std::strerror(error) +
                                    "): accepting again once one is freed");
    server->out_of_files_told = true;
    if (!server->accept_paused)
        Watch(server, server->listen_fd, 0, &server->listen_fd, EPOLL_CTL_MOD);
    server->accept_paused = true;
    server->accept_again = ServerTime() + ACCEPT_RETRY;
}

// The oldest connection still silent goes when too many wait; what it has
// sent is read first, since it may be the hello.
void MakeRoomToWait(Server* server)
{
    for (size_t i = 0; i < server->players.size() && CountConnections(*server, false) > MAX_WAITING; i++)
    {
        Player* p = server->players[i].get();
        const Connection& c = p->connection;
        if (c.fd < 0 || c.closing || c.hello)
            continue;
        ReadConnection(server, p);
        if (c.fd >= 0 && !c.closing && !c.hello)
            DropConnection(server, p, "too many connections waiting to say hello");
    }
}
}  // namespace

void Watch(Server* server, int fd, uint32_t events, void* what, int op)
{
    epoll_event e = {};
    e.events = events;
    e.data.ptr = what;
    epoll_ctl(server->epoll_fd, op, fd, &e);
}

void LogPlayer(Server* server, const Player* p, const std::string& what)
{
    AddLogLine(server->log, "vornic: player " + std::to_string(p->connection.id) + " " + what);
}

int CountConnections(const Server& server, bool players)
{
    int n = 0;
    for (auto& p : server.players)
    {
        const Connection& c = p->connection;
        if (c.fd >= 0 && !c.closing && c.hello == players)
            n++;
    }
    return n;
}

void AcceptConnections(Server* server)
{
    for (;;)
    {
        const int fd = accept4(server->listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseAccepting(server, errno);
            else
                server->out_of_files_told = false;  // all taken: the next shortage is news
            return;
        }
        auto p = std::make_unique<Player>();
        Connection* c = &p->connection;
        c->fd = fd;
        c->id = ++server->last_id;
        c->opened = c->token_time = ServerTime();
        WatchConnection(server, p.get(), EPOLL_CTL_ADD);
        server->players.push_back(std::move(p));
        MakeRoomToWait(server);
    }
}

void ResumeAccepting(Server* server)
{
    if (!server->accept_paused)
        return;
    server->accept_paused = false;
    Watch(server, server->listen_fd, EPOLLIN, &server->listen_fd, EPOLL_CTL_MOD);
}

void DropConnection(Server* server, Player* p, const std::string& reason)
{
    Connection* c = &p->connection;
    if (c->closing || c->fd < 0)
        return;
    LogPlayer(server, p, "dropped: " + reason);
    c->closing = true;
    c->close_by = ServerTime() + LINGER;
    // A frame half written is finished first, so the bye reads whole.
    if (c->out_done == 0 || c->out_done >= c->out.size())
    {
        c->out.clear();
        c->out_done = 0;
    }
    PutBye(&c->out, reason.c_str());
    c->after_frame.clear();
    LeaveWorld(server, p);
    FlushConnection(server, p);
}

void CloseConnection(Server* server, Player* p)
{
    Connection* c = &p->connection;
    LeaveWorld(server, p);
    if (c->fd >= 0)
    {
        epoll_ctl(server->epoll_fd, EPOLL_CTL_DEL, c->fd, nullptr);
        close(c->fd);
        ResumeAccepting(server);
    }
    c->fd = -1;
}

void FlushConnection(Server* server, Player* p)
{
    Connection* c = &p->connection;
    if (!c->after_frame.empty() && !p->frames.job.on)
    {
        c->out.insert(c->out.end(), c->after_frame.begin(), c->after_frame.end());
        c->after_frame.clear();
    }
    if (!WriteSome(c->fd, c->out, &c->out_done))
    {
        if (!c->closing)
            LogPlayer(server, p, "left: the connection broke");
        CloseConnection(server, p);
        return;
    }
    if (c->out_done == c->out.size())
    {
        c->out.clear();
        c->out_done = 0;
        c->answer_waiting = !c->after_frame.empty();
    }
    WatchConnection(server, p, EPOLL_CTL_MOD);
    if (c->closing && c->out.empty())
        shutdown(c->fd, SHUT_WR);
}

void ReadConnection(Server* server, Player* p)
{
    Connection* c = &p->connection;
    uint8_t buf[4096];
    const ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0)
    {
        if (!c->closing)
            LogPlayer(server, p, "left: disconnected");
        CloseConnection(server, p);
        return;
    }
    if (c->closing)
        return;  // what it says now does not matter
    c->in.insert(c->in.end(), buf, buf + n);
    size_t at = 0;
    while (!c->closing && c->fd >= 0)
    {
        NetMessage msg;
        size_t used = 0;
        std::string error;
        const NetTake t =
            TakeMessage(c->in.data() + at, c->in.size() - at, NET_MAX_CLIENT_MESSAGE, &msg, &used, &error);
        if (t == NetTake::incomplete)
            break;
        if (t == NetTake::malformed)
        {
            DropConnection(server, p, "malformed message: " + error);
            break;
        }
        at += used;
        HandleMessage(server, p, msg);
    }
    c->in.erase(c->in.begin(), c->in.begin() + (ptrdiff_t)std::min(at, c->in.size()));
}

bool TakeToken(Connection* c, uint64_t now)
{
    c->tokens = std::min(INPUT_RATE, c->tokens + (double)(now - c->token_time) * INPUT_RATE / (double)SECOND);
    c->token_time = now;
    if (c->tokens < 1)
        return false;
    c->tokens -= 1;
    return true;
}
