// The players' frames: the pool of drawing threads that steps each player
// and draws its view (and the text and the editor over it), the changes against the frame the client has, and
// the pace they go out at.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "server/serving.h"

namespace {
constexpr uint64_t STALL = 10 * SECOND;      // no frame taken for this long drops the player
constexpr uint64_t IDLE_STEP = SECOND / 10;  // players without frames still move this often

// The shimmer's clock at a time of the server: it runs at real time, as a
// renderer's own clock does when every frame advances it by its
// microseconds.
double ShimmerClock(uint64_t micros)
{
    return (double)micros * 0.02 / 16666.0;
}

// Steps the player to now and draws its view with the others near it into
// the ring, then the frame's message: the changes against the newest frame
// the client acknowledged, all of it when that is not kept or of another
// size.
void MakeFrame(DrawingPool* pool, Player* p, RenderScratch* scratch, FrameCoder* coder,
               std::vector<OtherPlayer>* others, ViewText* text)
{
    Frames* f = &p->frames;
    FrameJob* job = &f->job;
    PhysicsIO* io = &f->io;
    StepAvatar(*pool->content, pool->poses, p->avatar.physics, job->slot, job->input, job->jump, ServerTime(), io);
    job->jump_taken = job->jump && !io->jump;
    NearPlayers(pool->poses, job->slot, io->pos, others, &text->names);

    const KeptFrame* base = nullptr;
    KeptFrame* frame = KeepSentFrame(&f->ring, job->seq, job->base, job->width, job->height, &base);
    // Each player's renderer goes on from that player's frame before (the
    // picture's snapping), works in the thread's scratch and draws at the
    // tick's shimmer clock. A null one (out of memory) draws nothing.
    const Content& content = *pool->content;
    const Camera camera = {{io->pos[0], io->pos[1], io->pos[2]},
                           io->yaw,
                           1.0f,
                           {content.light[0], content.light[1], content.light[2], content.light[3]}};
    const ViewerPose viewer = {io->player_dir, io->anim, 0};
    SetRendererScratch(f->renderer, scratch);
    SetRendererViewShare(f->renderer, job->share);
    SetRendererNoiseClock(f->renderer, job->clock);
    const bool map = job->view & NET_VIEW_MAP;
    if (map)
        DrawPlayerMap(pool, job->slot, *io, others, frame->cells.data(), job->width, job->height);
    else
        RenderView(f->renderer, content, camera, viewer, others->data(), (int)others->size(), frame->cells.data(),
                   job->width, job->height);
    if (f->alone && !map)
    {
        f->alone_cells.resize(frame->cells.size());
        SetRendererNoiseClock(f->alone, job->clock);
        RenderView(f->alone, content, camera, viewer, others->data(), (int)others->size(), f->alone_cells.data(),
                   job->width, job->height);
        job->differs =
            std::memcmp(f->alone_cells.data(), frame->cells.data(), frame->cells.size() * sizeof(AnsiCell)) != 0;
    }
    // Names and chat over the picture, once the check has compared the views;
    // the map marks the players itself.
    if (map)
        others->clear();
    DrawViewText(pool, text, f->renderer, p->connection.id, *others, io->yaw, frame->cells.data(), job->width,
                 job->height);
    DrawEditorView(pool, &p->editor, f->renderer, frame->cells.data(), job->width, job->height);
    if (job->view & NET_VIEW_STATUS_LINE)
    {
        const float at[2] = {io->pos[0], io->pos[1]};
        DrawStatusLine(content, at, io->yaw, job->players, frame->cells.data(), job->width, job->height, 0);
    }
    f->bytes.clear();
    PutSentFrame(coder, &f->bytes, f->ring, frame, base, job->input.seq);
}

void Work(DrawingPool* pool, PoolSleeper* me)
{
    FrameCoder* coder = CreateFrameCoder();
    // Without one (out of memory) the renderers work in memory of their
    // own.
    RenderScratch* scratch = CreateRenderScratch();
    std::vector<OtherPlayer> others;
    ViewText text;
    for (;;)
    {
        Player* p;
        {
            std::unique_lock<std::mutex> hold(pool->lock);
            while (!pool->stop && pool->todo.empty())
            {
                pool->awake--;
                me->told = false;
                pool->sleeping.push_back(me);
                me->wake.wait(hold, [pool, me] { return pool->stop || me->told; });
            }
            if (pool->stop)
                break;
            p = pool->todo.front();
            pool->todo.pop_front();
        }
        MakeFrame(pool, p, scratch, coder, &others, &text);
        {
            std::lock_guard<std::mutex> hold(pool->lock);
            pool->done.push_back(p);
        }
        const uint64_t one = 1;
        const ssize_t r = write(pool->wake_fd, &one, sizeof one);
        (void)r;
    }
    DeleteFrameCoder(coder);
    // No renderer draws in it any more: a renderer is given its thread's
    // scratch before every frame.
    DestroyRenderScratch(scratch);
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
    job->view = a->view;
    job->players = server->in_world;
    a->jump_pending = false;
    a->last_step = now;
    f->next_due = std::max(f->next_due + server->period, now);

    // Every frame drawn within one tick has the tick's shimmer clock, and
    // with share_views the tick's share when one is free for it.
    DrawingPool* pool = &server->pool;
    const uint64_t tick = (now - pool->start) / pool->period;
    job->clock = server->options.still_water ? 0.0 : ShimmerClock(tick * pool->period);
    SharedMoment& m = pool->moments[tick % DrawingPool::kMoments];
    if (m.share && m.tick != tick && m.drawing == 0)
    {
        SetViewShareClock(m.share, job->clock);
        m.tick = tick;
    }
    if (m.share && m.tick == tick)
    {
        job->share = m.share;
        job->moment = (int)(tick % DrawingPool::kMoments);
        m.drawing++;
    }
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->todo.push_back(p);
    if (pool->todo.size() > (size_t)pool->awake && !pool->sleeping.empty())
    {
        PoolSleeper* s = pool->sleeping.back();
        pool->sleeping.pop_back();
        s->told = true;
        pool->awake++;
        s->wake.notify_one();
    }
}

// The frame is drawn, and its share no longer in use by it.
void JobDone(DrawingPool* pool, FrameJob* job)
{
    job->on = false;
    if (job->moment >= 0)
        pool->moments[job->moment].drawing--;
    job->moment = -1;
}

void FrameMade(Server* server, Player* p)
{
    Frames* f = &p->frames;
    Connection* c = &p->connection;
    JobDone(&server->pool, &f->job);
    RunWaitingCommands(server, p);
    if (f->job.jump && !f->job.jump_taken)
        p->avatar.jump_pending = true;
    if (c->fd < 0 || c->closing)
        return;
    if (f->job.differs)
    {
        DropConnection(server, p, "its view drawn with the shared work differs from its view drawn alone");
        return;
    }
    FrameSent(&f->flight, f->job.seq, ServerTime());
    c->out.swap(f->bytes);
    c->out_done = 0;
    FlushConnection(server, p);
}
}  // namespace

