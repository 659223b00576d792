// The terminal's answers to the queries sent on entering game mode:
//   ESC [ ? flags u             progressive keyboard flags in force
//   ESC [ ? mode ; state $ y    private mode state (2026: synchronized output)
//   ESC [ ? attributes c        primary device attributes
#include "app/app.h"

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
        if (answers->keyboard == Answer::Unknown)
            answers->keyboard = Answer::No;
        if (answers->synchronized == Answer::Unknown)
            answers->synchronized = Answer::No;
        return i + 1;
    default: return -1;
    }
}
