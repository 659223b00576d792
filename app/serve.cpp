// The server: owns the world, steps every player's physics, draws every
// player's view on a pool of threads and sends each frame as the changes
// since the one the player acknowledged.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "term/term.h"
#include "net/net.h"

namespace {
constexpr uint64_t SECOND = 1000000;
constexpr uint64_t STALL = 10 * SECOND;  // no frame taken for this long drops the player
// Connections that have not said hello are not players yet: as sshd keeps
// its unauthenticated ones apart (MaxStartups, LoginGraceTime), they have a
// count of their own, the oldest going when it is passed, and a deadline.
constexpr int MAX_WAITING = 32;
constexpr uint64_t HELLO_WAIT = 10 * SECOND;
constexpr uint64_t ACCEPT_RETRY = SECOND / 2;  // out of descriptors, accept is tried again after this (nginx)
constexpr uint64_t LINGER = 2 * SECOND;        // a closing connection's last bytes get this long
constexpr uint64_t END_WAIT = SECOND / 2;      // at the end, the players' byes and the log get this long
constexpr uint64_t LAST_LINE_WAIT = SECOND / 5;
constexpr uint64_t IDLE_STEP = SECOND / 10;  // players without frames still move this often
constexpr double INPUT_RATE = 400;           // messages a second a player may send, and as many at once
constexpr float SEEN = 150;                  // world units: farther players are outside any picture
constexpr int MAX_FPS = 240;                 // the fastest displays' rate: more frames are never seen

struct ServeOptions
{
    NetAddress address;
    int threads = 0;
    int fps = 30;
    int max_players = 64;
};

bool ParseCount(const char* text, int low, int high, int* out)
{
    if (!text)
        return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < low || v > high)
        return false;
    *out = (int)v;
    return true;
}

bool ParseServeOptions(int argc, char* const* argv, ServeOptions* o, std::string* error)
{
    const char* address = nullptr;
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        // ./play adds -term without a display; the server has no picture.
        if (a == "-serve" || a == "-term")
            continue;
        if (a == "--content")  // main took it
        {
            i++;
            continue;
        }
        int* count = a == "--threads"       ? &o->threads
                     : a == "--fps"         ? &o->fps
                     : a == "--max-players" ? &o->max_players
                                            : nullptr;
        if (count)
        {
            const int high = count == &o->threads ? 1024 : count == &o->fps ? MAX_FPS : 100000;
            if (!ParseCount(i + 1 < argc ? argv[i + 1] : nullptr, 1, high, count))
            {
                *error = a + " needs a number from 1 to " + std::to_string(high);
                return false;
            }
            i++;
        }
        else if (a[0] != '-' && !address)
            address = argv[i];
        else
        {
            *error = "unknown argument " + a;
            return false;
        }
    }
    if (o->threads == 0)
        o->threads = std::max(1u, std::thread::hardware_concurrency());
    return ParseAddress(address, &o->address, error);
}

// The pose table every view reads the other players from.
struct Poses
{
    std::mutex lock;
    std::vector<OtherPlayer> pose;  // by slot
    std::vector<bool> active;       // shown in the others' views
    std::vector<bool> taken;        // held by a player, until its last frame is done
};

struct Player
{
    int fd = -1;
    int slot = -1;
    int id = 0;
    bool hello = false;
    bool closing = false;  // bye queued: write it, then wait for the peer to close
    uint64_t close_by = 0;
    uint64_t joined = 0;

    std::vector<uint8_t> in;   // bytes read, not yet decoded
    std::vector<uint8_t> out;  // bytes being written
    size_t out_done = 0;

    int width = 0, height = 0;  // cells of the next frame
    NetInput input = {};        // latest input
    bool jump_pending = false;  // a jump asked for and not yet taken
    double tokens = INPUT_RATE;
    uint64_t token_time = 0;

    uint32_t seq = 0;  // last frame sent
    bool awaiting_ack = false;
    uint64_t sent_at = 0;
    uint64_t next_due = 0;
    uint64_t last_step = 0;

    // Owned by the worker while in_job; by the main thread otherwise.
    bool watching_out = false;  // the poller is asked for room to write too

