// The terminal's answer about synchronized output, picked out of the input
// bytes on their way to the key decoder, which lets it pass unnoticed.
#include <unistd.h>

#include "app/app.h"

namespace {
constexpr char kAnswerStart[] = "\033[?2026;";
constexpr uint8_t kStart = sizeof kAnswerStart - 1;
constexpr uint8_t kDigits = kStart;  // matched: in the digits of the mode
constexpr uint8_t kDollar = kStart + 1;  // matched: the '$' after them
}  // namespace

void AskSyncOutput()
{
    ssize_t r = write(1, "\033[?2026$p", 9);
    (void)r;
}

void ScanSyncAnswer(SyncAnswerScan* scan, const void* data, int count)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    for (int i = 0; i < count; i++)
    {
        const uint8_t c = s[i];
        if (scan->matched < kStart)
        {
            if (c == (uint8_t)kAnswerStart[scan->matched])
                scan->matched++;
            else
                scan->matched = c == 0x1B ? 1 : 0;
            if (scan->matched == kStart)
                scan->mode = 0;
        }
        else if (scan->matched == kDigits && c >= '0' && c <= '9')
            scan->mode = scan->mode < 1000 ? scan->mode * 10 + (c - '0') : scan->mode;
        else if (scan->matched == kDigits && c == '$')
            scan->matched = kDollar;
        else if (scan->matched == kDollar && c == 'y')
        {
            // Set or reset: the mode is known; anything else is not.
            scan->answer = scan->mode == 1 || scan->mode == 2 ? SYNC_YES : SYNC_NO;
            scan->matched = 0;
        }
        else
            scan->matched = c == 0x1B ? 1 : 0;
    }
}
