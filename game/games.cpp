// The games the program plays: the local world in this terminal or in a
// window, and a server's, each one loop of a presentation and a source.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game.h"
#include "load/load.h"
#include "view/term_view.h"

namespace {
// The content found and loaded; null (with main's status in *status, and
// the problems said) when the game cannot start. problems keeps what is
// said later.
Content* LoadGame(const char* given, std::string* problems, int* status)
{
    std::string dir;
    if (!FindContentOrSay(given, &dir))
    {
        *status = 1;
        return nullptr;
    }
    Content* content = LoadContent(dir.c_str(), problems);
    if (!content || !content->sprite)
    {
        std::fputs(content ? problems->c_str() : "vornic: out of memory\n", stderr);
        FreeContent(content);
        *status = -1;
        return nullptr;
    }
    return content;
}

// Game mode on this terminal, with the palette the options ask for.
void EnterTerminal(const TerminalOptions& options)
{
    // The flag first: a signal arriving in between must not be overwritten.
    running.store(true);
    InstallExitHandler();
    EnterGameMode();
    if (options.colours == COLOURS_256)
        SetCubePalette();
}

// Frames are for a terminal: into a file they pile up without end, and a
// pipe's reader may end first and take the restoring sequences with it.
bool NeedTerminal()
{
    if (isatty(1))
        return true;
    std::fputs("vornic: -term needs a terminal on standard output\n", stderr);
    return false;
}

void SayRate(uint64_t frames, uint64_t start, uint64_t end, int width, int height)
{
    // A run too short for the clock to tick has no rate.
    const double fps = end > start ? (double)(frames * 1000000) / (double)(end - start) : 0.0;
    std::printf("FPS: %f (%dx%d)\n", fps, width, height);
    std::fflush(stdout);
}
}  // namespace

int PlayInTerminal(const GameOptions& options)
{
    if (!NeedTerminal())
        return 1;
    // Said once the terminal is back, not into the picture; only a missing
    // sprite is said at once, before the terminal is touched.
    std::string problems;
    int status = 0;
    Content* content = LoadGame(options.content, &problems, &status);
    if (!content)
        return status;

    EnterTerminal(options.terminal);
    uint64_t start = GetTime();
    const bool loaded = content->terrain && content->world;
    TerminalPresentation terminal;
    terminal.ends_with_input = false;
    LocalSource world;
    Play play;
    if (loaded)
    {
        // Without the writer the frames still go out, through Print.
        terminal.OpenWriter(options.terminal, true);
        start = GetTime();
        terminal.prev = start;
        world.Start(content, CreatePhysics(*content, content->start_pos, content->start_dir, content->start_yaw, start),
                    false);
        if (options.terminal.aspect)
        {
            world.vertical = TERMINAL_ASPECT;
            world.silhouette = true;
        }
        StartEditMode(&world.edit, content, ContentFile(*content, "vrn/game.vrn"));
        if (StartPlay(&play, &terminal, &world, PlayOptions{options.fps}))
            RunPlay(&play);
    }
    const uint64_t end = GetTime();
    StopPlay(&play);
    StopEditMode(&world.edit);
    FreeContent(content);
    if (world.physics)
        DeletePhysics(world.physics);
    terminal.AwaitAnswers();
    LeaveGameMode();
    SayRate(play.frames, start, end, play.width, play.height);
    std::fputs(problems.c_str(), stderr);
    return loaded ? 0 : 1;
}

int PlayInWindow(const GameOptions& options)
{
    // The window still opens without the game data (open water), but the
    // run counts as failed.
    std::string problems;
    int status = 0;
    Content* content = LoadGame(options.content, &problems, &status);
    if (!content)
        return status;
    std::fputs(problems.c_str(), stderr);
    const bool loaded = content->terrain && content->world;

    WindowPresentation window;
    if (!window.Open(content->dir))
    {
        std::fprintf(stderr, "vornic: the window cannot open: %s; -term plays in the terminal instead\n",
                     vrnGetOpenFailure());
        FreeContent(content);
        return EXIT_NO_WINDOW;
    }
    LocalSource world;
    const uint64_t start = GetTime();
    world.Start(content, CreatePhysics(*content, content->start_pos, content->start_dir, content->start_yaw, start),
                true);
    world.report = true;
    StartEditMode(&world.edit, content, ContentFile(*content, "vrn/game.vrn"));
    running.store(true);
    Play play;
    if (StartPlay(&play, &window, &world, PlayOptions{options.fps}))
        RunPlay(&play);
    StopPlay(&play);
    window.Close();
    DeletePhysics(world.physics);
    StopEditMode(&world.edit);
    FreeContent(content);
    return loaded ? 0 : 1;
}

int PlayServed(const NetAddress& address, bool terminal, const GameOptions& options)
{
    // As the local game: frames into a file pile up without end.
    if (terminal && !NeedTerminal())
        return 1;
    if (address.tcp)
        std::printf("vornic: %s is neither encrypted nor authenticated: play over it on a trusted network only, "
                    "or through ssh\n",
                    address.Text().c_str());
    JoinSession s;
    s.name = options.name;
    std::string error;
    if (!ConnectSession(&s, address, &error))
    {
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        if (address.is_default && error.rfind("cannot connect", 0) == 0)
            std::fprintf(stderr, "vornic: is a server running? start one with: vornic -serve\n");
        return 1;
    }
    ServedSource server(&s);
    Play play;
    int status = 0;
    uint64_t start = 0, end = 0;
    if (terminal)
    {
        EnterTerminal(options.terminal);
        TerminalPresentation screen;
        // Only the changed cells go out, paced by the terminal.
        TerminalOptions lean = options.terminal;
        lean.delta = true;
        screen.OpenWriter(lean, true);
        screen.ends_with_input = true;
        start = GetTime();
        screen.prev = start;
        if (StartPlay(&play, &screen, &server, PlayOptions{}))
            RunPlay(&play);
        end = GetTime();
        if (s.ended.empty())
            SayBye(&s, "the player quit");  // the server hears it from us
        screen.AwaitAnswers();
        LeaveGameMode();
        if (!s.ended.empty())
            std::printf("vornic: %s\n", s.ended.c_str());
        SayRate(s.frames, start, end, s.width, s.height);
    }
    else
    {
        // The window's fonts and icon come from the content, wherever it
        // is; without one, from the working directory.
        WindowPresentation window;
        if (!window.Open(FindContent(options.content).dir))
        {
            std::fprintf(stderr, "vornic: the window cannot open: %s; -join -term plays in the terminal instead\n",
                         vrnGetOpenFailure());
            CloseSession(&s);
            return EXIT_NO_WINDOW;
        }
        running.store(true);
        if (StartPlay(&play, &window, &server, PlayOptions{}))
            RunPlay(&play);
        window.Close();
        if (s.ended.empty())
            SayBye(&s, "the player quit");
        else
            std::printf("vornic: %s\n", s.ended.c_str());
    }
    status = s.ended.empty() ? 0 : 1;
    StopPlay(&play);
    CloseSession(&s);
    return status;
}