    bool in_job = false;
    Physics* physics = nullptr;
    ViewRenderer* view = nullptr;  // what draws this player's view, from frame to frame
    PhysicsIO io = {};
    NetInput job_input = {};
    bool job_jump = false;
    bool jump_taken = false;
    int job_width = 0, job_height = 0;
    uint32_t job_seq = 0;
    int job_slot = 0;
    std::vector<AnsiCell> prev, cur;
    int prev_width = 0, prev_height = 0;
    bool has_prev = false;
    std::vector<uint8_t> frame;
};

class Pool
{
public:
    Pool(int threads, Poses* poses, const Content* content) : poses_(poses), content_(content)
    {
        wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        for (int i = 0; i < threads; i++)
            threads_.emplace_back([this] { Work(); });
    }

    ~Pool()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_)
            t.join();
        close(wake_fd_);
    }

    int WakeFd() const { return wake_fd_; }

    void Queue(Player* p)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            todo_.push_back(p);
        }
        ready_.notify_one();
    }

    // The players whose frames are made since the last call.
    std::vector<Player*> TakeDone()
    {
        uint64_t count;
        while (read(wake_fd_, &count, sizeof count) > 0)
        {
        }
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Player*> done;
        done.swap(done_);
        return done;
    }

private:
    void Work()
    {
        FrameCoder* coder = CreateFrameCoder();
        std::vector<OtherPlayer> others;
        for (;;)
        {
            Player* p;
            {
                std::unique_lock<std::mutex> hold(lock_);
                ready_.wait(hold, [this] { return stop_ || !todo_.empty(); });
                if (stop_)
                    break;
                p = todo_.front();
                todo_.pop_front();
            }
            MakeFrame(p, coder, &others);
            {
                std::lock_guard<std::mutex> hold(lock_);
                done_.push_back(p);
            }
            uint64_t one = 1;
            ssize_t r = write(wake_fd_, &one, sizeof one);
            (void)r;
        }
        DeleteFrameCoder(coder);
    }

    void MakeFrame(Player* p, FrameCoder* coder, std::vector<OtherPlayer>* others)
    {
        PhysicsIO* io = &p->io;
        std::memset(io, 0, sizeof *io);
        io->x_force = p->job_input.x_force;
        io->y_force = p->job_input.y_force;
        io->torque = p->job_input.torque;
        io->jump = p->job_jump;
        StepPlayer(*content_, p->physics, GetTime(), io);
        p->jump_taken = p->job_jump && !io->jump;

        others->clear();
        {
            std::lock_guard<std::mutex> hold(poses_->lock);
            poses_->pose[(size_t)p->job_slot] =
                OtherPlayer{{io->pos[0], io->pos[1], io->pos[2]}, io->player_dir, io->anim};
            // Those near enough to be in the picture at all.
            for (size_t i = 0; i < poses_->pose.size(); i++)
            {
                const OtherPlayer& o = poses_->pose[i];
                if (poses_->active[i] && (int)i != p->job_slot &&
                    std::hypot(o.pos[0] - io->pos[0], o.pos[1] - io->pos[1]) < SEEN)
                    others->push_back(o);
            }
        }

        const int w = p->job_width, h = p->job_height;
        p->cur.resize((size_t)w * (size_t)h);
        DrawPlayerView(p->view, *content_, *io, others->data(), (int)others->size(), p->cur.data(), w, h);
        const bool delta = p->has_prev && p->prev_width == w && p->prev_height == h;
        p->frame.clear();
        PutFrame(coder, &p->frame, p->job_seq, p->job_input.seq, delta ? p->prev.data() : nullptr, p->cur.data(), w, h);
        p->prev.swap(p->cur);
        p->prev_width = w;
        p->prev_height = h;
        p->has_prev = true;
    }

    Poses* poses_;
    const Content* content_;
    int wake_fd_ = -1;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Player*> todo_;
    std::vector<Player*> done_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Start places: the first player at the game's start, the others beside
