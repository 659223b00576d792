// A server as the loop's source: the player's input and the picture's size
// sent, every frame that came decoded, the newest drawn, and acknowledged
// once the presentation says it is on the screen.
#include <poll.h>

#include <algorithm>

#include "game/game.h"

namespace {
// Without anything to read or write, the session is looked at this often
// (microseconds).
constexpr uint64_t SESSION_LOOK = 250000;
}  // namespace

void ServedSource::AddWaits(PlayWaits* waits, uint64_t now)
{
    WaitForFd(waits, s->fd, (short)(POLLIN | (s->out_done < s->out.size() ? POLLOUT : 0)));
    WakeBy(waits, now + SESSION_LOOK);
}

StepResult ServedSource::Step(const PlayerInput& input, int columns, int rows, uint64_t now)
{
    StepResult r;
    if (!s->hello)
        SayHello(s, columns, rows, now);
    // The server asks for the jump until a step takes it: here it is asked
    // once a press.
    SendInput(s, NetInput{0, input.x_force, input.y_force, input.torque, input.jump});
    // Tab and M flip the status line and the map, Escape closes the map.
    if (input.toggles & TOGGLE_STATUS_LINE)
        view_ ^= NET_VIEW_STATUS_LINE;
    if (input.toggles & TOGGLE_MAP)
        view_ ^= NET_VIEW_MAP;
    SendView(s, view_);
    SendSize(s, columns, rows);
    if (input.toggles & TOGGLE_EDIT_MODE)
    {
        edit_mode_ = !edit_mode_;
        SendEditorCommand(s, (uint8_t)EditorCommand::Toggle, -1, -1);
    }
    if (edit_mode_)
    {
        // The pointer where it moved to (row 0 at the bottom), else where
        // the server has it.
        int cx = -1, cy = -1;
        if (input.pointer[0] >= 0 && s->height > 0)
        {
            cx = input.pointer[0];
            cy = std::max(0, s->height - 1 - input.pointer[1]);
        }
        for (int i = 0; i < input.press_count; i++)
        {
            EditorCommand command;
            if (FindEditorCommand(input.presses[i], &command))
                SendEditorCommand(s, (uint8_t)command, cx, cy);
        }
    }
    r.edit_mode = edit_mode_;
    FlushSession(s);
    JoinEvent e;
    while ((e = ReceiveSession(s, now)) == JoinEvent::frame)
        fresh_ = true;
    r.ended = e == JoinEvent::ended || !s->ended.empty();
    return r;
}

uint32_t ServedSource::Draw(AnsiCell* cells, int* width, int* height, uint64_t)
{
    fresh_ = false;
    *width = s->width;
    *height = s->height;
    std::copy(s->cells, s->cells + (size_t)s->width * (size_t)s->height, cells);
    return s->frame_seq;
}

void ServedSource::Shown(uint32_t tag)
{
    // A frame drawn again under a changed chat line is acknowledged once.
    if (tag == acked_)
        return;
    acked_ = tag;
    AcknowledgeFrame(s, tag);
    FlushSession(s);
}

bool ServedSource::Back()
{
    // Escape closes the server's map; without one it ends the game.
    if (!(view_ & NET_VIEW_MAP))
        return false;
    view_ &= (uint8_t)~NET_VIEW_MAP;
    return true;
}

void ServedSource::Chat(const std::string& line)
{
    SendChat(s, line);
}
