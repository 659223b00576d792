#include <cstdio>
#include <cstring>
#include <new>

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
// Runs frames until running is cleared; returns the number of frames.
uint64_t RunFrames(TerminalLoop* loop)
{
    uint8_t bytes[sizeof loop->in.stream];
    uint64_t frames = 0;
    while (running.load())
    {
        uint64_t now = GetTime();
        // Standard input is polled, never waited for.
        pollfd pfd = {0, POLLIN, 0};
        const uint8_t* input = nullptr;
        int count = 0;
        if (poll(&pfd, 1, 0) > 0 && pfd.revents != 0)
        {
            ssize_t n = read(0, bytes, (size_t)GetInputRoom(loop));
            input = bytes;
            count = n > 0 ? (int)n : 0;
        }
        int wh[2];
        GetWH(wh);
        if (!RunTerminalFrame(loop, now, input, count, wh[0], wh[1]))
            running.store(false);
        frames++;
    }
    return frames;
}
}  // namespace

int RunTerminalGame(const TerminalOptions& options)
{
    player_sprite = LoadPlayer("./sprites/player.xp");
    if (!player_sprite)
        return -1;

    // The flag first: a signal arriving in between must not be overwritten.
    running.store(true);
    InstallExitHandler();
    EnterGameMode();
    if (options.colours == COLOURS_256)
        SetCubePalette();
    terrain = nullptr;
    world = nullptr;
    uint64_t start = GetTime();

    LoadGameData("vrn/game.vrn", "./");

    uint64_t frames = 0;
    TerminalLoop loop;
    if (terrain && world)
    {
        // Asked once there are frames to come: the answer arrives with the
        // input while they are drawn.
        AskSyncOutput();
        // Without either the frames still go out, through Print.
        loop.writer = CreateFrameWriter(options.colours, options.delta);
        loop.frame_bytes = new (std::nothrow) char[FRAME_BYTES];
        if (!loop.frame_bytes)
        {
            DeleteFrameWriter(loop.writer);
            loop.writer = nullptr;
        }
        RebuildWorld(world, true);
        start = GetTime();
        const float pos[3] = {0, 15, 0};
        StartTerminalLoop(&loop, CreatePhysics(terrain, world, pos, 0.0f, 45.0f, start), start);
        frames = RunFrames(&loop);
    }

    uint64_t end = GetTime();
    int width = loop.buf.width, height = loop.buf.height;
    FreeGameContent();
    FreeCellBuffer(&loop.buf);
    DeleteFrameWriter(loop.writer);
    delete[] loop.frame_bytes;
    if (loop.physics)
        DeletePhysics(loop.physics);

    LeaveGameMode();
    // A run too short for the clock to tick has no rate.
    double fps = end > start ? (double)(frames * 1000000) / (double)(end - start) : 0.0;
    std::printf("FPS: %f (%dx%d)\n", fps, width, height);
    return 0;
}