// it across the picture of the start's camera (yaw 45), then in rows
// behind, so that everyone starts in view of the first and of no one's
// sprite.
void StartPlace(const float start[3], int slot, float pos[3])
{
    constexpr float across[2] = {0.70710678f, 0.70710678f}, back[2] = {0.70710678f, -0.70710678f};
    const int lane = slot % 16, row = slot / 16;
    const float side = (float)((lane + 1) / 2 * (lane % 2 ? 1 : -1)) * 3.0f;
    pos[0] = start[0] + side * across[0] + (float)row * 4.0f * back[0];
    pos[1] = start[1] + side * across[1] + (float)row * 4.0f * back[1];
    pos[2] = start[2];
}

class Server
{
public:
    Server(const ServeOptions& o, int listen_fd, const Content* content, ServeLog* log)
        : o_(o), listen_fd_(listen_fd), log_(log), content_(content), pool_(o.threads, &poses_, content)
    {
        period_ = SECOND / (uint64_t)o.fps;
        epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
        Watch(listen_fd_, EPOLLIN, &listen_fd_, EPOLL_CTL_ADD);
        Watch(pool_.WakeFd(), EPOLLIN, &pool_, EPOLL_CTL_ADD);
    }

    void Run()
    {
        epoll_event events[256];
        while (running.load())
        {
            const uint64_t now = GetTime();
            Tick(now);
            uint64_t wait = SECOND / 10;
            for (auto& p : players_)
                if (ReadyForFrame(*p))
                    wait = std::min(wait, p->next_due > now ? p->next_due - now : 0);
            if (accept_paused_)
                wait = std::min(wait, accept_again_ > now ? accept_again_ - now : 0);
            WatchLog();
            const int n = epoll_wait(epoll_fd_, events, 256, (int)((wait + 999) / 1000));
            for (int i = 0; i < n; i++)
            {
                void* what = events[i].data.ptr;
                if (what == &listen_fd_)
                    Accept();
                else if (what == &pool_)
                {
                    for (Player* p : pool_.TakeDone())
                        FrameMade(p);
                }
                else if (what == log_)
                    FlushServeLog(log_);
                else
                {
                    // A player closed by an earlier event of this batch
                    // stays until Sweep, so the pointer is good.
                    Player* p = (Player*)what;
                    if (p->fd >= 0 && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                        Read(p);
                    if (p->fd >= 0 && (events[i].events & EPOLLOUT))
                        Flush(p);
                }
            }
            Sweep();
        }
        Shutdown();
    }

private:
    void Watch(int fd, uint32_t events, void* what, int op)
    {
        epoll_event e = {};
        e.events = events;
        e.data.ptr = what;
        epoll_ctl(epoll_fd_, op, fd, &e);
    }

    // Readable always, writable while bytes wait to go out.
    void WatchPlayer(Player* p, int op)
    {
        const bool out = p->out_done < p->out.size();
        if (op == EPOLL_CTL_MOD && out == p->watching_out)
            return;
        p->watching_out = out;
        Watch(p->fd, EPOLLIN | (out ? EPOLLOUT : 0u), p, op);
    }

    // The log's output is watched for room while lines wait. (A file
    // cannot be watched, nor does it make anything wait.)
    void WatchLog()
    {
        const bool want = LogWaiting(*log_);
        if (want == log_watched_)
            return;
        epoll_event e = {};
        e.events = EPOLLOUT;
        e.data.ptr = log_;
        if (epoll_ctl(epoll_fd_, want ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, log_->fd, &e) == 0 || !want)
            log_watched_ = want;
    }

    void LogLine(const std::string& line) { AddLogLine(log_, line); }

    void Log(const Player* p, const std::string& what)
    {
        LogLine("vornic: player " + std::to_string(p->id) + " " + what);
    }

    // Players are those who said hello; the others wait to.
    int Count(bool players) const
    {
        int n = 0;
        for (auto& p : players_)
            if (p->fd >= 0 && !p->closing && p->hello == players)
                n++;
        return n;
    }

    void Accept()
    {
        for (;;)
        {
            int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
            {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    PauseAccepting(errno);
                else
                    out_of_files_told_ = false;  // all taken: the next shortage is news
                return;
            }
            auto p = std::make_unique<Player>();
            p->fd = fd;
            WatchPlayer(p.get(), EPOLL_CTL_ADD);
            p->id = ++last_id_;
            p->joined = p->token_time = GetTime();
            players_.push_back(std::move(p));
            MakeRoomToWait();
        }
    }

    // The oldest connection still silent goes when too many wait; what it
    // has sent is read first, since it may be the hello.
    void MakeRoomToWait()
    {
        for (size_t i = 0; i < players_.size() && Count(false) > MAX_WAITING; i++)
        {
            Player* p = players_[i].get();
            if (p->fd < 0 || p->closing || p->hello)
                continue;
            Read(p);
            if (p->fd >= 0 && !p->closing && !p->hello)
                Drop(p, "dropped: too many connections waiting to say hello",
                     "too many connections waiting to say hello");
        }
    }

    // No descriptor for a new connection: the listening socket is left
    // alone until one is freed (or a while has passed, for a shortage of
    // the whole system's), instead of being reported ready for ever.
    void PauseAccepting(int error)
    {
        if (!out_of_files_told_)
            LogLine(std::string("vornic: no descriptor for a new connection (") + std::strerror(error) +
                    "): accepting again once one is freed");
        out_of_files_told_ = true;
        if (!accept_paused_)
            Watch(listen_fd_, 0, &listen_fd_, EPOLL_CTL_MOD);
        accept_paused_ = true;
        accept_again_ = GetTime() + ACCEPT_RETRY;
    }

    void ResumeAccepting()
    {
        if (!accept_paused_)
            return;
        accept_paused_ = false;
        Watch(listen_fd_, EPOLLIN, &listen_fd_, EPOLL_CTL_MOD);
    }

    // The one way a connection is dropped: the event in the log, the
    // reason in a bye to it, and the connection let close.
    void Drop(Player* p, const std::string& event, const std::string& reason)
    {
        if (p->closing || p->fd < 0)
            return;
        Log(p, event);
        p->closing = true;
        p->close_by = GetTime() + LINGER;
        // A frame half written is finished first, so the bye reads whole.
        if (p->out_done == 0 || p->out_done >= p->out.size())
        {
            p->out.clear();
            p->out_done = 0;
        }
        PutBye(&p->out, reason.c_str());
        Leave(p);
        Flush(p);
    }

    // The player goes from the others' views; its connection may linger.
    void Leave(Player* p)
    {
        if (p->slot < 0)
            return;
        std::lock_guard<std::mutex> hold(poses_.lock);
        poses_.active[(size_t)p->slot] = false;
    }

    void Close(Player* p)
    {
        Leave(p);
        if (p->fd >= 0)
        {
            epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, p->fd, nullptr);
            close(p->fd);
            ResumeAccepting();
        }
        p->fd = -1;
    }

