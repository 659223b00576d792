// vornic-load ADDRESS --players N: N headless players at 160 x 90 that
// walk, turn and jump at random and take every frame; reports what each of
// them gets and how soon a key shows. With --edit each also makes an edit
// a second (small brushes near the start, where they walk, and now and then
// a model placed) and counts the answers; --edit-log FILE writes every edit
// accepted, with the server's order number, and every edit left without an
// answer, for a check of what the world kept.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "edit/edit.h"
#include "net/net.h"

namespace {
// Microseconds on the monotonic clock, which setting the wall clock does not move, so differences
// between two calls can be used as latencies and deadlines.
uint64_t Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
}

// The values index the arrays in Totals, and ACTIONS is their length, so it must stay last. A
// bot's own action is never SETTLE: Phase works that out when time or bytes are charged.
enum Action
{
    STAND,
    WALK,
    TURN,
    SETTLE,  // the first half second of standing, and jumps: counted apart
    ACTIONS
};

// Each thread fills one of its own without a lock; main adds them up after the threads are joined.
struct Totals
{
    uint64_t frames = 0;
    uint64_t bytes[ACTIONS] = {};
    uint64_t time[ACTIONS] = {};    // player-microseconds spent in each action
    std::vector<uint32_t> latency;  // microseconds
    int failed = 0;
    std::string why;
    // Edits: sent, accepted, refused (by reason), the answer's time, and
    // the lines of the edit log.
    uint64_t edits = 0, accepted = 0, refused = 0;
    std::vector<std::pair<std::string, uint64_t>> refusals;
    std::vector<uint32_t> answer_time;  // microseconds
    std::vector<std::string> log;
};

// One headless player: the client's session, and what it does and when.
struct Bot
{
    JoinSession session;
    NetInput input = {};
    Action action = STAND;
    // jump_off is the time to let go of the jump key, with 0 for no jump held.
    uint64_t action_since = 0, next_change = 0, jump_off = 0;
    // Numbers rise from front to back, so a frame that reports an input settles a run at the
    // front.
    std::deque<std::pair<uint32_t, uint64_t>> sent;  // input seq, time sent
    bool dead = false;
    uint64_t next_edit = 0;
    // Counts the edits tried, also those SendEdit gave no number; RandomEdit picks the tenth ones
    // by it.
    int edits_made = 0;
    struct Sent
    {
        uint32_t seq;
        uint64_t at;
        // The encoded edit is kept because the log needs it whether or not an answer comes.
        std::string bytes;
    };
    std::deque<Sent> edits;  // sent, not yet answered
};

struct Options
{
    NetAddress address;
    int players = 1;
    int seconds = 20;
    // Seconds run before the counted ones, so a run lasts warmup + seconds: 23 s with these
    // defaults.
    int warmup = 3;
    int threads = 4;
    int server_pid = 0;
    bool edit = false;
    std::string edit_log;
    std::string mesh = "cottage.ply";
};

// The demo world's start, where the players walk (the load cannot see
// where each one is).
constexpr float START[2] = {0.0f, 15.0f};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, since a negative char would index before the digits. The byte 0xAF gives "af";
    // lower case matters, as vornic-replay's reader takes no capitals.
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A small brush near the start that raises, lowers or smooths a little,
// every tenth edit a model placed there.
Edit RandomEdit(std::mt19937& rng, int made, const std::string& mesh)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Edit e;
    // The start is scaled by 16 to match the offsets: x falls in -768 to 768, and y, from 15 * 16
    // = 240, in -528 to 1008.
    e.x = (int32_t)(START[0] * 16) + pick(-48 * 16, 48 * 16);
    e.y = (int32_t)(START[1] * 16) + pick(-48 * 16, 48 * 16);
    // made starts at 0, so the edits numbered 9, 19, 29 place a model and the nine before each are
    // brushes.
    if (made % 10 == 9)
    {
        e.kind = EditKind::Place;
        e.mesh = mesh;
        e.z = 60 * 16;
        e.angle = (uint16_t)pick(0, 65535);
        e.scale = 256;
        return e;
    }
    const int kind = pick(0, 2);
    e.kind = kind == 0 ? EditKind::Raise : kind == 1 ? EditKind::Lower : EditKind::Smooth;
    e.radius = (uint16_t)pick(2, 6);
    e.strength = (uint16_t)pick(1, 16);
    return e;
}

