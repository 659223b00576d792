// Frame writers over a two-minute session of the demo world at 160 x 90:
// standing inland and at the shore, walking, turning and swimming, made at
// bench time from the physics and Render with scripted input. Every frame
// goes through each writer into a drained pipe, at 30 frames per second of
// game time and at the game's full rate (a frame every millisecond, in a
// second's window from the middle of each part). Reported per part of the
// session and writer: bytes per frame (median, 95th percentile, mean), how
// many times fewer than Print, bytes per changed cell (the cells whose bytes
// differ from the frame before, all of them in the first) and where they
// go (colour sequences, cursor moves, glyphs, repeats, synchronized output
// markers, clears), and the writer's time per frame (the benchmark's time)
// against Print's.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "term/term.h"
#include "bench/suite.h"

namespace {

constexpr int kWidth = 160, kHeight = 90;

struct Part
{
    const char* kind;  // standing, walking, turning, swimming
    int pose;          // kPoses index to start from, -1 to go on
    double seconds;
    float x_force, y_force, torque;
};

// 120 seconds. At the shore the player walks out into the sea.
const Part kParts[] = {
    {"standing", 0, 15, 0, 0, 0},       {"walking", -1, 20, 0, 1, 0},      {"turning", -1, 10, 0, 0, 1},
    {"walking", -1, 10, 0.7f, 0.7f, 0}, {"standing", 1, 15, 0, 0, 0},      {"swimming", -1, 20, 0, 1, 0},
    {"turning", -1, 15, 0, 0, -1},      {"swimming", -1, 15, -1, 0.3f, 0},
};

struct WriterKind
{
    const char* name;
    bool print;  // today's Print
    ColourMode colours;
    bool delta;
    bool repeat;  // the terminal has said it has the repeat sequence
};
// The lean writers as for xterm, kitty, foot or WezTerm, which have the
// repeat sequence, and as for terminals that do not say so (tmux).
const WriterKind kWriters[] = {
    {"print", true, COLOURS_24BIT, false, false},
    {"delta", false, COLOURS_24BIT, true, true},
    {"colors256", false, COLOURS_256, false, true},
    {"delta_colors256", false, COLOURS_256, true, true},
    {"delta_colors16", false, COLOURS_16, true, true},
    {"delta_no_repeat", false, COLOURS_24BIT, true, false},
    {"delta_colors256_no_repeat", false, COLOURS_256, true, false},
    {"delta_colors16_no_repeat", false, COLOURS_16, true, false},
};
constexpr int kWriterCount = (int)(sizeof kWriters / sizeof *kWriters);

// What the bytes of a frame do.
enum Kind
{
    KIND_COLOUR,  // SGR sequences with colour parameters
    KIND_MOVE,    // cursor positions and moves, carriage returns, line feeds
    KIND_GLYPH,   // the glyphs' text
    KIND_REPEAT,  // repeat sequences
    KIND_SYNC,    // synchronized output's markers
    KIND_CLEAR,   // clears and colour resets
    KINDS
};
const char* const kKindNames[KINDS] = {"colour", "move", "glyph", "repeat", "sync", "clear"};

void Classify(const char* s, size_t n, double* kinds)
{
    for (size_t i = 0; i < n;)
    {
        if (s[i] == '\033' && i + 1 < n && s[i + 1] == '[')
        {
            size_t j = i + 2;
            while (j < n && !(s[j] >= 0x40 && s[j] <= 0x7E))
                j++;
            const char f = j < n ? s[j] : 0;
            const size_t length = (j < n ? j + 1 : n) - i;
            Kind k = KIND_CLEAR;
            if (f == 'm' && length > 3)
                k = KIND_COLOUR;
            else if (f && std::strchr("HABCDGd", f))
                k = KIND_MOVE;
            else if (f == 'b')
                k = KIND_REPEAT;
            else if (f == 'h' || f == 'l')
                k = KIND_SYNC;
            kinds[k] += (double)length;
            i += length;
        }
        else
        {
            kinds[s[i] == '\r' || s[i] == '\n' ? KIND_MOVE : KIND_GLYPH] += 1;
            i++;
        }
    }
}

struct Samples
{
    std::vector<double> bytes;
    std::vector<double> seconds;
    std::vector<double> encoding;  // of those, without the write
    double changed = 0;            // cells changed, over all frames
    double kinds[KINDS] = {};      // bytes of each kind, over all frames
};

// The cells of a frame whose bytes differ from those of the frame before.
int CountChanged(const AnsiCell* cells, const std::vector<AnsiCell>& before)
{
    if (before.empty())
        return kWidth * kHeight;
    int n = 0;
    for (int i = 0; i < kWidth * kHeight; i++)
        n += cells[i].fg != before[i].fg || cells[i].bg != before[i].bg || cells[i].gl != before[i].gl;
    return n;
}

// Per rate, per part kind ("session" for all), per writer.
using Results = std::map<std::string, std::vector<Samples>>;

// A pipe that a thread drains, roomy enough for a whole frame. A writer's
// time runs until its reader has taken all it wrote, so that it holds the
// transfer but nothing of another writer's.
struct Sink
{
    int fds[2] = {-1, -1};
    std::thread reader;
    std::atomic<uint64_t> taken{0};
    uint64_t written = 0;