    void Flush(Player* p)
    {
        if (!WriteSome(p->fd, p->out, &p->out_done))
        {
            if (!p->closing)
                Log(p, "left: the connection broke");
            Close(p);
            return;
        }
        if (p->out_done < p->out.size())
        {
            WatchPlayer(p, EPOLL_CTL_MOD);
            return;
        }
        p->out.clear();
        p->out_done = 0;
        WatchPlayer(p, EPOLL_CTL_MOD);
        if (p->closing)
            shutdown(p->fd, SHUT_WR);
    }

    void Read(Player* p)
    {
        uint8_t buf[4096];
        ssize_t n = recv(p->fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0)
        {
            if (!p->closing)
                Log(p, "left: disconnected");
            Close(p);
            return;
        }
        if (p->closing)
            return;  // what it says now does not matter
        p->in.insert(p->in.end(), buf, buf + n);
        size_t at = 0;
        while (!p->closing && p->fd >= 0)
        {
            NetMessage msg;
            size_t used = 0;
            std::string error;
            NetTake t = TakeMessage(p->in.data() + at, p->in.size() - at, NET_MAX_CLIENT_MESSAGE, &msg, &used, &error);
            if (t == NetTake::incomplete)
                break;
            if (t == NetTake::malformed)
            {
                Drop(p, "dropped: " + error, "malformed message: " + error);
                break;
            }
            at += used;
            Handle(p, msg);
        }
        p->in.erase(p->in.begin(), p->in.begin() + (ptrdiff_t)std::min(at, p->in.size()));
    }