void SendRandomEdit(Bot* b, std::mt19937& rng, const Options& o, uint64_t now)
{
    const Edit e = RandomEdit(rng, b->edits_made++, o.mesh);
    const uint32_t seq = SendEdit(&b->session, e);
    // A sequence number of 0 is taken as not sent, so no answer is awaited and nothing goes to the
    // log for it.
    if (seq)
        b->edits.push_back(Bot::Sent{seq, now, EncodeEdit(e)});
    // Stepped from the planned time and not from now, so late passes do not lower the rate: a bot
    // that fell behind sends one edit a pass until it has caught up.
    b->next_edit += 1000000;
}

// The answers that came: counted, and the accepted ones logged with their
// order number.
void TakeAnswers(Bot* b, uint64_t now, bool counting, const Options& o, Totals* t)
{
    for (const EditAnswer& a : b->session.answers)
    {
        while (!b->edits.empty() && b->edits.front().seq < a.seq)
            b->edits.pop_front();  // answers come in order: never again
        // An answer that matches no waiting edit is neither logged nor counted.
        if (b->edits.empty() || b->edits.front().seq != a.seq)
            continue;
        const Bot::Sent sent = b->edits.front();
        b->edits.pop_front();
        // Comes before the test of counting: the world keeps the edits of the warm-up too, so the
        // log needs them even though the figures leave them out.
        if (a.accepted && !o.edit_log.empty())
            t->log.push_back(std::to_string(a.order) + " " + Hex(sent.bytes));
        if (!counting)
            continue;
        // Counted by when the answer came: an edit sent in the warm-up and answered after it is
        // included.
        t->edits++;
        t->answer_time.push_back((uint32_t)(now - sent.at));
        if (a.accepted)
            t->accepted++;
        else
        {
            t->refused++;
            auto r = std::find_if(t->refusals.begin(), t->refusals.end(), [&](auto& x) { return x.first == a.reason; });
            if (r == t->refusals.end())
                t->refusals.emplace_back(a.reason, 1);
            else
                r->second++;
        }
    }
    // The session's list has been used up; left in place, the same answers would be gone through
    // again on the next call.
    b->session.answers.clear();
}

// Used for both the time and the bytes, so that each rate divides like by like. A held jump
// outranks the action. A bot that began to stand at 2.0 s is SETTLE until 2.5 s and STAND from
// then on.
Action Phase(const Bot& b, uint64_t now)
{
    if (b.jump_off || (b.action == STAND && now - b.action_since < 500000))
        return SETTLE;
    return b.action;
}

void Send(Bot* b, const NetInput& in, uint64_t now)
{
    b->input = in;
    const uint32_t before = b->session.input_seq;
    SendInput(&b->session, in);
    // Only an input that moved the session's number on is queued, so each latency belongs to a
    // number a frame can report.
    if (b->session.input_seq != before)
        b->sent.emplace_back(b->session.input_seq, now);
}

void ChooseAction(Bot* b, std::mt19937& rng, uint64_t now)
{
    NetInput in = b->input;
    // 0 to 3 stand, 4 to 7 walk and 8 or 9 turn: 40, 40 and 20 percent.
    int pick = (int)(rng() % 10);
    // The new input starts as a copy of the last one, so without this a walk's force would carry
    // on into a turn.
    in.x_force = in.y_force = in.torque = 0;
    in.jump = false;
    if (pick < 4)
        b->action = STAND;
    else if (pick < 8)
    {
        b->action = WALK;
        double a = std::uniform_real_distribution<double>(0, 6.283185)(rng);
        // Cosine and sine of one angle give a force of length 1 in whatever direction.
        in.x_force = (float)std::cos(a);
        in.y_force = (float)std::sin(a);
    }
    else
    {
        b->action = TURN;
        in.torque = rng() % 2 ? 1.0f : -1.0f;
    }
    // One choice in four adds a jump to the action. The key is held for 50 ms, after which RunBots
    // sends the same input without it.
    if (rng() % 4 == 0)
    {
        in.jump = true;
        b->jump_off = now + 50000;
    }
    b->action_since = now;
    b->next_change = now + std::uniform_int_distribution<uint64_t>(1000000, 3000000)(rng);
    Send(b, in, now);
}

