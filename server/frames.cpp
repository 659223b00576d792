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

// Steps the player to now and draws its view with the others near it into
// the ring, then the frame's message: the changes against the newest frame
// the client acknowledged, all of it when that is not kept or of another
// size.
void MakeFrame(DrawingPool* pool, Player* p, FrameCoder* coder, std::vector<OtherPlayer>* others, ViewText* text)
{
    Frames* f = &p->frames;
    FrameJob* job = &f->job;
    PhysicsIO* io = &f->io;
    StepAvatar(*pool->content, pool->poses, p->avatar.physics, job->slot, job->input, job->jump, ServerTime(), io);
    job->jump_taken = job->jump && !io->jump;
    NearPlayers(pool->poses, job->slot, io->pos, others, &text->names);

    const KeptFrame* base = nullptr;
    KeptFrame* frame = KeepSentFrame(&f->ring, job->seq, job->base, job->width, job->height, &base);
    // Each player's renderer goes on from that player's frame before: the
    // picture's snapping and the water's shimmer. A null one (out of
    // memory) draws nothing.
    const Content& content = *pool->content;
    const Camera camera = {{io->pos[0], io->pos[1], io->pos[2]},
                           io->yaw,
                           1.0f,
                           {content.light[0], content.light[1], content.light[2], content.light[3]}};
    RenderView(f->renderer, content, camera, ViewerPose{io->player_dir, io->anim, io->dt}, others->data(),
               (int)others->size(), frame->cells.data(), job->width, job->height);
    DrawViewText(pool, text, f->renderer, p->connection.id, *others, io->yaw, frame->cells.data(), job->width,
                 job->height);
    f->bytes.clear();
    PutSentFrame(coder, &f->bytes, f->ring, frame, base, job->input.seq);
}

void Work(DrawingPool* pool)
{
    FrameCoder* coder = CreateFrameCoder();
    std::vector<OtherPlayer> others;
    ViewText text;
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
        MakeFrame(pool, p, coder, &others, &text);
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
    FrameJob* job = &f->job;
    *job = FrameJob{};
    job->on = true;
    job->seq = f->flight.sent + 1;
    job->base = f->flight.acked;
    job->input = a->input;
    job->jump = a->jump_pending || a->input.jump;
    job->width = f->width;
    job->height = f->height;
    job->slot = a->slot;
    a->jump_pending = false;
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
    f->job.on = false;
    if (f->job.jump && !f->job.jump_taken)
        p->avatar.jump_pending = true;
    if (c->fd < 0 || c->closing)
        return;
    FrameSent(&f->flight, f->job.seq, ServerTime());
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
            p->frames.job.on = false;
        int in_jobs = 0;
        for (auto& p : server->players)
            in_jobs += p->frames.job.on;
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

bool StartFrames(Server* server, Player* p, uint64_t now)
{
    p->frames.flight.period = server->period;
    p->frames.next_due = now;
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
    return c.hello && !c.closing && c.fd >= 0 && !p.frames.job.on && MaySendFrame(p.frames.flight) && c.out.empty();
}

void PaceFrames(Server* server, Player* p, uint64_t now)
{
    if (ReadyForFrame(*p) && now >= p->frames.next_due)
        Dispatch(server, p, now);
    else if (!p->frames.job.on && now - p->avatar.last_step > IDLE_STEP)
        StepIdle(server, p, now);
}

void SendMadeFrames(Server* server)
{
    for (Player* p : TakeDone(&server->pool))
        FrameMade(server, p);
}

// Frames in flight with no acknowledgement, or a frame the socket has not
// taken, for that long.
bool Stalled(const Player& p, uint64_t now)
{
    const FramesInFlight& f = p.frames.flight;
    return FlightStalled(f, now, STALL) || (!p.connection.out.empty() && now > f.last_sent + STALL);
}