    bool TakeToken(Player* p)
    {
        const uint64_t now = GetTime();
        p->tokens = std::min(INPUT_RATE, p->tokens + (double)(now - p->token_time) * INPUT_RATE / (double)SECOND);
        p->token_time = now;
        if (p->tokens < 1)
            return false;
        p->tokens -= 1;
        return true;
    }

    void Handle(Player* p, const NetMessage& msg)
    {
        // The acknowledgement of the frame sent is the server's pace, not
        // the player's: only what the player sends of its own accord counts.
        const bool owed = msg.type == NET_ACK && p->awaiting_ack && msg.seq == p->seq;
        if (!owed && !TakeToken(p))
        {
            Drop(p, "dropped: input faster than the limit", "more than 400 messages a second");
            return;
        }
        if (!p->hello)
        {
            if (msg.type != NET_HELLO)
                Drop(p, "dropped: no hello", "malformed message: hello expected first");
            else if (msg.version != NET_VERSION)
                Drop(p, "dropped: protocol version " + std::to_string(msg.version),
                     "this server speaks protocol version " + std::to_string(NET_VERSION) + ", the client " +
                         std::to_string(msg.version));
            else if (Count(true) >= o_.max_players)
                Drop(p, "turned away: server full", "server full");
            else
                Join(p, msg.columns, msg.rows);
            return;
        }
        switch (msg.type)
        {
        case NET_INPUT:
            p->input = msg.input;
            if (msg.input.jump)
                p->jump_pending = true;
            break;
        case NET_SIZE: FitCellBudget(msg.columns, msg.rows, &p->width, &p->height); break;
        case NET_ACK:
            if (msg.seq > p->seq)
                Drop(p, "dropped: acknowledged a frame never sent",
                     "malformed message: acknowledged a frame never sent");
            else if (owed)
                p->awaiting_ack = false;
            break;
        case NET_HELLO: Drop(p, "dropped: a repeated hello", "malformed message: a repeated hello"); break;
        case NET_BYE:
            Log(p, "left: " + EscapePeerText({(const char*)msg.body, msg.body_size}));
            Close(p);
            break;
        default:
            Drop(p, "dropped: a message only servers send", "malformed message: a message only servers send");
            break;
        }
    }

    void Join(Player* p, int columns, int rows)
    {
        size_t slot = 0;
        {
            std::lock_guard<std::mutex> hold(poses_.lock);
            while (slot < poses_.taken.size() && poses_.taken[slot])
                slot++;
            if (slot == poses_.taken.size())
            {
                poses_.active.push_back(false);
                poses_.taken.push_back(false);
                poses_.pose.push_back(OtherPlayer{});
            }
            poses_.taken[slot] = true;
        }
        float pos[3];
        StartPlace(content_->start_pos, (int)slot, pos);
        const uint64_t now = GetTime();
        p->physics = CreatePhysics(*content_, pos, content_->start_dir, content_->start_yaw, now);
        p->view = CreateViewRenderer();
        p->last_step = p->next_due = now;
        p->hello = true;
        p->slot = (int)slot;
        FitCellBudget(columns, rows, &p->width, &p->height);
        {
            std::lock_guard<std::mutex> hold(poses_.lock);
            poses_.pose[slot] = OtherPlayer{{pos[0], pos[1], pos[2]}, content_->start_dir, -1};
            poses_.active[slot] = true;
        }
        Log(p, "joined at " + std::to_string(p->width) + "x" + std::to_string(p->height));
    }

    bool ReadyForFrame(const Player& p) const
    {
        return p.hello && !p.closing && p.fd >= 0 && !p.in_job && !p.awaiting_ack && p.out.empty();
    }

