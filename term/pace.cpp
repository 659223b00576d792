// Frames paced by the terminal's answers to the status request: the output
// on its way, the answers' rate and latency, and the budget they give.
#include <algorithm>

#include "term/term.h"

namespace {
// Answers measured within these windows (microseconds) count: the rate's
// best of the last two seconds, the latency's least of the last ten.
constexpr uint64_t RATE_WINDOW = 2000000;
constexpr uint64_t LATENCY_WINDOW = 10000000;
// The budget is this many times what the link holds at its rate over the
// least latency: room for the next frame while the last is on its way.
constexpr double GAIN = 2.0;

const FramePace::Request& Newest(const FramePace* p)
{
    return p->requests[(p->first + p->count - 1) % PACE_REQUESTS];
}

void AnswerOldest(FramePace* p, uint64_t now)
{
    const FramePace::Request r = p->requests[p->first];
    p->first = (p->first + 1) % PACE_REQUESTS;
    p->count--;
    p->answered = r.end;
    p->answered_at = now;
    p->shown = r.tag;
    // What was delivered since the request went out, over the time since
    // the last delivery known then: the link's rate while it was busy.
    const uint64_t span = now > r.delivered_at ? now - r.delivered_at : 1;
    FramePace::Sample s;
    s.at = now;
    s.rate = (double)(r.end - r.delivered) * 1e6 / (double)span;
    // The answer's time less what the bytes ahead of it took at the best
    // rate known: the link's latency without its queue.
    double best = s.rate;
    for (int i = 0; i < std::min(p->samples_taken, PACE_SAMPLES); i++)
        if (now - p->samples[i].at <= RATE_WINDOW)
            best = std::max(best, p->samples[i].rate);
    const double took = (double)(r.end - r.delivered) * 1e6 / best;
    const double answer = (double)(now - r.at);
    s.latency = answer > took ? (uint64_t)(answer - took) : 0;
    p->samples[p->samples_taken % PACE_SAMPLES] = s;
    p->samples_taken++;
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
        p->first = (p->first + 1) % PACE_REQUESTS;
        p->count--;
    }
    FramePace::Request& r = p->requests[(p->first + p->count) % PACE_REQUESTS];
    p->written += bytes;
    r.end = p->written;
    r.at = now;
    r.delivered = p->answered;
    r.delivered_at = p->count > 0 ? p->answered_at : now;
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
    double rate = 0;
    uint64_t latency = UINT64_MAX;
    const int n = std::min(p->samples_taken, PACE_SAMPLES);
    const FramePace::Sample& last = p->samples[(p->samples_taken - 1) % PACE_SAMPLES];
    for (int i = 0; i < n; i++)
    {
        const FramePace::Sample& s = p->samples[i];
        if (now - s.at <= RATE_WINDOW || &s == &last)
            rate = std::max(rate, s.rate);
        if (now - s.at <= LATENCY_WINDOW || &s == &last)
            latency = std::min(latency, s.latency);
    }
    return (uint64_t)(GAIN * rate * (double)latency / 1e6);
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
