// The players' frames: the pool of drawing threads that steps each player
// and draws its view, the changes against the frame the client has, and
// the pace they go out at.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "server/serving.h"

namespace {
constexpr uint64_t STALL = 10 * SECOND;      // no frame taken for this long drops the player
constexpr uint64_t IDLE_STEP = SECOND / 10;  // players without frames still move this often

// Steps the player to now and draws its view with the others near it,
// then the frame's message: the changes against the last frame the client
// took, all of it after a size change.
void MakeFrame(DrawingPool* pool, Player* p, FrameCoder* coder, std::vector<OtherPlayer>* others)
{
    Frames* f = &p->frames;
    PhysicsIO* io = &f->io;
    StepAvatar(*pool->content, pool->poses, p->avatar.physics, f->job_slot, f->job_input, f->job_jump, ServerTime(),
               io);
    f->jump_taken = f->job_jump && !io->jump;
    NearPlayers(pool->poses, f->job_slot, io->pos, others);

    const Content& content = *pool->content;
    const int w = f->job_width, h = f->job_height;
    f->cur.resize((size_t)w * (size_t)h);
    // Each player's renderer goes on from that player's frame before: the
    // picture's snapping and the water's shimmer. A null one (out of
    // memory) draws nothing.
    const Camera camera = {{io->pos[0], io->pos[1], io->pos[2]},
                           io->yaw,
                           1.0f,
                           {content.light[0], content.light[1], content.light[2], content.light[3]}};
    RenderView(f->renderer, content, camera, ViewerPose{io->player_dir, io->anim, io->dt}, others->data(),
               (int)others->size(), f->cur.data(), w, h);
    const bool delta = f->has_prev && f->prev_width == w && f->prev_height == h;
    f->bytes.clear();
    PutFrame(coder, &f->bytes, f->job_seq, f->job_input.seq, delta ? f->prev.data() : nullptr, f->cur.data(), w, h);
    f->prev.swap(f->cur);
    f->prev_width = w;
    f->prev_height = h;
    f->has_prev = true;
}

void Work(DrawingPool* pool)
{
    FrameCoder* coder = CreateFrameCoder();
    std::vector<OtherPlayer> others;
    for (;;)
    {
        Player* p;
        {
            std::unique_lock<std::mutex> hold(pool->lock);
            pool->ready.wait(hold, [pool] { return pool->stop || !pool->todo.empty(); });
            if (pool->stop)
                break;
            p = pool->todo.front();
            pool->todo.pop_front();
        }
        MakeFrame(pool, p, coder, &others);
        {
            std::lock_guard<std::mutex> hold(pool->lock);
            pool->done.push_back(p);
        }
        const uint64_t one = 1;
        const ssize_t r = write(pool->wake_fd, &one, sizeof one);
        (void)r;
    }
    DeleteFrameCoder(coder);
}

// The players whose frames are made since the last call.
std::vector<Player*> TakeDone(DrawingPool* pool)
{
    uint64_t count;
    while (read(pool->wake_fd, &count, sizeof count) > 0)
    {
    }
    std::lock_guard<std::mutex> hold(pool->lock);
    std::vector<Player*> done;
    done.swap(pool->done);
    return done;
}

// The frame is drawn at once: the next one is due one period on, or now
// when the link fell behind, so a slow player gets fewer frames, not a
// burst of them.
void Dispatch(Server* server, Player* p, uint64_t now)
{
    Avatar* a = &p->avatar;
    Frames* f = &p->frames;
    f->job_input = a->input;
    f->job_jump = a->jump_pending || a->input.jump;
    a->jump_pending = false;
    f->job_width = f->width;
    f->job_height = f->height;
    f->job_seq = f->seq + 1;
    f->job_slot = a->slot;
    f->in_job = true;
    a->last_step = now;
    f->next_due = std::max(f->next_due + server->period, now);
    {
        std::lock_guard<std::mutex> hold(server->pool.lock);
        server->pool.todo.push_back(p);
    }
    server->pool.ready.notify_one();
}

void FrameMade(Server* server, Player* p)
{
    Frames* f = &p->frames;
    Connection* c = &p->connection;
    f->in_job = false;
    if (f->job_jump && !f->jump_taken)
        p->avatar.jump_pending = true;
    if (c->fd < 0 || c->closing)
        return;
    f->seq = f->job_seq;
    f->awaiting_ack = true;
    f->sent_at = ServerTime();
    c->out.swap(f->bytes);
    c->out_done = 0;
    FlushConnection(server, p);
}
}  // namespace

bool StartPool(DrawingPool* pool, int threads, Poses* poses, const Content* content, std::string* error)
{
    pool->poses = poses;
    pool->content = content;
    pool->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (pool->wake_fd < 0)
    {
        *error = std::string("cannot make the drawing threads' event: ") + std::strerror(errno);
        return false;
    }
    try
    {
        for (int i = 0; i < threads; i++)
            pool->threads.emplace_back(Work, pool);
    }
    catch (const std::system_error& e)
    {
        *error = std::string("cannot start the drawing threads: ") + e.what();
        return false;
    }
    return true;
}

void StopPool(Server* server)
{
    DrawingPool* pool = &server->pool;
    // The frames on the way are waited for: they write into the players.
    for (;;)
    {
        for (Player* p : TakeDone(pool))
            p->frames.in_job = false;
        int in_jobs = 0;
        for (auto& p : server->players)
            in_jobs += p->frames.in_job;
        if (!in_jobs)
            break;
        pollfd pfd = {pool->wake_fd, POLLIN, 0};
        poll(&pfd, 1, 100);
    }
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->stop = true;
    }
    pool->ready.notify_all();
    for (auto& t : pool->threads)
        t.join();
    pool->threads.clear();
    if (pool->wake_fd >= 0)
        close(pool->wake_fd);
    pool->wake_fd = -1;
}

bool StartFrames(Player* p)
{
    p->frames.renderer = CreateRenderer();
    return p->frames.renderer != nullptr;
}

void FreeFrames(Player* p)
{
    DestroyRenderer(p->frames.renderer);
    p->frames.renderer = nullptr;
}

bool ReadyForFrame(const Player& p)
{
    const Connection& c = p.connection;
    return c.hello && !c.closing && c.fd >= 0 && !p.frames.in_job && !p.frames.awaiting_ack && c.out.empty();
}

void PaceFrames(Server* server, Player* p, uint64_t now)
{
    if (ReadyForFrame(*p) && now >= p->frames.next_due)
        Dispatch(server, p, now);
    else if (!p->frames.in_job && now - p->avatar.last_step > IDLE_STEP)
        StepIdle(server, p, now);
}

void SendMadeFrames(Server* server)
{
    for (Player* p : TakeDone(&server->pool))
        FrameMade(server, p);
}

bool OwedAck(const Player& p, uint32_t seq)
{
    return p.frames.awaiting_ack && seq == p.frames.seq;
}

bool TakeAck(Player* p, uint32_t seq)
{
    if (seq > p->frames.seq)
        return false;
    if (seq == p->frames.seq)
        p->frames.awaiting_ack = false;
    return true;
}

bool Stalled(const Player& p, uint64_t now)
{
    return (p.frames.awaiting_ack || !p.connection.out.empty()) && now - p.frames.sent_at > STALL;
}