    void Tick(uint64_t now)
    {
        if (accept_paused_ && now >= accept_again_)
            ResumeAccepting();
        for (auto& owned : players_)
        {
            Player* p = owned.get();
            if (p->fd < 0)
                continue;
            if (p->closing)
            {
                if (now >= p->close_by)
                    Close(p);
                continue;
            }
            if (!p->hello)
            {
                if (now - p->joined > HELLO_WAIT)
                    Drop(p, "dropped: no hello within 10 s", "no hello within 10 s");
                continue;
            }
            if ((p->awaiting_ack || !p->out.empty()) && now - p->sent_at > STALL)
            {
                Drop(p, "dropped: stalled, no frame taken for 10 s", "stalled: no frame taken for 10 s");
                continue;
            }
            if (ReadyForFrame(*p) && now >= p->next_due)
                Dispatch(p, now);
            else if (!p->in_job && now - p->last_step > IDLE_STEP)
                StepIdle(p, now);
        }
    }

    // A player without a frame on the way still moves in the others' views.
    void StepIdle(Player* p, uint64_t now)
    {
        PhysicsIO* io = &p->io;
        std::memset(io, 0, sizeof *io);
        io->x_force = p->input.x_force;
        io->y_force = p->input.y_force;
        io->torque = p->input.torque;
        io->jump = p->jump_pending || p->input.jump;
        StepPlayer(*content_, p->physics, now, io);
        if (!io->jump)
            p->jump_pending = false;
        p->last_step = now;
        std::lock_guard<std::mutex> hold(poses_.lock);
        poses_.pose[(size_t)p->slot] = OtherPlayer{{io->pos[0], io->pos[1], io->pos[2]}, io->player_dir, io->anim};
    }

    void Dispatch(Player* p, uint64_t now)
    {
        p->job_input = p->input;
        p->job_jump = p->jump_pending || p->input.jump;
        p->jump_pending = false;
        p->job_width = p->width;
        p->job_height = p->height;
        p->job_seq = p->seq + 1;
        p->job_slot = p->slot;
        p->in_job = true;
        p->last_step = now;
        // The next frame is due one period on, or now when the link fell
        // behind: a slow player gets fewer frames, not a burst of them.
        p->next_due = std::max(p->next_due + period_, now);
        pool_.Queue(p);
    }

    void FrameMade(Player* p)
    {
        p->in_job = false;
        if (p->job_jump && !p->jump_taken)
            p->jump_pending = true;
        if (p->fd < 0 || p->closing)
            return;
        p->seq = p->job_seq;
        p->awaiting_ack = true;
        p->sent_at = GetTime();
        p->out.swap(p->frame);
        p->out_done = 0;
        Flush(p);
    }

    // Frees the players that are gone and whose frames are done.
    void Sweep()
    {
        for (size_t i = 0; i < players_.size();)
        {
            Player* p = players_[i].get();
            if (p->fd < 0 && !p->in_job)
            {
                if (p->physics)
                    DeletePhysics(p->physics);
                DeleteViewRenderer(p->view);
                if (p->slot >= 0)
                {
                    std::lock_guard<std::mutex> hold(poses_.lock);
                    poses_.taken[(size_t)p->slot] = false;
                }
                players_.erase(players_.begin() + (ptrdiff_t)i);
            }
            else
                i++;
        }
    }