bool StartPool(Server* server, std::string* error)
{
    DrawingPool* pool = &server->pool;
    pool->poses = &server->poses;
    pool->content = server->content;
    pool->edits = server->world.state;
    pool->start = ServerTime();
    pool->period = server->period;
    pool->check_views = server->options.check_views;
    // Without a share (out of memory) the views of that tick draw alone.
    if (server->options.share_views)
        for (SharedMoment& m : pool->moments)
            m.share = CreateViewShare();
    pool->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (pool->wake_fd < 0)
    {
        *error = std::string("cannot make the drawing threads' event: ") + std::strerror(errno);
        return false;
    }
    try
    {
        for (int i = 0; i < server->options.threads; i++)
            pool->sleepers.push_back(std::make_unique<PoolSleeper>());
        for (auto& s : pool->sleepers)
        {
            {
                std::lock_guard<std::mutex> hold(pool->lock);
                pool->awake++;
            }
            pool->threads.emplace_back(Work, pool, s.get());
        }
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
            JobDone(pool, &p->frames.job);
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
        for (auto& s : pool->sleepers)
            s->wake.notify_one();
    }
    for (auto& t : pool->threads)
        t.join();
    pool->threads.clear();
    pool->sleepers.clear();
    pool->sleeping.clear();
    // The scratches went with their threads and the shares go now: no
    // renderer uses them again.
    for (auto& p : server->players)
    {
        SetRendererScratch(p->frames.renderer, nullptr);
        SetRendererViewShare(p->frames.renderer, nullptr);
    }
    for (SharedMoment& m : pool->moments)
    {
        DestroyViewShare(m.share);
        m = SharedMoment{};
    }
    if (pool->wake_fd >= 0)
        close(pool->wake_fd);
    pool->wake_fd = -1;
}

bool StartFrames(Server* server, Player* p, uint64_t now)
{
    p->frames.flight.period = server->period;
    // Players' frames are spread over the period by their numbers (steps
    // of the golden ratio), so that players who joined together do not
    // want theirs at once: frames drawn in a burst on many cores took up to
    // half as long again each.
    const double phase = std::fmod(0.6180339887 * p->connection.id, 1.0);
    p->frames.next_due = now + (uint64_t)(phase * (double)server->period);
    p->frames.renderer = CreateRenderer();
    if (server->pool.check_views)
        p->frames.alone = CreateRenderer();
    return p->frames.renderer != nullptr && (p->frames.alone != nullptr || !server->pool.check_views);
}

void FreeFrames(Player* p)
{
    DestroyRenderer(p->frames.renderer);
    p->frames.renderer = nullptr;
    DestroyRenderer(p->frames.alone);
    p->frames.alone = nullptr;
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
