// vornic-link-term [options] -- COMMAND...: the player's terminal for the
// link measurements. Runs the command (the game's client, ssh or mosh) on a
// pseudo-terminal, answers its queries as a terminal does, plays the
// player's part and prints one line of what the terminal saw:
//
//   key_ms=MEDIAN,P95 samples=N walk_fps=F turn_fps=F stand_fps=F
//   term_kibs=S,W,T link_kibs=S,W,T quit_ms=Q client_fps=F
//
// The player stands at the start (facing the bay, whose water shimmers),
// taps a turning key a few times from standing there, walks (back and
// forth, inland from the start), turns, and presses Ctrl-C while walking. Each rate is measured over a window that starts once the
// terminal shows the new movement, however far the link lets the picture
// fall behind. Frames are the ends of synchronized frames or, for a
// program that does not synchronize them (mosh), bursts of output that
// change the screen. A key shows once a quarter of the cells that stood
// still before it have changed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/link/link.h"
#include "tools/link/player_screen.h"

namespace {
const char USAGE[] = "usage: vornic-link-term [options] -- COMMAND [ARGS...]\n"
                     "Runs COMMAND (a game client, through ssh or mosh) on a pseudo-terminal and measures what its\n"
                     "terminal shows: key to picture, frames shown a second walking and turning, bytes a second\n"
                     "standing, walking and turning, and Ctrl-C to the client's closing line.\n"
                     "  --size COLSxROWS   the terminal (default 160x90)\n"
                     "  --samples N        key-to-picture samples (default 5)\n"
                     "  --window S         seconds each rate is measured over (default 3)\n"
                     "  --link-log FILE    vornic-link's log of the link's bytes, for the link's rates\n"
                     "  --trace            every frame on standard error\n";

const std::string TURN_KEY = "\033[5~";  // Page Up
const std::string BACK_KEY = "\033[B";   // Down: from the start's shore, inland
const std::string FORTH_KEY = "\033[A";  // Up
constexpr uint64_t KEY_REPEAT_US = 30000;
// Walking turns back this often, staying on the land by the start.
constexpr uint64_t WALK_LEG_US = 1500000;
constexpr uint64_t TAP_US = 150000;
// Output that stops this long ends a frame of a program that does not
// synchronize its frames.
constexpr uint64_t BURST_GAP_US = 4000;
// A frame that changes more than this share of the screen moves the
// picture; those after it that change less let it stand.
constexpr double BIG_CHANGE = 0.15;
constexpr double SHOWN_SHARE = 0.25;
constexpr uint64_t SECOND = 1000000;

struct Options
{
    int columns = 160, rows = 90;
    int samples = 5;
    double window = 3;
    std::string link_log;
    bool trace = false;
    std::vector<std::string> command;
};

struct Frame
{
    uint64_t at;
    size_t changed;  // cells changed since the frame before
};

struct Term
{
    Options o;
    int fd = -1;
    pid_t pid = -1;
    bool closed = false, exited = false;
    int status = 0;
    PlayerScreen screen;
    std::vector<uint64_t> cells, shown;  // scratch; the screen at the last frame
    std::vector<uint64_t> changed_at;    // per cell: the frame that last changed it
    uint64_t blank = 0;                  // an empty cell
    std::vector<Frame> frames;
    std::vector<std::pair<uint64_t, uint64_t>> reads;  // time, bytes received by then
    uint64_t bytes = 0;
    bool burst = false;
    uint64_t last_read = 0;
    std::string out;                // what goes to the program: answers and keys
    std::vector<std::string> keys;  // held, repeated: each in turn for a leg
    uint64_t key_from = 0, key_until = 0, key_next = 0;
    bool watch_quit = false;
    std::string after_quit;  // output since Ctrl-C, searched for the closing line
    uint64_t quit_line_at = 0;
    uint64_t ended_at = 0;  // when the terminal closed or the program ended
    double client_fps = -1;
};

void NoteFrame(Term* t, uint64_t now)
{
    SnapshotPlayerScreen(t->screen, &t->cells);
    size_t changed = 0;
    const bool first = t->shown.size() != t->cells.size();
    if (first)
        t->changed_at.assign(t->cells.size(), now);
    for (size_t i = 0; i < t->cells.size(); i++)
        if (first || t->cells[i] != t->shown[i])
        {
            changed++;
            t->changed_at[i] = now;
        }
    std::swap(t->cells, t->shown);
    if (!t->screen.synchronized && changed == 0)
        return;
    t->frames.push_back({now, changed});
    if (t->o.trace)
        std::fprintf(stderr, "frame %.3f s %zu cells, %llu bytes so far\n", (double)now / 1e6, changed,
                     (unsigned long long)t->bytes);
}

void FindClosingLine(Term* t, const char* bytes, size_t n, uint64_t now)
{
    if (!t->watch_quit || t->quit_line_at)
        return;
    t->after_quit.append(bytes, n);
    const size_t at = t->after_quit.find("FPS: ");
    if (at == std::string::npos || t->after_quit.find('\n', at) == std::string::npos)
        return;
    t->quit_line_at = now;
    t->client_fps = std::atof(t->after_quit.c_str() + at + 5);
}

void Receive(Term* t, uint64_t now)
{
    char bytes[65536];
    const ssize_t n = read(t->fd, bytes, sizeof bytes);
    if (n <= 0)
    {
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            t->closed = true;
        return;
    }
    t->bytes += (uint64_t)n;
    t->reads.push_back({now, t->bytes});
    FeedPlayerScreen(&t->screen, (const uint8_t*)bytes, (size_t)n, [&] { NoteFrame(t, now); });
    t->out += t->screen.answers;
    t->screen.answers.clear();
    FindClosingLine(t, bytes, (size_t)n, now);
    t->burst = true;
    t->last_read = now;
}

void CheckExit(Term* t)
{
    if (t->exited)
        return;
    int status;
    if (waitpid(t->pid, &status, WNOHANG) == t->pid)
    {
        t->exited = true;
        t->status = status;
    }
    if ((t->exited || t->closed) && !t->ended_at)
        t->ended_at = MonotonicMicros();
}

// Runs the terminal until deadline or until done() holds.
template <typename Done>
bool Pump(Term* t, uint64_t deadline, Done done)
{
    for (;;)
    {
        uint64_t now = MonotonicMicros();
        if (done(now))
            return true;
        if (now >= deadline || (t->closed && t->exited))
            return false;
        if (!t->keys.empty() && now >= t->key_next)
        {
            if (now < t->key_until)
                t->out += t->keys[(now - t->key_from) / WALK_LEG_US % t->keys.size()];
            else
                t->keys.clear();
            t->key_next = now + KEY_REPEAT_US;
        }
        if (!t->out.empty() && !t->closed)
        {
            const ssize_t w = write(t->fd, t->out.data(), t->out.size());
            if (w > 0)
                t->out.erase(0, (size_t)w);
        }
        // Conditions that time makes true (a quiet terminal) are looked at
        // again at least this often.
        uint64_t wake = std::min(deadline, now + 20000);
        if (!t->keys.empty())
            wake = std::min(wake, t->key_next);
        if (t->burst && !t->screen.synchronized)
            wake = std::min(wake, t->last_read + BURST_GAP_US);
        // A closed terminal has nothing more to say: only the exit is awaited.
        const uint64_t wait = std::min(wake > now ? wake - now : 0, t->closed ? 10000 : UINT64_MAX);
        pollfd p = {t->fd, (short)(POLLIN | (t->out.empty() ? 0 : POLLOUT)), 0};
        timespec ts = {(time_t)(wait / SECOND), (long)(wait % SECOND) * 1000};
        ppoll(&p, t->closed ? 0 : 1, &ts, nullptr);
        now = MonotonicMicros();
        if (!t->closed && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            Receive(t, now);
        if (t->burst && !t->screen.synchronized && now >= t->last_read + BURST_GAP_US)
        {
            t->burst = false;
            NoteFrame(t, now);
        }
        CheckExit(t);
    }
}

void Hold(Term* t, std::vector<std::string> keys, uint64_t until)
{
    t->keys = std::move(keys);
    t->key_from = MonotonicMicros();
    t->key_until = until;
    t->key_next = 0;
}

// The picture stands: half a second and two frames since the last frame
// that moved it, or half a second without a byte (nothing in view moves,
// nothing is on its way), and a tenth of the screen or more has stood
// still since.
bool Calm(const Term& t, uint64_t now, uint64_t* since)
{
    size_t big = 0;
    const double cells = (double)t.shown.size();
    for (size_t i = t.frames.size(); i-- > 0;)
        if ((double)t.frames[i].changed > BIG_CHANGE * cells)
        {
            big = i;
            break;
        }
    const bool quiet = now >= t.last_read + SECOND / 2;
    if (t.frames.empty() || (t.frames.size() - big < 3 && !quiet) || now < t.frames[big].at + SECOND / 2)
        return false;
    *since = t.frames[big].at;
    size_t still = 0;
    for (uint64_t c : t.changed_at)
        still += c <= *since;
    return (double)still >= 0.1 * cells;
}

bool WaitCalm(Term* t)
{
    uint64_t since;
    return Pump(t, MonotonicMicros() + 60 * SECOND, [&](uint64_t now) { return Calm(*t, now, &since); });
}

// Once the picture stands, presses keys (held until until_us after the
// press) and waits for the terminal to show them. The time of the press
// and of the frame that showed it, or false.
bool PressAndSee(Term* t, std::vector<std::string> keys, uint64_t hold_us, uint64_t* pressed, uint64_t* seen)
{
    uint64_t since;
    if (!Pump(t, MonotonicMicros() + 60 * SECOND, [&](uint64_t now) { return Calm(*t, now, &since); }))
        return false;
    const std::vector<uint64_t> before = t->shown;
    std::vector<size_t> still;
    for (size_t i = 0; i < before.size(); i++)
        if (t->changed_at[i] <= since)
            still.push_back(i);
    const size_t frames = t->frames.size();
    *pressed = MonotonicMicros();
    if (t->o.trace)
        std::fprintf(stderr, "press %.3f s, %zu cells stood still\n", (double)*pressed / 1e6, still.size());
    Hold(t, std::move(keys), hold_us == UINT64_MAX ? UINT64_MAX : *pressed + hold_us);
    *seen = 0;
    return Pump(t, *pressed + 60 * SECOND, [&](uint64_t) {
        if (t->frames.size() > frames && !*seen)
        {
            size_t moved = 0;
            for (size_t i : still)
                moved += t->shown[i] != before[i];
            if ((double)moved >= SHOWN_SHARE * (double)still.size())
                *seen = t->frames.back().at;
            if (t->o.trace)
                std::fprintf(stderr, "  %zu of them changed\n", moved);
        }
        return *seen != 0;
    });
}

// A tap of the turning key: the milliseconds until the picture shows it, or -1.
double KeyToPicture(Term* t)
{
    uint64_t pressed, seen;
    const bool shown = PressAndSee(t, {TURN_KEY}, TAP_US, &pressed, &seen);
    t->keys.clear();
    return shown ? (double)(seen - pressed) / 1000.0 : -1;
}

struct Window
{
    uint64_t from, to;
};

// Holds the keys; the measuring window starts once the terminal shows the
// movement. False when it never shows.
bool Move(Term* t, std::vector<std::string> keys, Window* w)
{
    uint64_t pressed, seen;
    if (!PressAndSee(t, std::move(keys), UINT64_MAX, &pressed, &seen))
        return false;
    *w = {seen + SECOND / 4, seen + SECOND / 4 + (uint64_t)(t->o.window * 1e6)};
    Pump(t, w->to, [](uint64_t) { return false; });
    t->keys.clear();
    return true;
}

// Bytes received by time at (linear between the records around it).
double BytesAt(const std::vector<std::pair<uint64_t, uint64_t>>& record, uint64_t at)
{
    if (record.empty() || at <= record.front().first)
        return record.empty() ? 0 : (double)record.front().second;
    auto it = std::lower_bound(record.begin(), record.end(), std::make_pair(at, (uint64_t)0));
    if (it == record.end())
        return (double)record.back().second;
    auto prev = it - 1;
    const double f = (double)(at - prev->first) / (double)(it->first - prev->first);
    return (double)prev->second + f * ((double)it->second - (double)prev->second);
}

double KibPerSecond(const std::vector<std::pair<uint64_t, uint64_t>>& record, Window w)
{
    return (BytesAt(record, w.to) - BytesAt(record, w.from)) / 1024.0 / ((double)(w.to - w.from) / 1e6);
}

double FramesPerSecond(const Term& t, Window w)
{
    size_t n = 0;
    for (const Frame& f : t.frames)
        n += f.at >= w.from && f.at < w.to;
    return (double)n / ((double)(w.to - w.from) / 1e6);
}

// The downstream bytes of vornic-link's log: "microseconds down up" lines.
std::vector<std::pair<uint64_t, uint64_t>> ReadLinkLog(const std::string& path)
{
    std::vector<std::pair<uint64_t, uint64_t>> record;
    std::ifstream in(path);
    unsigned long long at, down, up;
    while (in >> at >> down >> up)
        record.push_back({at, down});
    return record;
}

bool ParseOptions(int argc, char** argv, Options* o)
{
    int i = 1;
    for (; i < argc; i++)
    {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--")
        {
            i++;
            break;
        }
        if (a == "--size" && has_value && std::sscanf(argv[i + 1], "%dx%d", &o->columns, &o->rows) == 2 &&
            o->columns > 0 && o->rows > 0 && o->columns < 1000 && o->rows < 1000)
            i++;
        else if (a == "--samples" && has_value && (o->samples = std::atoi(argv[i + 1])) > 0)
            i++;
        else if (a == "--window" && has_value && (o->window = std::atof(argv[i + 1])) > 0)
            i++;
        else if (a == "--link-log" && has_value)
            o->link_log = argv[++i];
        else if (a == "--trace")
            o->trace = true;
        else
            return false;
    }
    for (; i < argc; i++)
        o->command.push_back(argv[i]);
    return !o->command.empty();
}

bool Start(Term* t)
{
    if (!OpenPlayerScreen(&t->screen, t->o.columns, t->o.rows))
        return false;
    SnapshotPlayerScreen(t->screen, &t->cells);
    t->blank = t->cells.empty() ? 0 : t->cells[0];
    winsize ws = {};
    ws.ws_col = (unsigned short)t->o.columns;
    ws.ws_row = (unsigned short)t->o.rows;
    t->pid = forkpty(&t->fd, nullptr, nullptr, &ws);
    if (t->pid == 0)
    {
        // As a terminal starts its shell: whatever this process was started
        // with (a background job ignores SIGINT, nohup SIGHUP), the program
        // gets the default signals, so that Ctrl-C is Ctrl-C.
        for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setenv("TERM", "xterm-256color", 1);
        std::vector<char*> argv;
        for (std::string& a : t->o.command)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "vornic-link-term: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    if (t->pid > 0)
        fcntl(t->fd, F_SETFL, fcntl(t->fd, F_GETFL) | O_NONBLOCK);
    return t->pid > 0;
}

// Says why the measurement stopped, with the first lines the terminal
// shows (a login that failed says why there).
int Fail(Term* t, const char* why)
{
    std::fprintf(stderr, "vornic-link-term: %s; the screen begins:\n", why);
    VTermScreenCell cell;
    for (int r = 0, shown = 0; r < t->screen.rows && shown < 6; r++)
    {
        std::string line;
        for (int c = 0; c < t->screen.columns; c++)
        {
            vterm_screen_get_cell(t->screen.screen, VTermPos{r, c}, &cell);
            const uint32_t ch = cell.chars[0];
            line += ch >= 32 && ch < 127 ? (char)ch : ' ';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty())
        {
            std::fprintf(stderr, "  | %s\n", line.c_str());
            shown++;
        }
    }
    if (!t->exited)
        kill(t->pid, SIGHUP);
    return 1;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t k = (size_t)std::ceil(p * (double)v.size());
    return v[std::min(v.size() - 1, k > 0 ? k - 1 : 0)];
}
}  // namespace

int main(int argc, char** argv)
{
    Term t;
    if (!ParseOptions(argc, argv, &t.o))
    {
        std::fputs(USAGE, stderr);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    if (!Start(&t))
    {
        std::fprintf(stderr, "vornic-link-term: cannot start %s\n", t.o.command[0].c_str());
        return 1;
    }
    // The first picture: half the screen drawn.
    const bool drawn = Pump(&t, MonotonicMicros() + 40 * SECOND, [&](uint64_t) {
        size_t filled = 0;
        for (uint64_t c : t.shown)
            filled += c != t.blank;
        return !t.frames.empty() && filled * 2 >= t.shown.size();
    });
    if (!drawn)
        return Fail(&t, "no picture came");
    Pump(&t, MonotonicMicros() + SECOND, [](uint64_t) { return false; });

    // Standing where every player starts, facing the same way, once the
    // first frames have crossed the link.
    if (!WaitCalm(&t))
        return Fail(&t, "the picture never stood still");
    Pump(&t, MonotonicMicros() + 2 * SECOND, [](uint64_t) { return false; });
    const uint64_t stand_from = MonotonicMicros();
    Pump(&t, stand_from + (uint64_t)(t.o.window * 1e6), [](uint64_t) { return false; });
    const Window stand = {stand_from, MonotonicMicros()};

    std::vector<double> keys;
    for (int i = 0; i < t.o.samples; i++)
    {
        const double ms = KeyToPicture(&t);
        if (ms < 0)
            return Fail(&t, "a key did not show within a minute, or the picture never stood still");
        keys.push_back(ms);
    }

    const std::vector<std::string> walking = {BACK_KEY, FORTH_KEY};
    Window walk, turn;
    if (!Move(&t, walking, &walk) || !Move(&t, {TURN_KEY}, &turn))
        return Fail(&t, "walking or turning did not show within a minute, or the picture never stood still");

    // Ctrl-C while walking, once the terminal shows the walk.
    uint64_t pressed, seen;
    if (!PressAndSee(&t, walking, UINT64_MAX, &pressed, &seen))
        return Fail(&t, "walking did not show within a minute");
    Pump(&t, MonotonicMicros() + SECOND, [](uint64_t) { return false; });
    t.keys.clear();
    t.watch_quit = true;
    const uint64_t quit = MonotonicMicros();
    t.out += "\003";
    Pump(&t, quit + 60 * SECOND, [&](uint64_t) { return t.quit_line_at != 0; });
    const uint64_t quit_line = t.quit_line_at;
    // The terminal keeps reading while the program ends: one blocked on
    // its output would never see the signal.
    for (int sig : {0, SIGHUP, SIGKILL})
    {
        if (sig)
            kill(t.pid, sig);
        Pump(&t, MonotonicMicros() + 10 * SECOND, [&](uint64_t) { return t.exited; });
        if (t.exited)
            break;
    }

    std::printf("key_ms=%.0f,%.0f samples=%zu walk_fps=%.1f turn_fps=%.1f stand_fps=%.1f term_kibs=%.0f,%.0f,%.0f",
                Percentile(keys, 0.5), Percentile(keys, 0.95), keys.size(), FramesPerSecond(t, walk),
                FramesPerSecond(t, turn), FramesPerSecond(t, stand), KibPerSecond(t.reads, stand),
                KibPerSecond(t.reads, walk), KibPerSecond(t.reads, turn));
    if (!t.o.link_log.empty())
    {
        const auto link = ReadLinkLog(t.o.link_log);
        std::printf(" link_kibs=%.0f,%.0f,%.0f", KibPerSecond(link, stand), KibPerSecond(link, walk),
                    KibPerSecond(link, turn));
    }
    if (quit_line)
        std::printf(" quit_ms=%.1f client_fps=%.1f", (double)(quit_line - quit) / 1000.0, t.client_fps);
    else if (t.ended_at > quit)
        std::printf(" quit_ms=none ended_ms=%.1f", (double)(t.ended_at - quit) / 1000.0);
    else
        std::printf(" quit_ms=none");
    std::printf("\n");
    ClosePlayerScreen(&t.screen);
    return 0;
}
