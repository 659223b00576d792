// The terminal as the game loop's presentation: keys, the mouse and the
// terminal's answers in, frames out, paced by the answers where the
// terminal gives them.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "term/term.h"

namespace {
// While a key reported without a release runs out, the loop looks again
// this often (microseconds), so that the player stops when it does.
constexpr uint64_t HOLD_LOOK = 5000;

bool AnyKeyRunningOut(const InputState& in)
{
    for (int32_t k : in.keys)
        if (k > KEY_PRESSED)
            return true;
    return false;
}
}  // namespace

TerminalPresentation::~TerminalPresentation()
{
    DeleteFrameWriter(writer);
    delete[] frame_bytes;
}

bool TerminalPresentation::OpenWriter(const TerminalOptions& options, bool pace_frames)
{
    BuildGlyphTable(glyphs);
    writer = CreateFrameWriter(options.colours, options.delta);
    frame_bytes = writer ? new (std::nothrow) char[FRAME_BYTES] : nullptr;
    if (!frame_bytes)
    {
        DeleteFrameWriter(writer);
        writer = nullptr;
        return false;
    }
    // Only a terminal that reads standard input was asked anything, and
    // answers.
    paced = pace_frames && options.delta && isatty(0);
    StartFramePace(&pace);
    return true;
}

void TerminalPresentation::Feed(const void* data, int count)
{
    input_fd_ = -1;
    fed_ = data;
    fed_count_ = count;
}

void TerminalPresentation::SetSize(int columns, int rows)
{
    input_fd_ = -1;
    columns_ = columns;
    rows_ = rows;
}

void TerminalPresentation::AwaitAnswers()
{
    AwaitTerminalAnswers(&in);
    // The answers to the frames still on their way come before the one
    // that ends the key events on leaving: they are taken in with them.
    const uint32_t taken = in.answers.status_reports - pace.reports;
    if (paced && pace.mode == PaceMode::Answers && (uint32_t)pace.count > taken)
        TakeKeysOnLeave();
}

void TerminalPresentation::AddWaits(PlayWaits* waits, uint64_t now)
{
    if (input_fd_ >= 0)
        WaitForFd(waits, input_fd_, POLLIN);
    if (AnyKeyRunningOut(in))
        WakeBy(waits, now + HOLD_LOOK);
    if (paced)
        WakeBy(waits, PaceWake(&pace));
    // A lone ESC is the Escape key once nothing has followed it in time
    // (where key events come, Escape is one and a lone ESC only a cut).
    if (in.escape_at != 0 && !ReportsReleases(&in))
        WakeBy(waits, in.escape_at + (uint64_t)ESCAPE_WAIT);
}

void TerminalPresentation::Poll(uint64_t now, PlayerInput* input)
{
    DecayKeys(&in, (int64_t)(now - prev));
    prev = now;
    const void* data = nullptr;
    int count = 0;
    uint8_t bytes[sizeof in.stream];
    if (input_fd_ < 0)
    {
        data = fed_;
        count = fed_count_;
        fed_ = nullptr;
    }
    else
    {
        // Polled, never waited for: the loop has waited already.
        pollfd pfd = {input_fd_, POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0 && pfd.revents != 0)
        {
            const ssize_t n = read(input_fd_, bytes, sizeof bytes - (size_t)in.stream_bytes);
            data = bytes;
            count = n > 0 ? (int)n : 0;
            if (ends_with_input && (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)))
                input->quit = true;
        }
    }
    if (data)
    {
        if (!DecodeInput(&in, data, count, now))
            (in.escaped ? input->escape : input->quit) = true;
        in.escaped = false;
    }
    else
        in.jump = false;
    if (ExpireEscape(&in, now))
        input->escape = true;
    input->toggles = in.toggles;
    in.toggles = 0;
    if (paced)
        TakePaceAnswers(&pace, in.answers, now);
    input->text.assign(in.typed, (size_t)in.typed_bytes);
    in.typed_bytes = 0;
    jump_held_ = ReportsReleases(&in);
    // The player stands still while typing.
    if (in.typing)
        return;
    const InputForces f = ComposeInput(&in, jump_held_, shown_width, shown_height);
    input->x_force = f.x_force;
    input->y_force = f.y_force;
    input->torque = f.torque;
    input->jump = f.jump;
}

void TerminalPresentation::TakeJump()
{
    ReleaseJumpKeys(&in, jump_held_);
}

void TerminalPresentation::GetSize(int* columns, int* rows)
{
    if (input_fd_ >= 0)
    {
        int wh[2];
        GetWH(wh);
        columns_ = wh[0];
        rows_ = wh[1];
    }
    *columns = columns_;
    *rows = rows_;
}

bool TerminalPresentation::Ready(uint64_t now)
{
    return !paced || PaceAllows(&pace, now);
}

void TerminalPresentation::Show(const AnsiCell* cells, int width, int height, uint32_t tag, uint64_t now)
{
    const bool resized = shown_width >= 0 && (width != shown_width || height != shown_height);
    shown_width = width;
    shown_height = height;
    FrameWriter* w = writer;
    if (w)
        TakeAnswers(w, in.answers);
    // A smaller picture would leave the old one's edges standing beside it;
    // the writer of changed cells clears by itself after a size change.
    if (resized && !(w && w->delta))
        ClearScreen();
    // The specified output stays Print's, unless something else was asked.
    if (!w || !(w->delta || w->colours != COLOURS_24BIT || w->sync))
    {
        Print(cells, width, height, glyphs);
        shown_tag_ = tag;
        return;
    }
    w->ask_status = paced && PaceAsks(&pace);
    const size_t n = EncodeFrame(w, cells, width, height, frame_bytes);
    if (!WriteTerminal(w->fd, frame_bytes, n))
        ForgetFrame(w);
    if (paced)
        NoteFrameWritten(&pace, n, tag, now);
    else
        shown_tag_ = tag;
}

uint32_t TerminalPresentation::TakeShown()
{
    uint32_t tag = shown_tag_;
    shown_tag_ = 0;
    if (paced)
        if (const uint32_t t = TakePacedShown(&pace))
            tag = t;
    return tag;
}

void TerminalPresentation::SetTextEntry(bool allowed, bool open)
{
    ::SetTextEntry(&in, allowed, open);
}