// Reads and applies what arrived, each frame acknowledged at once; false
// when the bot is done for.
bool Receive(Bot* b, uint64_t now, bool counting, const Options& o, Totals* t)
{
    JoinSession* s = &b->session;
    const uint64_t before = s->received;
    JoinEvent e;
    // Takes frames until another event comes back; that last event is left in e for the test at
    // the end.
    while ((e = ReceiveSession(s, now)) == JoinEvent::frame)
    {
        AcknowledgeFrame(s, s->frame_seq);
        if (counting)
            t->frames++;
        // One frame can settle several inputs: with 5, 6 and 7 queued and a frame that reports 6,
        // the first two are timed and 7 waits. They are removed during the warm-up as well, only
        // without being timed.
        while (!b->sent.empty() && b->sent.front().first <= s->frame_input_seq)
        {
            if (counting)
                t->latency.push_back((uint32_t)(now - b->sent.front().second));
            b->sent.pop_front();
        }
    }
    // The growth of received over the whole loop goes to the phase the bot is in now.
    if (counting)
        t->bytes[Phase(*b, now)] += s->received - before;
    // Before the test for the end, so that answers which came just ahead of it are still taken.
    TakeAnswers(b, now, counting, o, t);
    if (e == JoinEvent::ended)
    {
        t->why = s->ended;
        return false;
    }
    return true;
}

// One thread's share of the players, driven by a single poll loop: each pass joins more, sends
// what is due, flushes, waits, then receives. first only seeds the generator, which gives each
// thread its own run of choices.
void RunBots(const Options& o, int first, int count, Totals* t)
{
    std::vector<Bot> bots((size_t)count);
    std::mt19937 rng(1234u + (unsigned)first);
    // The bots join a few at a time, the next once one has its first
    // frame: the server turns away more than a few dozen connections
    // waiting to say hello at once.
    constexpr int JOINING = 4;
    size_t joined = 0;
    const auto join_more = [&]() {
        int waiting = 0;
        // Counted afresh each pass: a bot stops waiting with its first frame or when it is dead.
        // One whose connection fails below uses up a place for this pass only.
        for (size_t i = 0; i < joined; i++)
            waiting += !bots[i].dead && bots[i].session.frames == 0;
        for (; joined < bots.size() && waiting < JOINING; joined++, waiting++)
        {
            Bot& b = bots[joined];
            std::string error;
            if (!ConnectSession(&b.session, o.address, &error))
            {
                t->failed++;
                t->why = error;
                b.dead = true;
            }
            else
                SayHello(&b.session, 160, 90, Now());
        }
    };
    const uint64_t start = Now();
    const uint64_t count_from = start + (uint64_t)o.warmup * 1000000;
    const uint64_t end = count_from + (uint64_t)o.seconds * 1000000;
    for (Bot& b : bots)
    {
        // First actions and edits are spread over a second, so the bots do not act in step.
        b.next_change = start + rng() % 1000000;
        b.next_edit = start + rng() % 1000000;
    }
    std::vector<pollfd> fds;
    uint64_t last = start;
    for (;;)
    {
        const uint64_t now = Now();
        if (now >= end || std::all_of(bots.begin(), bots.end(), [](const Bot& b) { return b.dead; }))
            break;
        const bool counting = now >= count_from;
        join_more();
        fds.clear();
        for (size_t i = 0; i < bots.size(); i++)
        {
            Bot& b = bots[i];
            if (i >= joined)
            {
                // Keeps fds[i] in step with bots[i]; poll skips a negative descriptor.
                fds.push_back({-1, 0, 0});
                continue;
            }
            // Charged before ChooseAction can change the action, so the time since the last pass
            // is not put down to the new one. The pass that straddles the end of the warm-up is
            // left out.
            if (!b.dead && counting && last >= count_from)
                t->time[Phase(b, now)] += now - last;
            if (!b.dead && now >= b.next_change)
                ChooseAction(&b, rng, now);
            if (!b.dead && o.edit && now >= b.next_edit)
                SendRandomEdit(&b, rng, o, now);
            if (!b.dead && b.jump_off && now >= b.jump_off)
            {
                // Cleared so the release is sent once and Phase stops reporting the jump.
                b.jump_off = 0;
                NetInput in = b.input;
                in.jump = false;
                Send(&b, in, now);
            }
            // After the sends above, so their output can leave in this pass. If some stays in out,
            // the poll below also asks for POLLOUT.
            if (!b.dead && !FlushSession(&b.session))
            {
                b.dead = true;
                t->failed++;
                t->why = b.session.ended;
            }
            fds.push_back({b.dead ? -1 : b.session.fd, (short)(POLLIN | (b.session.out.empty() ? 0 : POLLOUT)), 0});
        }
        last = now;
        // At most 5 ms, since the timers for actions, edits and jumps are looked at only between
        // polls.
        poll(fds.data(), fds.size(), 5);
        // Read again because the wait may have taken milliseconds, which would be missing from the
        // latencies.
        const uint64_t got = Now();
        for (size_t i = 0; i < joined; i++)
            if (!bots[i].dead && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                !Receive(&bots[i], got, got >= count_from, o, t))
            {
                bots[i].dead = true;
                t->failed++;
            }
    }
    for (Bot& b : bots)
    {
        if (b.session.fd >= 0)
            SayBye(&b.session, "the load test is over");
        CloseSession(&b.session);
        // Sent and never answered: perhaps kept, perhaps not.
        if (!o.edit_log.empty())
            for (const Bot::Sent& e : b.edits)
                t->log.push_back("? " + Hex(e.bytes));
    }
}

