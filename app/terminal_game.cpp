// The terminal game: game mode, the terminal's answers, then frames until
// the game is to end.
#include <cstdio>
#include <cstring>
#include <new>

#include <poll.h>
#include <unistd.h>

#include "app/app.h"
#include "physics/physics.h"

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

int RunTerminalGame(const TerminalOptions& options, const char* given)
{
    // Frames are for a terminal: into a file they pile up without end, and a
    // pipe's reader may end first and take the restoring sequences with it.
    if (!isatty(1))
    {
        std::fputs("vornic: -term needs a terminal on standard output\n", stderr);
        return 1;
    }
    std::string dir;
    if (!FindContentOrSay(given, &dir))
        return 1;
    // Said once the terminal is back, not into the picture; only a missing
    // sprite is said at once, before the terminal is touched.
    std::string problems;
    Content* content = LoadContent(dir.c_str(), &problems);
    if (!content || !content->sprite)
    {
        std::fputs(content ? problems.c_str() : "vornic: out of memory\n", stderr);
        FreeContent(content);
        return -1;
    }

    // The flag first: a signal arriving in between must not be overwritten.
    running.store(true);
    InstallExitHandler();
    EnterGameMode();
    if (options.colours == COLOURS_256)
        SetCubePalette();
    uint64_t start = GetTime();
    const bool loaded = content->terrain && content->world;

    uint64_t frames = 0;
    TerminalLoop loop;
    if (loaded)
    {
        // Without either the frames still go out, through Print.
        loop.writer = CreateFrameWriter(options.colours, options.delta);
        loop.frame_bytes = new (std::nothrow) char[FRAME_BYTES];
        if (!loop.frame_bytes)
        {
            DeleteFrameWriter(loop.writer);
            loop.writer = nullptr;
        }
        start = GetTime();
        Physics* physics = CreatePhysics(*content, content->start_pos, content->start_dir, content->start_yaw, start);
        StartTerminalLoop(&loop, content, physics, start);
        frames = RunFrames(&loop);
    }

    uint64_t end = GetTime();
    int width = loop.buf.width, height = loop.buf.height;
    FreeContent(content);
    FreeCellBuffer(&loop.buf);
    DeleteFrameWriter(loop.writer);
    delete[] loop.frame_bytes;
    if (loop.physics)
        DeletePhysics(loop.physics);

    AwaitTerminalAnswers(&loop.in);
    LeaveGameMode();
    // A run too short for the clock to tick has no rate.
    double fps = end > start ? (double)(frames * 1000000) / (double)(end - start) : 0.0;
    std::printf("FPS: %f (%dx%d)\n", fps, width, height);
    std::fflush(stdout);
    std::fputs(problems.c_str(), stderr);
    return loaded ? 0 : 1;
}
