// One frame of the terminal game: input in, a physics step, the picture
// rendered for the terminal's size.
#include <cstring>

#include "app/app.h"
#include "core/game.h"

void StartTerminalLoop(TerminalLoop* loop, Physics* physics, uint64_t start)
{
    StartTerminalLoop(loop, &DefaultContent(), physics, start);
}

void StartTerminalLoop(TerminalLoop* loop, const Content* content, Physics* physics, uint64_t start)
{
    loop->content = content ? content : &DefaultContent();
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

    const Content& content = *loop->content;
    std::memset(io, 0, sizeof *io);
    io->water = content.water;
    bool go_on = true;
    if (input)
        go_on = DecodeInput(in, input, count, now);
    else
        in->jump = false;
    go_on = !ExpireEscape(in, now) && go_on;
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
    const Camera camera = {{io->pos[0], io->pos[1], io->pos[2]},
                           io->yaw,
                           1.0f,
                           {content.light[0], content.light[1], content.light[2], content.light[3]}};
    RenderView(DefaultRenderer(), content, camera, ViewerPose{io->player_dir, io->anim, io->dt}, nullptr, 0, buf->cells,
               buf->width, buf->height);
    FrameWriter* w = loop->writer;
    if (w)
        TakeAnswers(w, in->answers);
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