// utime + stime of a process in clock ticks, and its resident set in KiB.
bool ReadProcess(int pid, uint64_t* ticks, uint64_t* rss_kib)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The process name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one. What follows it is field 3.
    size_t close_paren = line.rfind(')');
    std::istringstream rest(line.substr(close_paren + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++)
    {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    *ticks = utime + stime;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    *rss_kib = 0;
    // stoull skips the blanks before the number and stops at the unit after it. The result stays 0
    // if the line is not there.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            *rss_kib = std::stoull(line.substr(6));
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o)
{
    const char* address = nullptr;
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        int* v = a == "--players"      ? &o->players
                 : a == "--seconds"    ? &o->seconds
                 : a == "--warmup"     ? &o->warmup
                 : a == "--threads"    ? &o->threads
                 : a == "--server-pid" ? &o->server_pid
                                       : nullptr;
        // A number option that comes last, with no value, matches none of the branches below
        // either and ends in the usage text.
        if (v && i + 1 < argc)
            *v = std::atoi(argv[++i]);
        else if (a == "--edit")
            o->edit = true;
        else if ((a == "--edit-log" || a == "--edit-mesh") && i + 1 < argc)
            (a == "--edit-log" ? o->edit_log : o->mesh) = argv[++i];
        else if (a[0] != '-' && !address)
            address = argv[i];
        else
            return false;
    }
    std::string error;
    if (!ParseAddress(address, &o->address, &error))
    {
        std::fprintf(stderr, "vornic-load: %s\n", error.c_str());
        return false;
    }
    return o->players > 0 && o->seconds > 0 && o->warmup >= 0 && o->threads > 0;
}
}  // namespace

