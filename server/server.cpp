// The server's loop: the listening socket, the connections and the drawing
// threads watched in one poller, each message handled, every player paced,
// and the end that tells everyone why.
#include <poll.h>
#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "server/serving.h"

namespace {
constexpr uint64_t HELLO_WAIT = 10 * SECOND;  // a connection has this long to say hello
constexpr uint64_t END_WAIT = SECOND / 2;     // at the end, the players' byes and the log get this long
constexpr uint64_t LAST_LINE_WAIT = SECOND / 5;

// The hello of a connection: a player from now on, or turned away.
void Hello(Server* server, Player* p, const NetMessage& msg)
{
    if (msg.version != NET_VERSION)
        DropConnection(server, p,
                       "this server speaks protocol version " + std::to_string(NET_VERSION) + ", the client " +
                           std::to_string(msg.version) +
                           (msg.version < NET_VERSION ? ": the client is older than the server"
                                                      : ": the client is newer than the server"));
    else if (CountConnections(*server, true) >= server->options.max_players)
        DropConnection(server, p, "server full");
    else
    {
        std::string why;
        if (!NamePlayer(server, p, {(const char*)msg.body, msg.body_size}, &why))
        {
            DropConnection(server, p, why);
            return;
        }
        const uint64_t now = ServerTime();
        p->connection.hello = true;
        FitCellBudget(msg.columns, msg.rows, &p->frames.width, &p->frames.height);
        if (!EnterWorld(server, p, now) || !StartFrames(server, p, now))
        {
            DropConnection(server, p, "the server is out of memory");
            return;
        }
        StartEditor(server, p);
        LogPlayer(server, p,
                  "joined at " + std::to_string(p->frames.width) + "x" + std::to_string(p->frames.height) + " as " +
                      EscapePeerText(p->connection.name));
        PlayerJoined(server, p);
    }
}

// Frees the players that are gone and whose frames are done.
void Sweep(Server* server)
{
    auto& players = server->players;
    for (size_t i = 0; i < players.size();)
    {
        Player* p = players[i].get();
        if (p->connection.fd < 0 && !p->frames.job.on)
        {
            FreeFrames(p);
            FreeAvatar(server, p);
            players.erase(players.begin() + (ptrdiff_t)i);
        }
        else
            i++;
    }
}

void Tick(Server* server, uint64_t now)
{
    // While the world waits to change, no frame starts.
    const bool hold = WorldWaiting(*server);
    ExpireChat(server, now);
    if (server->accept_paused && now >= server->accept_again)
        ResumeAccepting(server);
    for (auto& owned : server->players)
    {
        Player* p = owned.get();
        const Connection& c = p->connection;
        if (c.fd < 0)
            continue;
        if (c.closing)
        {
            if (now >= c.close_by)
                CloseConnection(server, p);
        }
        else if (!c.hello)
        {
            if (now - c.opened > HELLO_WAIT)
                DropConnection(server, p, "no hello within 10 s");
        }
        else if (Stalled(*p, now))
            DropConnection(server, p, "stalled: no frame taken for 10 s");
        else if (!hold)
            PaceFrames(server, p, now);
    }
}

// The log's output is watched for room while lines wait. (A file cannot be
// watched, nor does it make anything wait.)
void WatchLog(Server* server)
{
    const bool want = LogWaiting(*server->log);
    if (want == server->log_watched)
        return;
    epoll_event e = {};
    e.events = EPOLLOUT;
    e.data.ptr = server->log;
    if (epoll_ctl(server->epoll_fd, want ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, server->log->fd, &e) == 0 || !want)
        server->log_watched = want;
}

void Run(Server* server)
{
    epoll_event events[256];
    while (server->running->load())
    {
        const uint64_t now = ServerTime();
        Tick(server, now);
        uint64_t wait = SECOND / 10;
        // While the world waits to change, the frames on the way are waited
        // for, not those due.
        if (!WorldWaiting(*server))
            for (auto& p : server->players)
                if (ReadyForFrame(*p))
                    wait = std::min(wait, p->frames.next_due > now ? p->frames.next_due - now : 0);
        if (server->accept_paused)
            wait = std::min(wait, server->accept_again > now ? server->accept_again - now : 0);
        WatchLog(server);
        const int n = epoll_wait(server->epoll_fd, events, 256, (int)((wait + 999) / 1000));
        for (int i = 0; i < n; i++)
        {
            void* what = events[i].data.ptr;
            if (what == &server->listen_fd)
                AcceptConnections(server);
            else if (what == &server->pool)
                SendMadeFrames(server);
            else if (what == server->log)
                FlushServeLog(server->log);
            else
            {
                // A player closed by an earlier event of this batch stays
                // until Sweep, so the pointer is good.
                Player* p = (Player*)what;
                if (p->connection.fd >= 0 && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    ReadConnection(server, p);
                if (p->connection.fd >= 0 && (events[i].events & EPOLLOUT))
                    FlushConnection(server, p);
            }
        }
        // Between frames: no thread draws the world now.
        if (WorldWaiting(*server))
            ChangeWorld(server);
        Sweep(server);
    }
}

// Every player is told why, as far as its socket takes it within a while,
// and the log is written out within the same while: the end waits for no
// one.
void Shutdown(Server* server)
{
    for (auto& p : server->players)
        if (p->connection.fd >= 0 && !p->connection.closing)
            DropConnection(server, p.get(), "the server is shutting down");
    const uint64_t end = ServerTime() + END_WAIT;
    for (;;)
    {
        std::vector<pollfd> fds;
        std::vector<Player*> polled;
        for (auto& p : server->players)
            if (p->connection.fd >= 0)
            {
                fds.push_back({p->connection.fd, (short)(POLLIN | (p->connection.out.empty() ? 0 : POLLOUT)), 0});
                polled.push_back(p.get());
            }
        const bool log_waits = !FlushServeLog(server->log);
        if (log_waits)
            fds.push_back({server->log->fd, POLLOUT, 0});
        const uint64_t now = ServerTime();
        if (fds.empty() || now >= end)
            break;
        if (poll(fds.data(), fds.size(), (int)((end - now) / 1000) + 1) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < polled.size(); i++)
        {
            if (fds[i].revents & POLLOUT)
                FlushConnection(server, polled[i]);
            if (polled[i]->connection.fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadConnection(server, polled[i]);
        }
    }
    for (auto& p : server->players)
        CloseConnection(server, p.get());
}

// Who may edit, as the start's line says it.
std::string EditorsText(const EditRights& rights)
{
    if (rights.who != EditRights::listed)
        return rights.who == EditRights::everyone ? "every player" : "nobody";
    std::string names;
    for (const std::string& n : rights.names)
        names += (names.empty() ? "" : ",") + n;
    return names;
}

// The server's poller and threads; false with *error when they cannot be
// had.
bool StartServer(Server* server, std::string* error)
{
    server->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (server->epoll_fd < 0)
    {
        *error = std::string("cannot watch the connections: ") + std::strerror(errno);
        return false;
    }
    server->chat.shown = server->options.chat_lines;
    server->pool.chat = &server->chat;
    if (!StartPool(server, error))
        return false;
    Watch(server, server->listen_fd, EPOLLIN, &server->listen_fd, EPOLL_CTL_ADD);
    Watch(server, server->pool.wake_fd, EPOLLIN, &server->pool, EPOLL_CTL_ADD);
    return true;
}

// The pool goes after the players' frames on the way.
void StopServer(Server* server)
{
    StopPool(server);
    for (auto& p : server->players)
    {
        FreeFrames(p.get());
        FreeAvatar(server, p.get());
    }
    server->players.clear();
    if (server->epoll_fd >= 0)
        close(server->epoll_fd);
    server->epoll_fd = -1;
}
}  // namespace

uint64_t ServerTime()
{
    return vrnGetTime();
}

void HandleMessage(Server* server, Player* p, const NetMessage& msg)
{
    // The acknowledgement of a frame sent is the server's pace, not the
    // player's: only what the player sends of its own accord counts.
    const bool owed = msg.type == NET_ACK && AckOwed(p->frames.flight, msg.seq);
    if (!owed && !TakeToken(&p->connection, ServerTime()))
    {
        DropConnection(server, p, "more than 400 messages a second");
        return;
    }
    if (!p->connection.hello)
    {
        if (msg.type != NET_HELLO)
            DropConnection(server, p, "malformed message: hello expected first");
        else
            Hello(server, p, msg);
        return;
    }
    switch (msg.type)
    {
    case NET_INPUT:
        p->avatar.input = msg.input;
        if (msg.input.jump)
            p->avatar.jump_pending = true;
        break;
    case NET_SIZE: FitCellBudget(msg.columns, msg.rows, &p->frames.width, &p->frames.height); break;
    case NET_ACK:
        if (TakeAck(&p->frames.flight, msg.seq, ServerTime()) == AckTake::never_sent)
            DropConnection(server, p, "malformed message: acknowledged a frame never sent");
        break;
    case NET_EDIT: TakeEdit(server, p, msg); break;
    case NET_CHAT: TakeChat(server, p, msg); break;
    case NET_EDITOR: TakeEditorCommand(server, p, msg); break;
    case NET_VIEW: p->avatar.view = msg.view; break;
    case NET_HELLO: DropConnection(server, p, "malformed message: a repeated hello"); break;
    case NET_BYE:
        LogPlayer(server, p, "left: " + EscapePeerText({(const char*)msg.body, msg.body_size}));
        CloseConnection(server, p);
        break;
    default: DropConnection(server, p, "malformed message: a message only servers send"); break;
    }
}

int Serve(const ServeOptions& options, Content& content, const WorldFiles& files, const std::atomic<bool>& running)
{
    std::string error, note, meshes;
    Server server;
    server.options = options;
    server.content = &content;
    server.meshes = LoadPlaceableMeshes(&content, &meshes);
    // The world is whole before anyone can join it.
    if (!OpenServedWorld(&server, files, &note, &error))
    {
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        CloseServedWorld(&server.world);
        return 1;
    }
    NetListener listener;
    if (!ListenAt(options.address, &listener, &error) ||
        (!options.socket_group.empty() && !ShareSocketWithGroup(listener, options.socket_group, &error)))
    {
        CloseListener(&listener);
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        CloseServedWorld(&server.world);
        return 1;
    }
    // From here on everything said is a line of the log.
    ServeLog log;
    OpenServeLog(&log, 2);
    for (size_t at = 0, end; (end = meshes.find('\n', at)) != std::string::npos; at = end + 1)
        AddLogLine(&log, meshes.substr(at, end - at));
    if (!note.empty())
        AddLogLine(&log, note);
    server.running = &running;
    server.log = &log;
    server.listen_fd = listener.fd;
    server.period = SECOND / (uint64_t)options.fps;
    const bool started = StartServer(&server, &error);
    if (started)
    {
        AddLogLine(&log, "vornic: serving " + options.address.Text() + " (" + std::to_string(options.threads) +
                             " threads, " + std::to_string(options.fps) + " frames a second, at most " +
                             std::to_string(options.max_players) + " players, edits by " + EditorsText(options.edit) +
                             ")");
        if (options.address.tcp)
            AddLogLine(&log, "vornic: " + options.address.Text() +
                                 " is neither encrypted nor authenticated: serve it on a trusted network only, "
                                 "or let players in through ssh");
        Run(&server);
        Shutdown(&server);
    }
    else
        AddLogLine(&log, "vornic: " + error);
    StopServer(&server);
    CloseServedWorld(&server.world);
    CloseListener(&listener);
    if (started)
        AddLogLine(&log, "vornic: server stopped");
    DrainServeLog(&log, LAST_LINE_WAIT);
    CloseServeLog(&log);
    return started ? 0 : 1;
}
