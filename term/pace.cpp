// Frames paced by the terminal's answers to the status request: the output
// on its way, the answers' rate and latency, and the budget they give.
#include <algorithm>

#include "term/term.h"

namespace {
// Answers within these windows (microseconds) count: the rate's best of the
// last two seconds, the latency's least of the last ten.
constexpr uint64_t RATE_WINDOW = 2000000;
constexpr uint64_t LATENCY_WINDOW = 10000000;
// The budget is this many times what the link holds at its rate over its
// latency: the link kept busy while the answers travel back, with little
// queue in front of it.
constexpr double GAIN = 1.5;
const FramePace::Request& Newest(const FramePace* p)
{
    return p->requests[(p->first + p->count - 1) % PACE_REQUESTS];
}

void AnswerOldest(FramePace* p, uint64_t now)
{
    const FramePace::Request r = p->requests[p->first];
    p->first = (p->first + 1) % PACE_REQUESTS;
    p->count--;
    FramePace::Sample sample = {now, now > r.at ? now - r.at : 0, 0.0};
    // Written before the answer ahead of it came, the request's bytes kept
    // the link busy from that answer to this one.
    if (p->answered_at && r.at <= p->answered_at && now > p->answered_at)
        sample.rate = (double)(r.end - p->answered) * 1e6 / (double)(now - p->answered_at);
    p->samples[p->samples_taken % PACE_SAMPLES] = sample;
    p->samples_taken++;
    p->answered = r.end;
    p->answered_at = now;
    if (r.tag)
        p->shown = r.tag;
}

bool Within(const FramePace::Sample& s, uint64_t now, uint64_t window, bool newest)
{
    return newest || now - s.at <= window;
}
}  // namespace

void StartFramePace(FramePace* pace)
{
    *pace = FramePace{};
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
    // A terminal that answers the queries of game mode answers these too.
    if (p->mode == PaceMode::Unknown && answers.attributes)
        p->mode = PaceMode::Answers;
    if (p->mode == PaceMode::Unknown && p->started && now >= p->started + PACE_SILENCE)
    {
        p->mode = PaceMode::Silent;
        if (p->count > 0)
            p->shown = Newest(p).tag;
        p->count = 0;
    }
}

uint64_t PaceBudget(const FramePace* p, uint64_t now)
{
    if (p->samples_taken == 0)
        return 0;
    const int n = std::min(p->samples_taken, PACE_SAMPLES);
    const FramePace::Sample* newest = &p->samples[(p->samples_taken - 1) % PACE_SAMPLES];
    // The latency: the quickest answer (a request with nothing ahead of
    // it); the rate: the best of the busy link's.
    uint64_t latency = UINT64_MAX;
    double rate = 0;
    for (int i = 0; i < n; i++)
    {
        const FramePace::Sample& s = p->samples[i];
        if (Within(s, now, LATENCY_WINDOW, &s == newest))
            latency = std::min(latency, s.answer);
        if (Within(s, now, RATE_WINDOW, &s == newest))
            rate = std::max(rate, s.rate);
    }
    return (uint64_t)(GAIN * rate * (double)latency / 1e6);
}

bool PaceProbes(const FramePace* p)
{
    return p->mode != PaceMode::Silent && p->count == 0;
}

bool PaceAllows(const FramePace* p, uint64_t now)
{
    if (p->mode == PaceMode::Silent || p->count == 0)
        return true;
    if (p->count >= PACE_REQUESTS)
        return false;
    return p->written - p->answered < PaceBudget(p, now);
}

uint64_t PaceWake(const FramePace* p)
{
    return p->mode == PaceMode::Unknown && p->started ? p->started + PACE_SILENCE : UINT64_MAX;
}

uint32_t TakePacedShown(FramePace* p)
{
    const uint32_t tag = p->shown;
    p->shown = 0;
    return tag;
}