int main(int argc, char** argv)
{
    // puts is negative only on failure, so the exit code is 0 when the version was printed.
    if (argc == 2 && !std::strcmp(argv[1], "--version"))
        return std::puts("vornic-load " VORNIC_VERSION) < 0;
    Options o;
    if (!ParseOptions(argc, argv, &o))
    {
        std::fprintf(stderr, "usage: vornic-load ADDRESS --players N [--seconds S] [--warmup S] [--threads T] "
                             "[--server-pid PID] [--edit [--edit-log FILE] [--edit-mesh NAME]]\n");
        return 2;
    }
    uint64_t rss_before = 0, ticks_before = 0, ticks_after = 0, rss_after = 0;
    // Memory before the first player connects, the base for the KiB per player.
    if (o.server_pid)
        ReadProcess(o.server_pid, &ticks_before, &rss_before);
    // No more threads than players, so none is left with an empty share.
    const int threads = std::min(o.threads, o.players);
    std::vector<Totals> totals((size_t)threads);
    std::vector<std::thread> pool;
    uint64_t ticks_start = 0, rss_mid = 0;
    std::atomic<bool> measured{false};
    // A thread of its own, as main is held up in the joins. It keeps its own clock and sleeps 10
    // ms between looks.
    std::thread sampler([&] {
        // The server's CPU over the counted seconds only.
        if (!o.server_pid)
            return;
        const uint64_t t0 = Now();
        while (Now() < t0 + (uint64_t)o.warmup * 1000000)
            usleep(10000);
        ReadProcess(o.server_pid, &ticks_start, &rss_mid);
        while (Now() < t0 + (uint64_t)(o.warmup + o.seconds) * 1000000)
            usleep(10000);
        ReadProcess(o.server_pid, &ticks_after, &rss_after);
        // Stays false without a server pid, and the CPU and memory figures are then not printed.
        measured = true;
    });
    for (int i = 0; i < threads; i++)
    {
        // Shares differ by one at most and leave no gap: 10 players on 4 threads give 0-2, 2-5,
        // 5-7 and 7-10, each end excluded.
        int first = o.players * i / threads, last = o.players * (i + 1) / threads;
        // The pointer stays good because totals has its full size before the first thread starts
        // and is not resized.
        pool.emplace_back(RunBots, std::cref(o), first, last - first, &totals[(size_t)i]);
    }
    for (auto& t : pool)
        t.join();
    sampler.join();

    Totals all;
    for (Totals& t : totals)
    {
        all.frames += t.frames;
        for (int a = 0; a < ACTIONS; a++)
        {
            all.bytes[a] += t.bytes[a];
            all.time[a] += t.time[a];
        }
        // Samples are pooled, since percentiles of the separate threads could not be combined into
        // one for all players.
        all.latency.insert(all.latency.end(), t.latency.begin(), t.latency.end());
        all.failed += t.failed;
        // One reason is kept for the final line, from the last thread that has one.
        if (!t.why.empty())
            all.why = t.why;
        all.edits += t.edits;
        all.accepted += t.accepted;
        all.refused += t.refused;
        all.answer_time.insert(all.answer_time.end(), t.answer_time.begin(), t.answer_time.end());
        for (auto& [reason, n] : t.refusals)
        {
            auto r = std::find_if(all.refusals.begin(), all.refusals.end(), [&](auto& x) { return x.first == reason; });
            if (r == all.refusals.end())
                all.refusals.emplace_back(reason, n);
            else
                r->second += n;
        }
        all.log.insert(all.log.end(), t.log.begin(), t.log.end());
    }
    if (!o.edit_log.empty())
    {
        // Appends, so several runs can add to one log. The flush comes before the test so that a
        // write that fails only then is seen too.
        std::ofstream f(o.edit_log, std::ios::app);
        for (const std::string& line : all.log)
            f << line << "\n";
        f.flush();
        if (!f)
        {
            std::fprintf(stderr, "vornic-load: cannot write %s\n", o.edit_log.c_str());
            return 1;
        }
    }
    std::sort(all.answer_time.begin(), all.answer_time.end());
    std::sort(all.latency.begin(), all.latency.end());
    // The sorted sample at p * (n - 1), rounded down, in milliseconds: with 200 samples the median
    // is index 99 and p99 index 197. No samples give 0.
    auto pct = [&](double p) {
        return all.latency.empty() ? 0.0 : all.latency[(size_t)(p * (double)(all.latency.size() - 1))] / 1000.0;
    };
    // time is summed over the players, which makes this a rate per player: 2048000 bytes in 10
    // player-seconds are 200 KiB/s. An action nobody spent time in gives 0.
    auto rate = [&](int a) { return all.time[a] ? (double)all.bytes[a] * 1e6 / (double)all.time[a] / 1024.0 : 0.0; };
    std::printf("players %d for %d s: %.1f frames/s per player; KiB/s per player standing %.1f, walking %.1f, "
                "turning %.1f; key to picture median %.1f ms, p99 %.1f ms",
                o.players, o.seconds, (double)all.frames / o.seconds / o.players, rate(STAND), rate(WALK), rate(TURN),
                pct(0.5), pct(0.99));
    if (measured)
    {
        // At 100 ticks a second a tick is 10 ms: 4000 ticks over 8000 frames and 20 s print as
        // 5.00 ms per frame and 2.0 cores.
        const double ms_per_tick = 1000.0 / (double)sysconf(_SC_CLK_TCK);
        std::printf("; server CPU %.2f ms per frame (%.1f cores); memory %.0f KiB per player",
                    all.frames ? (double)(ticks_after - ticks_start) * ms_per_tick / (double)all.frames : 0.0,
                    (double)(ticks_after - ticks_start) * ms_per_tick / 1000.0 / o.seconds,
                    (double)((int64_t)rss_after - (int64_t)rss_before) / o.players);
    }
    std::printf("\n");
    if (o.edit)
    {
        auto ms = [&](double p) {
            return all.answer_time.empty()
                       ? 0.0
                       : all.answer_time[(size_t)(p * (double)(all.answer_time.size() - 1))] / 1000.0;
        };
        std::printf("edits %llu (%.1f/s): %llu accepted, %llu refused; answer median %.1f ms, p99 %.1f ms\n",
                    (unsigned long long)all.edits, (double)all.edits / o.seconds, (unsigned long long)all.accepted,
                    (unsigned long long)all.refused, ms(0.5), ms(0.99));
        for (auto& [reason, n] : all.refusals)
            std::printf("  refused %llu: %s\n", (unsigned long long)n, EscapePeerText(reason).c_str());
    }
    if (all.failed)
        std::printf("%d players failed: %s\n", all.failed, all.why.c_str());
    // A single failed player is enough for exit code 1, though the figures are still printed.
    return all.failed ? 1 : 0;
}
