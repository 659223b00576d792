// The loop: a pass of input, a step and a frame when one is due and can go
// out, and the wait between passes on what the presentation and the source
// wait on.
#include <poll.h>

#include <cerrno>
#include <climits>
#include <new>

#include "game/game.h"
#include "platform/platform.h"

uint64_t GetTime()
{
    return vrnGetTime();
}

bool StartPlay(Play* play, Presentation* presentation, Source* source, const PlayOptions& options)
{
    // A loop started again keeps its buffer.
    AnsiCell* cells = play->cells;
    *play = Play{};
    play->presentation = presentation;
    play->source = source;
    play->options = options;
    play->cells = cells ? cells : new (std::nothrow) AnsiCell[CELL_BUDGET];
    return play->cells != nullptr;
}

void StopPlay(Play* play)
{
    delete[] play->cells;
    play->cells = nullptr;
}

namespace {
bool FrameDue(const Play* p, uint64_t now)
{
    return p->options.fps <= 0 || now >= p->next_frame;
}

bool FrameCanGo(Play* p, uint64_t now)
{
    return FrameDue(p, now) && p->presentation->Ready(now) && (p->source->Fresh() || p->redraw);
}
}  // namespace

bool PlayPass(Play* p, uint64_t now)
{
    PlayerInput input;
    // No chat in edit mode, where Enter applies the tool.
    const bool chats = p->source->Chats() && !p->edit_mode;
    p->presentation->SetTextEntry(chats, p->chat.open);
    p->presentation->Poll(now, &input);
    if (input.back && !p->source->Back())
        input.quit = true;
    if (chats && !input.text.empty())
    {
        std::vector<std::string> sent;
        p->redraw |= TypeIntoChat(&p->chat, input.text, &sent);
        for (const std::string& line : sent)
            p->source->Chat(line);
    }
    int columns = 0, rows = 0;
    p->presentation->GetSize(&columns, &rows);
    const StepResult step = p->source->Step(input, columns, rows, now);
    if (!step.jump_wanted)
        p->presentation->TakeJump();
    if (step.edit_mode != p->edit_mode)
    {
        p->edit_mode = step.edit_mode;
        p->presentation->SetEditMode(step.edit_mode);
    }
    if (FrameCanGo(p, now))
    {
        const uint32_t tag = p->source->Draw(p->cells, &p->width, &p->height, now);
        if (p->chat.open)
            DrawChatLine(p->chat, p->cells, p->width, p->height);
        p->redraw = false;
        p->presentation->Show(p->cells, p->width, p->height, tag, now);
        p->frames++;
        if (p->options.fps > 0)
        {
            // Due on the cap's beat; a late frame starts the beat anew
            // rather than catching up with a burst.
            const uint64_t period = 1000000 / (uint64_t)p->options.fps;
            p->next_frame = p->next_frame + period > now ? p->next_frame + period : now + period;
        }
    }
    if (const uint32_t shown = p->presentation->TakeShown())
        p->source->Shown(shown);
    return !input.quit && !step.ended;
}

void RunPlay(Play* p)
{
    while (running.load())
    {
        if (!PlayPass(p, GetTime()))
            return;
        const uint64_t now = GetTime();
        if (FrameCanGo(p, now))
            continue;
        PlayWaits waits;
        p->presentation->AddWaits(&waits, now);
        p->source->AddWaits(&waits, now);
        if (!FrameDue(p, now))
            WakeBy(&waits, p->next_frame);
        int timeout = -1;
        if (waits.until != UINT64_MAX)
        {
            const uint64_t ms = waits.until > now ? (waits.until - now + 999) / 1000 : 0;
            timeout = ms > INT_MAX ? INT_MAX : (int)ms;
        }
        // A signal ends the wait (EINTR), and the loop looks at running.
        if (poll(waits.fds, (nfds_t)waits.count, timeout) < 0 && errno != EINTR)
            return;
    }
}
