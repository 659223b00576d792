// Frames paced by the terminal's answers to the status request: the output
// on its way, the answers' rate and latency, and the budget they give.
#include <algorithm>

#include "term/term.h"

namespace {
// Answers within these windows (microseconds) count: the rate's best of the
// last two seconds, the latency's least of the last five to ten.
constexpr uint64_t RATE_WINDOW = 2000000;
constexpr uint64_t LATENCY_WINDOW = 10000000;
// The budget is this many times what the link holds at its rate over its
// latency: the link kept busy while the answers travel back, with little
// queue in front of it.
constexpr double GAIN = 1.5;
// A link kept busy is let run empty this often (microseconds), so that a
// request alone measures its latency afresh.
constexpr uint64_t PROBE_EVERY = LATENCY_WINDOW / 4;

const FramePace::Request& Newest(const FramePace* p)
{
    return p->requests[(p->first + p->count - 1) % PACE_REQUESTS];
}

double BestRate(const FramePace* p, uint64_t now)
{
    double rate = 0;
    const int n = std::min(p->rates_taken, PACE_SAMPLES);
    for (int i = 0; i < n; i++)
    {
        const FramePace::Rate& r = p->rates[i];
        if (now - r.at <= RATE_WINDOW || i == (p->rates_taken - 1) % PACE_SAMPLES)
            rate = std::max(rate, r.rate);
    }
    return rate;
}

uint64_t Latency(const FramePace* p)
{
    return std::min(p->latency, p->latency_before);
}

void AnswerOldest(FramePace* p, uint64_t now)
{
    const FramePace::Request r = p->requests[p->first];
    p->first = (p->first + 1) % PACE_REQUESTS;
    p->count--;
    // Written before the answer ahead of it came, the request's bytes kept
    // the link busy from that answer to this one.
    if (p->answered_at && r.at <= p->answered_at && now > p->answered_at)
    {
        p->rates[p->rates_taken % PACE_SAMPLES] = {now, (double)(r.end - p->answered) * 1e6 /
                                                            (double)(now - p->answered_at)};
        p->rates_taken++;
    }
    // The answer's time less what its own bytes took at the best rate
    // known: the link's latency and the queue in front of it then, least
    // for the requests that went alone.
    const double rate = BestRate(p, now);
    const double answer = (double)(now > r.at ? now - r.at : 0);
    const double own = rate > 0 ? (double)r.bytes * 1e6 / rate : 0;
    const uint64_t latency = answer > own ? (uint64_t)(answer - own) : 0;
    if (now - p->latency_since >= LATENCY_WINDOW / 2)
    {
        p->latency_before = p->latency;
        p->latency = latency;
        p->latency_since = now;
    }
    else
        p->latency = std::min(p->latency, latency);
    p->answered = r.end;
    p->answered_at = now;
    if (r.tag)
        p->shown = r.tag;
}
}  // namespace

void StartFramePace(FramePace* pace)
{
    *pace = FramePace{};
    pace->latency = pace->latency_before = UINT64_MAX;
}

bool PaceAsks(const FramePace* pace)
{
    return pace->mode != PaceMode::Silent;
}

void NoteFrameWritten(FramePace* p, size_t bytes, uint32_t tag, uint64_t now)
{
    if (p->mode == PaceMode::Silent)
    {
        if (tag)
            p->shown = tag;
        return;
    }
    if (bytes == 0)
    {
        // Nothing changed: the frame is on the screen once what is on its
        // way is.
        if (p->count == 0)
            p->shown = tag;
        else
            p->requests[(p->first + p->count - 1) % PACE_REQUESTS].tag = tag;
        return;
    }
    if (p->started == 0)
        p->started = now ? now : 1;
    if (tag == 0)
        p->probed_at = now ? now : 1;
    if (p->count == PACE_REQUESTS)
    {
        // Never with the budget kept; the oldest counts as answered.
        p->answered = p->requests[p->first].end;
        p->first = (p->first + 1) % PACE_REQUESTS;
        p->count--;
    }
    FramePace::Request& r = p->requests[(p->first + p->count) % PACE_REQUESTS];
    p->written += bytes;
    r.end = p->written;
    r.bytes = bytes;
    r.at = now;
    r.tag = tag;
    p->count++;
}

void TakePaceAnswers(FramePace* p, const TerminalAnswers& answers, uint64_t now)
{
    while (p->reports != answers.status_reports)
    {
        p->reports++;
        p->mode = PaceMode::Answers;
        if (p->count > 0)
            AnswerOldest(p, now);
    }
    p->answering = answers.attributes;
    if (p->mode == PaceMode::Unknown && now >= PaceWake(p))
    {
        p->mode = PaceMode::Silent;
        if (p->count > 0)
            p->shown = Newest(p).tag;
        p->count = 0;
    }
}

uint64_t PaceBudget(const FramePace* p, uint64_t now)
{
    const uint64_t latency = Latency(p);
    if (latency == UINT64_MAX)
        return 0;
    return (uint64_t)(GAIN * BestRate(p, now) * (double)latency / 1e6);
}

bool PaceProbes(const FramePace* p)
{
    return p->mode != PaceMode::Silent && p->count == 0;
}

bool PaceAllows(const FramePace* p, uint64_t now)
{
    if (p->mode == PaceMode::Silent || p->count == 0)
        return true;
    if (p->count >= PACE_REQUESTS || (p->probed_at && now - p->probed_at >= PROBE_EVERY))
        return false;
    return p->written - p->answered < PaceBudget(p, now);
}

uint64_t PaceWake(const FramePace* p)
{
    // A terminal that answered the queries of game mode is given longer:
    // the first frame may take its time over a slow link.
    if (p->mode != PaceMode::Unknown || !p->started)
        return UINT64_MAX;
    return p->started + (p->answering ? PACE_SILENCE_ANSWERING : PACE_SILENCE);
}

uint32_t TakePacedShown(FramePace* p)
{
    const uint32_t tag = p->shown;
    p->shown = 0;
    return tag;
}