    void Drain(size_t n)
    {
        written += n;
        while (taken.load(std::memory_order_acquire) < written)
            std::this_thread::yield();
    }

    Sink()
    {
        if (pipe(fds) != 0)
        {
            perror("pipe");
            std::abort();
        }
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        const int fd = fds[0];
        reader = std::thread([this, fd] {
            static thread_local char buf[1 << 16];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0)
                taken.fetch_add((uint64_t)n, std::memory_order_release);
        });
    }
    ~Sink()
    {
        close(fds[1]);
        reader.join();
        close(fds[0]);
    }
};

struct Replay
{
    std::vector<FrameWriter*> writers;
    std::vector<Sink> sinks = std::vector<Sink>(kWriterCount);
    std::vector<char> bytes = std::vector<char>(FRAME_BYTES);
    FrameWriter* measure = CreateFrameWriter(COLOURS_24BIT, false);  // Print's bytes, untimed
    char glyphs[256][4];

    Replay()
    {
        BuildGlyphTable(glyphs);
        for (const WriterKind& k : kWriters)
        {
            writers.push_back(k.print ? nullptr : CreateFrameWriter(k.colours, k.delta));
            if (writers.back())
                writers.back()->repeat = k.repeat;
        }
    }
    ~Replay()
    {
        for (FrameWriter* w : writers)
            DeleteFrameWriter(w);
        DeleteFrameWriter(measure);
    }

    // Each writer writes to standard output, which is its own sink meanwhile.
    std::vector<AnsiCell> before;

    void Frame(const AnsiCell* cells, std::vector<Samples>* part, std::vector<Samples>* session)
    {
        const int changed = CountChanged(cells, before);
        before.assign(cells, cells + kWidth * kHeight);
        for (int i = 0; i < kWriterCount; i++)
        {
            dup2(sinks[i].fds[1], 1);
            size_t n;
            if (kWriters[i].print)
            {
                n = EncodeFrame(measure, cells, kWidth, kHeight, bytes.data());
                auto t0 = std::chrono::steady_clock::now();
                Print(cells, kWidth, kHeight, glyphs);
                sinks[i].Drain(n);
                auto t1 = std::chrono::steady_clock::now();
                Add(part, session, i, (double)n, Seconds(t0, t1), 0);
                Count(part, session, i, changed, bytes.data(), n);
                continue;
            }
            auto t0 = std::chrono::steady_clock::now();
            n = EncodeFrame(writers[i], cells, kWidth, kHeight, bytes.data());
            auto encoded = std::chrono::steady_clock::now();
            WriteTerminal(1, bytes.data(), n);
            sinks[i].Drain(n);
            auto t1 = std::chrono::steady_clock::now();
            Add(part, session, i, (double)n, Seconds(t0, t1), Seconds(t0, encoded));
            Count(part, session, i, changed, bytes.data(), n);
        }
    }

    static double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
    {
        return std::chrono::duration<double>(b - a).count();
    }

    static void Count(std::vector<Samples>* part, std::vector<Samples>* session, int i, int changed, const char* s,
                      size_t n)
    {
        double kinds[KINDS] = {};
        Classify(s, n, kinds);
        for (std::vector<Samples>* v : {part, session})
        {
            (*v)[i].changed += changed;
            for (int k = 0; k < KINDS; k++)
                (*v)[i].kinds[k] += kinds[k];
        }
    }