    // Every player is told why, as far as its socket takes it within a
    // while, and the log is written out within the same while: the end
    // waits for no one.
    void Shutdown()
    {
        for (auto& p : players_)
            if (p->fd >= 0 && !p->closing)
                Drop(p.get(), "told: the server is shutting down", "the server is shutting down");
        const uint64_t end = GetTime() + END_WAIT;
        for (;;)
        {
            std::vector<pollfd> fds;
            std::vector<Player*> polled;
            for (auto& p : players_)
                if (p->fd >= 0)
                {
                    fds.push_back({p->fd, (short)(POLLIN | (p->out.empty() ? 0 : POLLOUT)), 0});
                    polled.push_back(p.get());
                }
            const bool log_waits = !FlushServeLog(log_);
            if (log_waits)
                fds.push_back({log_->fd, POLLOUT, 0});
            const uint64_t now = GetTime();
            if (fds.empty() || now >= end)
                break;
            if (poll(fds.data(), fds.size(), (int)((end - now) / 1000) + 1) < 0 && errno != EINTR)
                break;
            for (size_t i = 0; i < polled.size(); i++)
            {
                if (fds[i].revents & POLLOUT)
                    Flush(polled[i]);
                if (polled[i]->fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    Read(polled[i]);
            }
        }
        for (auto& p : players_)
            Close(p.get());
    }

public:
    // Waits for the frames on the way (the pool goes after the players).
    ~Server()
    {
        int in_jobs;
        do
        {
            for (Player* p : pool_.TakeDone())
                p->in_job = false;
            in_jobs = 0;
            for (auto& p : players_)
                in_jobs += p->in_job;
            if (in_jobs)
            {
                pollfd pfd = {pool_.WakeFd(), POLLIN, 0};
                poll(&pfd, 1, 100);
            }
        } while (in_jobs);
        for (auto& p : players_)
        {
            if (p->physics)
                DeletePhysics(p->physics);
            DeleteViewRenderer(p->view);
        }
        close(epoll_fd_);
    }

private:
    ServeOptions o_;
    int listen_fd_;
    ServeLog* log_;
    bool log_watched_ = false;
    bool accept_paused_ = false;      // out of descriptors: the listening socket is not watched
    uint64_t accept_again_ = 0;       // when accept is tried again anyway
    bool out_of_files_told_ = false;  // the shortage is in the log
    int epoll_fd_ = -1;
    const Content* content_;
    Poses poses_;
    Pool pool_;
    uint64_t period_;
    int last_id_ = 0;
    std::vector<std::unique_ptr<Player>> players_;
};

// SIGINT, SIGTERM and SIGHUP end the serving; no restart, so that the wait
// for the sockets returns at once.
void CatchEndSignals()
{
    static const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int sig : signals)
        CatchUnlessIgnored(sig);
    signal(SIGPIPE, SIG_IGN);
}

// The last lines get a moment more, the output being slow, not for ever.
void DrainServeLog(ServeLog* log, uint64_t wait)
{
    const uint64_t end = GetTime() + wait;
    while (!FlushServeLog(log))
    {
        const uint64_t now = GetTime();
        if (now >= end)
            break;
        pollfd p = {log->fd, POLLOUT, 0};
        if (poll(&p, 1, (int)((end - now) / 1000) + 1) < 0 && errno != EINTR)
            break;
    }
}
}  // namespace

int RunServe(int argc, char* const* argv, const char* given)
{
    ServeOptions o;
    std::string error;
    if (!ParseServeOptions(argc, argv, &o, &error))
    {
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        std::fprintf(stderr,
                     "usage: vornic -serve [unix:PATH | tcp:HOST:PORT] [--threads N] [--fps N (1 to %d)] "
                     "[--max-players N]\n",
                     MAX_FPS);
        return 2;
    }
    std::string dir, problems;
    if (!FindContentOrSay(given, &dir))
        return 1;
    Content* content = LoadContent(dir.c_str(), &problems);
    std::fputs(content ? problems.c_str() : "vornic: out of memory\n", stderr);
    if (!content || !content->sprite)
    {
        FreeContent(content);
        return -1;
    }
    if (!content->terrain || !content->world)
    {
        FreeContent(content);
        return 1;
    }

    running.store(true);
    CatchEndSignals();
    NetListener listener;
    if (!ListenAt(o.address, &listener, &error))
    {
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        FreeContent(content);
        return 1;
    }
    // From here on everything said is a line of the log.
    ServeLog log;
    OpenServeLog(&log, 2);
    AddLogLine(&log, "vornic: serving " + o.address.Text() + " (" + std::to_string(o.threads) + " threads, " +
                         std::to_string(o.fps) + " frames a second, at most " + std::to_string(o.max_players) +
                         " players)");
    if (o.address.tcp)
        AddLogLine(&log, "vornic: " + o.address.Text() +
                             " is neither encrypted nor authenticated: serve it on a trusted network only, "
                             "or let players in through ssh");
    {
        Server server(o, listener.fd, content, &log);
        server.Run();
    }
    CloseListener(&listener);
    FreeContent(content);
    AddLogLine(&log, "vornic: server stopped");
    DrainServeLog(&log, LAST_LINE_WAIT);
    CloseServeLog(&log);
    return 0;
}
