// The terminal as the game loop's presentation: keys, the mouse and the
// terminal's answers in, frames out, paced by the answers where the
// terminal gives them.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "term/term.h"

namespace {
// While a key reported without a release runs out, the loop looks again
// this often (microseconds), so that the player stops when it does.
constexpr uint64_t HOLD_LOOK = 5000;
// How long the answers still on their way may take at the end (microseconds).
constexpr uint64_t ANSWERS_WAIT = 500000;

// The status request, alone before a frame when nothing is on its way.
constexpr char STATUS_REQUEST[] = "\033[5n";
constexpr size_t PROBE_BYTES = sizeof STATUS_REQUEST - 1;

uint64_t Now()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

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
    // Room for the request that may go before a frame.
    frame_bytes = writer ? new (std::nothrow) char[FRAME_BYTES + PROBE_BYTES] : nullptr;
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
    // The answers to the frames still on their way are taken in too, so
    // that they do not land in the shell; a terminal that holds them on is
    // given up on after a moment.
    if (!paced || pace.mode != PaceMode::Answers || input_fd_ < 0)
        return;
    const uint64_t until = Now() + ANSWERS_WAIT;
    uint8_t bytes[sizeof in.stream];
    for (uint64_t now = Now(); pace.count > 0 && now < until; now = Now())
    {
        pollfd pfd = {input_fd_, POLLIN, 0};
        if (poll(&pfd, 1, (int)((until - now + 999) / 1000)) <= 0)
            break;
        const ssize_t n = read(input_fd_, bytes, sizeof bytes - (size_t)in.stream_bytes);
        if (n <= 0)
            break;
        DecodeInput(&in, bytes, (int)n, now);
        TakePaceAnswers(&pace, in.answers, now);
    }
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
            (in.escaped ? input->back : input->quit) = true;
        in.escaped = false;
    }
    else
        in.jump = false;
    if (ExpireEscape(&in, now))
        input->back = true;
    // Tab is the next tool in edit mode, not the status line.
    input->toggles = edit_mode_ ? in.toggles & ~(uint32_t)TOGGLE_STATUS_LINE : in.toggles;
    in.toggles = 0;
    if (paced)
        TakePaceAnswers(&pace, in.answers, now);
    input->text.assign(in.typed, (size_t)in.typed_bytes);
    in.typed_bytes = 0;
    jump_held_ = ReportsReleases(&in);
    TakeEditKeys(input);
    // The player stands still while typing.
    if (in.typing)
        return;
    // In edit mode the mouse is the pointer: without a picture's size it
    // steers nothing.
    const InputForces f =
        edit_mode_ ? ComposeInput(&in, jump_held_, 0, 0) : ComposeInput(&in, jump_held_, shown_width, shown_height);
    input->x_force = f.x_force;
    input->y_force = f.y_force;
    input->torque = f.torque;
    input->jump = f.jump;
}

void TerminalPresentation::TakeEditKeys(PlayerInput* input)
{
    for (int i = 0; i < in.press_count; i++)
        if (in.presses[i] == PRESS_F3)
            input->toggles |= TOGGLE_EDIT_MODE;
        else
            AddPress(input, in.presses[i]);
    in.press_count = 0;
    if (in.mouse_reports != mouse_reports_)
    {
        mouse_reports_ = in.mouse_reports;
        input->pointer[0] = in.mouse_x;
        input->pointer[1] = in.mouse_y;
    }
}

void TerminalPresentation::SetEditMode(bool on)
{
    edit_mode_ = on;
    if (input_fd_ >= 0)
        SetPointerMotion(on);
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
    const bool probe = paced && PaceProbes(&pace);
    char* const out = probe ? frame_bytes + PROBE_BYTES : frame_bytes;
    const size_t n = EncodeFrame(w, cells, width, height, out);
    if (probe && n > 0)
    {
        std::memcpy(frame_bytes, STATUS_REQUEST, PROBE_BYTES);
        NoteFrameWritten(&pace, PROBE_BYTES, 0, now);
    }
    const size_t from = probe && n > 0 ? 0 : (size_t)(out - frame_bytes);
    if (!WriteTerminal(w->fd, frame_bytes + from, n + (size_t)(out - frame_bytes) - from))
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
