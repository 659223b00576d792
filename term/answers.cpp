// The terminal's answers to the queries sent on entering game mode:
//   ESC [ ? flags u             progressive keyboard flags in force
//   ESC [ ? mode ; state $ y    private mode state (2026: synchronized output)
//   ESC [ ? attributes c        primary device attributes
// and the wait for them before a game that ends soon leaves game mode.
#include <poll.h>
#include <unistd.h>

#include "term/term.h"

namespace {
// Longest answer looked at; anything longer is no answer.
constexpr int MAX_ANSWER = 64;

// The flags the game pushes that it needs back: report event types (2),
// so that releases arrive, and report all keys as escape codes (8), so that
// Space and the modifiers are keys with releases too.
constexpr int NEEDED_FLAGS = 2 | 8;
}  // namespace

int DecodeTerminalAnswer(TerminalAnswers* answers, const uint8_t* s, int left)
{
    // Parameters: up to two numbers separated by ';', more are passed over.
    int value[2] = {0, 0};
    int count = 0;
    int i = 3;
    for (;; i++)
    {
        if (i >= MAX_ANSWER)
            return -1;
        if (i >= left)
            return 0;
        uint8_t c = s[i];
        if (c >= '0' && c <= '9')
        {
            if (count < 2 && value[count] < 100000)
                value[count] = value[count] * 10 + (c - '0');
        }
        else if (c == ';')
            count++;
        else
            break;
    }
    if (s[i] == '$')
    {
        if (i + 1 >= left)
            return 0;
        if (s[i + 1] != 'y')
            return -1;
        if (value[0] == 2026)
            answers->synchronized = (value[1] == 1 || value[1] == 2) ? Answer::Yes : Answer::No;
        return i + 2;
    }
    switch (s[i])
    {
    case 'u': answers->keyboard = (value[0] & NEEDED_FLAGS) == NEEDED_FLAGS ? Answer::Yes : Answer::No; return i + 1;
    case 'c':
        // Terminals answer in order: what has not been answered by now will
        // not be.
        answers->attributes = true;
        answers->repeat = value[0] >= 62 ? Answer::Yes : Answer::No;
        if (answers->keyboard == Answer::Unknown)
            answers->keyboard = Answer::No;
        if (answers->synchronized == Answer::Unknown)
            answers->synchronized = Answer::No;
        return i + 1;
    default: return -1;
    }
}

int DecodeStatusReport(TerminalAnswers* answers, const uint8_t* s, int left)
{
    if (left < 3)
        return 0;
    if (s[2] != '0' && s[2] != '3')
        return -1;
    if (left < 4)
        return 0;
    if (s[3] != 'n')
        return -1;
    answers->status_reports++;
    return 4;
}

// The answers come back after a moment; a game that ends sooner (broken
// content) takes them in first, so that they do not land in the shell as
// typed text.
void AwaitTerminalAnswers(InputState* in)
{
    // Without a terminal to read from nothing was asked.
    if (!isatty(0))
        return;
    constexpr int64_t ANSWER_WAIT_MS = 500;
    const int64_t end = TerminalMs() + ANSWER_WAIT_MS;
    uint8_t bytes[sizeof in->stream];
    while (!in->answers.attributes)
    {
        const int64_t now = TerminalMs();
        if (now >= end)
            break;
        pollfd pfd = {0, POLLIN, 0};
        if (poll(&pfd, 1, (int)(end - now)) <= 0)
            break;
        ssize_t n = read(0, bytes, (size_t)((int)sizeof in->stream - in->stream_bytes));
        if (n <= 0)
            break;
        DecodeInput(in, bytes, (int)n, (uint64_t)now * 1000);
    }
    // Only a terminal that has answered will answer the query that ends
    // the key events.
    if (in->answers.attributes && ReportsReleases(in))
        TakeKeysOnLeave();
}
