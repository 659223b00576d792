// Frames paced by the terminal's answers, over simulated links of a rate
// and a round trip: the answers come back no later than the link and a
// small queue allow, the link carries as many frames as it can, a terminal
// that answers nothing goes unpaced after a while, and one that answers
// the queries of game mode is paced from its first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "term/term.h"

namespace {
struct Link
{
    const char* name;
    double rate;     // bytes a second
    uint64_t rtt;    // microseconds
    uint64_t frame;  // bytes a frame
};

struct Result
{
    double shown_per_second = 0;
    uint64_t worst_answer = 0;  // microseconds from a frame's request to its answer, after the first seconds
};

// A client with a frame of the given size ready every 1/30 s writes
// through the pace to a link that carries rate bytes a second after half
// the round trip, the terminal answering each request as it processes it.
Result RunLink(const Link& l, uint64_t seconds)
{
    FramePace pace;
    StartFramePace(&pace);
    TerminalAnswers answers = {};
    answers.attributes = true;                         // the terminal answered game mode's queries
    std::deque<std::pair<uint64_t, uint64_t>> coming;  // answer times, and the requests' write times
    uint64_t link_free = 0, shown = 0, next_frame = 0;
    Result r;
    const uint64_t end = seconds * 1000000, settle = 2000000;
    for (uint64_t now = 0; now < end; now += 100)
    {
        while (!coming.empty() && coming.front().first <= now)
        {
            if (coming.front().first >= settle)
                r.worst_answer = std::max(r.worst_answer, coming.front().first - coming.front().second);
            coming.pop_front();
            answers.status_reports++;
        }
        TakePaceAnswers(&pace, answers, now);
        if (TakePacedShown(&pace) && now >= settle)
            shown++;
        if (now < next_frame || !PaceAllows(&pace, now))
            continue;
        next_frame = now + 33333;
        auto send = [&](uint64_t bytes, uint32_t tag) {
            const uint64_t start = std::max(now, link_free);
            link_free = start + (uint64_t)((double)bytes * 1e6 / l.rate);
            coming.emplace_back(link_free + l.rtt, now);
            NoteFrameWritten(&pace, bytes, tag, now);
        };
        if (PaceProbes(&pace))
            send(4, 0);
        send(l.frame, 1);
    }
    r.shown_per_second = (double)shown * 1e6 / (double)(end - settle);
    return r;
}

TEST(FramePace, AnswersComeWithinTheLinkAndASmallQueueAndTheLinkIsKeptBusy)
{
    const Link links[] = {
        {"1 Mbit/s, 50 ms, whole pictures", 125000, 50000, 88000},
        {"1 Mbit/s, 50 ms, small changes", 125000, 50000, 3000},
        {"10 Mbit/s, 150 ms", 1250000, 150000, 40000},
        {"4 Mbit/s, 50 ms", 500000, 50000, 20000},
        {"a local terminal", 100e6, 100, 30000},
    };
    for (const Link& l : links)
    {
        SCOPED_TRACE(l.name);
        const Result r = RunLink(l, 12);
        const double transfer = (double)l.frame * 1e6 / l.rate;
        // What the link can show a second, the source's 30 at most.
        const double can = std::min(30.0, 1e6 / transfer);
        EXPECT_GE(r.shown_per_second, 0.6 * can);
        // No queue of old frames: an answer takes the round trip, the
        // frame's own time and the budget's, and a frame more.
        const double budget_time = 1.5 * (double)l.rtt;
        EXPECT_LE((double)r.worst_answer, (double)l.rtt + 2 * transfer + budget_time + 1000);
    }
}

TEST(FramePace, SilenceAndAnswersDecideThePacing)
{
    struct Case
    {
        const char* name;
        bool attributes;  // game mode's queries answered
        bool reports;     // the status requests answered
        uint64_t wait;    // how long nothing is answered before it goes unpaced
    };
    const Case cases[] = {
        {"a terminal that answers nothing", false, false, PACE_SILENCE},
        {"one that answers the queries only", true, false, PACE_SILENCE_ANSWERING},
        {"one that answers the requests", false, true, 0},
        {"one that answers both", true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FramePace pace;
        StartFramePace(&pace);
        TerminalAnswers answers = {};
        answers.attributes = c.attributes;
        EXPECT_TRUE(PaceAllows(&pace, 10));
        NoteFrameWritten(&pace, 1000, 1, 10);
        TakePaceAnswers(&pace, answers, 20);
        // One frame on its way and nothing known: the next one waits.
        EXPECT_FALSE(PaceAllows(&pace, 20));
        EXPECT_EQ(TakePacedShown(&pace), 0u);
        if (c.reports)
        {
            answers.status_reports++;
            TakePaceAnswers(&pace, answers, 30);
            EXPECT_EQ(pace.mode, PaceMode::Answers);
            EXPECT_EQ(TakePacedShown(&pace), 1u);
            EXPECT_TRUE(PaceAllows(&pace, 30));
            // Never unpaced once it has answered.
            TakePaceAnswers(&pace, answers, 10 + 2 * PACE_SILENCE_ANSWERING);
            EXPECT_EQ(pace.mode, PaceMode::Answers);
            continue;
        }
        EXPECT_EQ(PaceWake(&pace), 10 + c.wait);
        TakePaceAnswers(&pace, answers, 10 + c.wait - 1);
        EXPECT_EQ(pace.mode, PaceMode::Unknown);
        EXPECT_FALSE(PaceAllows(&pace, 10 + c.wait - 1));
        TakePaceAnswers(&pace, answers, 10 + c.wait);
        EXPECT_EQ(pace.mode, PaceMode::Silent);
        EXPECT_FALSE(PaceAsks(&pace));
        // Unpaced, a frame counts as shown once written.
        EXPECT_EQ(TakePacedShown(&pace), 1u);
        NoteFrameWritten(&pace, 1000, 2, 20 + c.wait);
        EXPECT_TRUE(PaceAllows(&pace, 20 + c.wait));
        EXPECT_EQ(TakePacedShown(&pace), 2u);
    }
}
}  // namespace
