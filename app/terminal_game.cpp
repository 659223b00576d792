#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "app/app.h"
#include "app/signals.h"
#include "core/game.h"
#include "physics/physics.h"
#include "render/render.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {
constexpr float WATER = 55.0f;

// Reads what standard input holds without waiting and decodes it; false when
// the quit key was read.
bool ReadInput(InputState* in)
{
    pollfd pfd = {0, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0 || pfd.revents == 0)
    {
        in->jump = false;
        return true;
    }
    uint8_t bytes[sizeof in->stream];
    ssize_t n = read(0, bytes, sizeof in->stream - (size_t)in->stream_bytes);
    return DecodeInput(in, bytes, n > 0 ? (int)n : 0);
}

// Runs frames until running is cleared; returns the number of frames.
uint64_t RunFrames(Physics* physics, uint64_t start, CellBuffer* buf)
{
    char glyphs[256][4];
    BuildGlyphTable(glyphs);
    InputState in = {};
    const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    PhysicsIO io;
    uint64_t frames = 0, prev = start;
    while (running.load())
    {
        uint64_t now = GetTime();
        if (!xterm_kitty)
            DecayKeys(&in, (int64_t)(now - prev));

        std::memset(&io, 0, sizeof io);
        io.water = WATER;
        if (!ReadInput(&in))
            running.store(false);
        InputForces f = ComposeInput(&in, xterm_kitty, buf->width, buf->height);
        io.x_force = f.x_force;
        io.y_force = f.y_force;
        io.torque = f.torque;
        io.jump = f.jump;

        Animate(physics, now, &io);
        if (!io.jump)
            ReleaseJumpKeys(&in, xterm_kitty);

        int wh[2];
        GetWH(wh);
        FitCellBuffer(buf, wh[0], wh[1]);
        Render(terrain, world, WATER, 1.0f, io.yaw, io.pos, light, buf->width, buf->height, buf->cells,
               io.player_dir, io.anim, io.dt, io.trail);
        Print(buf->cells, buf->width, buf->height, glyphs);
        frames++;
        prev = now;
    }
    return frames;
}
}  // namespace

int RunTerminalGame()
{
    player_sprite = LoadPlayer("./sprites/player.xp");
    if (!player_sprite)
        return -1;

    InstallExitHandler();
    running.store(true);
    EnterGameMode();
    terrain = nullptr;
    world = nullptr;
    uint64_t start = GetTime();

    LoadGameData("vrn/game.vrn", "./");

    uint64_t frames = 0;
    CellBuffer buf;
    Physics* physics = nullptr;
    if (terrain && world)
    {
        RebuildWorld(world, true);
        start = GetTime();
        const float pos[3] = {0, 15, 0};
        physics = CreatePhysics(terrain, world, pos, 0.0f, 45.0f, start);
        frames = RunFrames(physics, start, &buf);
    }

    uint64_t end = GetTime();
    int width = buf.width, height = buf.height;
    FreeGameContent();
    FreeCellBuffer(&buf);
    if (physics)
        DeletePhysics(physics);

    LeaveGameMode();
    // A run too short for the clock to tick has no rate.
    double fps = end > start ? (double)(frames * 1000000) / (double)(end - start) : 0.0;
    std::printf("FPS: %f (%dx%d)\n", fps, width, height);
    return 0;
}