    static void Add(std::vector<Samples>* part, std::vector<Samples>* session, int i, double n, double s, double e)
    {
        for (std::vector<Samples>* v : {part, session})
        {
            (*v)[i].bytes.push_back(n);
            (*v)[i].seconds.push_back(s);
            (*v)[i].encoding.push_back(e);
        }
    }
};

// Plays the session with a frame every frame_us of game time; with
// window_us > 0 only the frames in a window of that length around the
// middle of each part are drawn and written (the physics runs throughout).
Results Play(uint64_t frame_us, uint64_t window_us)
{
    Results r;
    std::vector<Samples>& session = r["session"];
    session.resize(kWriterCount);
    Replay replay;
    std::vector<AnsiCell> cells((size_t)kWidth * kHeight);
    SetNoiseClock(0.0);
    Physics* phys = nullptr;
    uint64_t clock = 0;
    PhysicsIO io;
    std::fflush(stdout);
    const int saved = dup(1);
    for (const Part& part : kParts)
    {
        if (part.pose >= 0)
        {
            if (phys)
                DeletePhysics(phys);
            phys = LandPlayer(kPoses[part.pose], &clock, &io);
            // The writers keep what the terminal shows: a jump to another
            // place is just a frame with many changes.
        }
        std::vector<Samples>& samples = r[part.kind];
        samples.resize(kWriterCount);
        const uint64_t length = (uint64_t)(part.seconds * 1e6), start = clock;
        const uint64_t from = window_us ? start + (length - window_us) / 2 : start,
                       to = window_us ? from + window_us : start + length;
        while (clock < start + length)
        {
            const bool drawn = clock >= from && clock < to;
            clock += drawn ? frame_us : 33333;
            io = PhysicsIO{};
            io.x_force = part.x_force;
            io.y_force = part.y_force;
            io.torque = part.torque;
            Animate(phys, DemoContent(), clock, &io);
            if (!drawn)
                continue;
            const Frame frame = {{io.pos[0], io.pos[1], io.pos[2]}, io.yaw, io.player_dir, io.anim};
            RenderFrame(frame, kWidth, kHeight, cells.data(), io.dt);
            replay.Frame(cells.data(), &samples, &session);
        }
    }
    dup2(saved, 1);
    close(saved);
    DeletePhysics(phys);
    return r;
}

const Results& ResultsAt(bool full_rate)
{
    static Results rates[2];
    static bool done[2];
    if (!done[full_rate])
    {
        rates[full_rate] = full_rate ? Play(1000, 1000000) : Play(33333, 0);
        done[full_rate] = true;
    }
    return rates[full_rate];
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[(size_t)(q * (double)(v.size() - 1) + 0.5)];
}

double Mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / (double)v.size();
}

void BM_Session(benchmark::State& state, bool full_rate, std::string kind, int writer)
{
    const std::vector<Samples>& all = ResultsAt(full_rate).at(kind);
    const Samples& s = all[(size_t)writer];
    const Samples& print = all[0];
    for (auto _ : state)
        state.SetIterationTime(Mean(s.seconds));
    state.counters["frames"] = (double)s.bytes.size();
    state.counters["bytes_median"] = Quantile(s.bytes, 0.5);
    state.counters["bytes_p95"] = Quantile(s.bytes, 0.95);
    state.counters["bytes_mean"] = Mean(s.bytes);
    state.counters["x_fewer"] = Mean(print.bytes) / std::max(Mean(s.bytes), 1e-9);
    if (writer > 0)
        state.counters["encode_us"] = Mean(s.encoding) * 1e6;
    state.counters["time_vs_print"] = Mean(s.seconds) / Mean(print.seconds);
    double total = 0;
    for (int k = 0; k < KINDS; k++)
        total += s.kinds[k];
    const double changed = std::max(s.changed, 1.0);
    state.counters["per_changed_cell"] = total / changed;
    for (int k = 0; k < KINDS; k++)
        state.counters[std::string(kKindNames[k]) + "_pc"] = s.kinds[k] / changed;
}

}  // namespace

void RegisterSessionBenchmarks()
{
    const char* kinds[] = {"standing", "walking", "turning", "swimming", "session"};
    for (bool full_rate : {false, true})
        for (const char* kind : kinds)
            for (int w = 0; w < kWriterCount; w++)
            {
                const std::string name =
                    std::string("Session/") + (full_rate ? "full" : "30fps") + "/" + kind + "/" + kWriters[w].name;
                benchmark::RegisterBenchmark(name.c_str(), BM_Session, full_rate, std::string(kind), w)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
}
