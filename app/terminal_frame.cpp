// One frame of the terminal game: input in, a physics step, the picture
// rendered for the terminal's size.
#include <cstring>

#include "app/app.h"
#include "core/game.h"

namespace {
constexpr float WATER = 55.0f;
const float LIGHT[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
}  // namespace

void StartTerminalLoop(TerminalLoop* loop, Physics* physics, uint64_t start)
{
    loop->physics = physics;
    loop->in = InputState{};
    BuildGlyphTable(loop->glyphs);
    loop->prev = start;
}

int GetInputRoom(const TerminalLoop* loop)
{
    return (int)sizeof loop->in.stream - loop->in.stream_bytes;
}

bool RunTerminalFrame(TerminalLoop* loop, uint64_t now, const void* input, int count, int columns, int rows)
{
    InputState* in = &loop->in;
    PhysicsIO* io = &loop->io;
    DecayKeys(in, (int64_t)(now - loop->prev));

    std::memset(io, 0, sizeof *io);
    io->water = WATER;
    bool go_on = true;
    if (input)
        go_on = DecodeInput(in, input, count, now);
    else
        in->jump = false;
    const bool held = ReportsReleases(in);
    InputForces f = ComposeInput(in, held, loop->buf.width, loop->buf.height);
    io->x_force = f.x_force;
    io->y_force = f.y_force;
    io->torque = f.torque;
    io->jump = f.jump;

    Animate(loop->physics, now, io);
    if (!io->jump)
        ReleaseJumpKeys(in, held);

    CellBuffer* buf = &loop->buf;
    const bool had_size = buf->cells != nullptr;
    const bool resized = FitCellBuffer(buf, columns, rows) && had_size;
    Render(terrain, world, WATER, 1.0f, io->yaw, io->pos, LIGHT, buf->width, buf->height, buf->cells, io->player_dir,
           io->anim, io->dt, io->trail);
    FrameWriter* w = loop->writer;
    if (w && !w->sync && in->answers.synchronized == Answer::Yes)
    {
        CloseSyncOnLeave();
        w->sync = true;
    }
    // A smaller picture would leave the old one's edges standing beside it;
    // the delta writer clears by itself after a size change.
    if (resized && !(w && w->delta))
        ClearScreen();
    // The specified output stays Print's, unless something else was asked.
    if (w && (w->delta || w->colours != COLOURS_24BIT || w->sync))
        WriteFrame(w, buf->cells, buf->width, buf->height, loop->frame_bytes);
    else
        Print(buf->cells, buf->width, buf->height, loop->glyphs);
    loop->prev = now;
    return go_on;
}
