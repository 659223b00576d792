// The player's side of a served game: sends what the player asks of the
// physics and the terminal's size, shows the frames that come back.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/join.h"
#include "term/term.h"

namespace {
// How the client writes frames: the lean writer, whole frames first and
// after a size change, only the changed cells otherwise, synchronized once
// the terminal said yes; Print when the writer cannot be had.
struct Screen
{
    FrameWriter* writer = nullptr;
    char* bytes = nullptr;
    char glyphs[256][4];
};

// The terminal shows the frame; the one place that turns cells into bytes.
void ShowFrame(Screen* screen, const JoinSession& s, const InputState& in)
{
    FrameWriter* w = screen->writer;
    if (!w)
    {
        Print(s.cells, s.width, s.height, screen->glyphs);
        return;
    }
    TakeAnswers(w, in.answers);
    WriteFrame(w, s.cells, s.width, s.height, screen->bytes);
}

// The physics input of this moment from the terminal's keys and mouse: the
// local game's rules, the jump keys released as soon as the jump is asked
// for (the server keeps asking until a step takes it).
NetInput ComposeTerminalInput(InputState* in, int width, int height)
{
    const bool held = ReportsReleases(in);
    InputForces f = ComposeInput(in, held, width, height);
    if (f.jump)
        ReleaseJumpKeys(in, held);
    return NetInput{0, f.x_force, f.y_force, f.torque, f.jump};
}

// Keys reported without a release run out by time.
bool AnyKeyRunningOut(const InputState& in)
{
    for (int32_t k : in.keys)
        if (k > KEY_PRESSED)
            return true;
    return false;
}
}  // namespace

namespace {
int RunJoinTerminal(JoinSession* s, const TerminalOptions& options)
{
    running.store(true);
    InstallExitHandler();
    EnterGameMode();
    if (options.colours == COLOURS_256)
        SetCubePalette();
    Screen screen;
    BuildGlyphTable(screen.glyphs);
    screen.writer = CreateFrameWriter(options.colours, true);
    screen.bytes = new (std::nothrow) char[FRAME_BYTES];
    if (!screen.bytes)
    {
        DeleteFrameWriter(screen.writer);
        screen.writer = nullptr;
    }

    int wh[2];
    GetWH(wh);
    uint64_t prev = GetTime(), start = prev;
    SayHello(s, wh[0], wh[1], start);

    InputState in = {};
    uint8_t bytes[sizeof in.stream];
    bool quit = false;
    while (running.load() && !quit)
    {
        FlushSession(s);
        if (!s->ended.empty())
            break;
        const int timeout = AnyKeyRunningOut(in) ? 5 : 250;
        pollfd fds[2] = {{0, POLLIN, 0}, {s->fd, (short)(POLLIN | (s->out.empty() ? 0 : POLLOUT)), 0}};
        int r = poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR)
            break;
        const uint64_t now = GetTime();
        DecayKeys(&in, (int64_t)(now - prev));
        prev = now;
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            ssize_t n = read(0, bytes, sizeof bytes - (size_t)in.stream_bytes);
            // The end of the terminal's input: nobody is left to play.
            const bool gone = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
            if (gone || !DecodeInput(&in, bytes, n > 0 ? (int)n : 0, now))
                quit = true;
        }
        else
            in.jump = false;
        quit = ExpireEscape(&in, now) || quit;
        SendInput(s, ComposeTerminalInput(&in, s->width, s->height));
        GetWH(wh);
        SendSize(s, wh[0], wh[1]);

        // Every frame that came is decoded; the newest is shown and said to
        // be on the screen.
        JoinEvent e;
        bool fresh = false;
        while ((e = ReceiveSession(s, now)) == JoinEvent::frame)
            fresh = true;
        if (fresh)
        {
            ShowFrame(&screen, *s, in);
            AcknowledgeFrame(s, s->frame_seq);
        }
        if (e == JoinEvent::ended)
            break;
    }
    const uint64_t end = GetTime();
    if (s->ended.empty())
        SayBye(s, "the player quit");  // the server hears it from us
    DeleteFrameWriter(screen.writer);
    delete[] screen.bytes;
    AwaitTerminalAnswers(&in);
    LeaveGameMode();
    if (!s->ended.empty())
        std::printf("vornic: %s\n", s->ended.c_str());
    double fps = end > start ? (double)s->frames * 1e6 / (double)(end - start) : 0.0;
    std::printf("FPS: %f (%dx%d)\n", fps, s->width, s->height);
    return s->ended.empty() ? 0 : 1;
}

bool ParseJoinArguments(int argc, char* const* argv, const char** address, TerminalOptions* options, std::string* error)
{
    const char* bad = "";
    if (!ReadTerminalOptions(argc, argv, options, &bad))
    {
        *error = std::string("-colors takes 256, 16 or 24, not \"") + bad + "\"";
        return false;
    }
    *address = nullptr;
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        if (a == "-join" || a == "-term" || a == "-delta")
            continue;
        if (a == "-colors" || a == "--content")
        {
            i++;
            continue;
        }
        if (a[0] != '-' && !*address)
            *address = argv[i];
        else
        {
            *error = "unknown argument " + a;
            return false;
        }
    }
    return true;
}
}  // namespace

int RunJoin(int argc, char* const* argv, const char* content)
{
    const char* text;
    std::string error;
    NetAddress address;
    TerminalOptions options;
    if (!ParseJoinArguments(argc, argv, &text, &options, &error) || !ParseAddress(text, &address, &error))
    {
        std::fprintf(stderr,
                     "vornic: %s\nusage: vornic -join [unix:PATH | tcp:HOST:PORT] [-term] [-colors 256|16|24]\n",
                     error.c_str());
        return 2;
    }
    // A login over ssh plays in the terminal it came through.
    const char* display = std::getenv("DISPLAY");
    const bool terminal = HasArgument(argc, argv, "-term") || !display || !*display || std::getenv("SSH_TTY");
    // As the local game: frames into a file pile up without end.
    if (terminal && !isatty(1))
    {
        std::fputs("vornic: -term needs a terminal on standard output\n", stderr);
        return 1;
    }
    if (address.tcp)
        std::printf("vornic: %s is neither encrypted nor authenticated: play over it on a trusted network only, "
                    "or through ssh\n",
                    address.Text().c_str());
    JoinSession s;
    if (!ConnectSession(&s, address, &error))
    {
        std::fprintf(stderr, "vornic: %s\n", error.c_str());
        if (address.is_default && error.rfind("cannot connect", 0) == 0)
            std::fprintf(stderr, "vornic: is a server running? start one with: vornic -serve\n");
        return 1;
    }
    // The window's fonts and icon come from the content, wherever it is;
    // without one, from the working directory.
    int status = terminal ? RunJoinTerminal(&s, options) : RunJoinWindow(&s, FindContent(content).dir);
    CloseSession(&s);
    return status;
}
