#pragma once
// What every presentation (the terminal, a window) gives the game loop: the
// player's input of the moment as one record, what to wait on, the
// picture's size in cells, and showing cells. The loop and the sources that
// turn input into frames are in game/; the terminal's presentation is in
// term/, the window's in view/.
#include <poll.h>

#include <cstdint>
#include <string>

struct AnsiCell;

// Switches the player flips with a key, bits of PlayerInput::toggles.
enum PlayerToggle : uint32_t
{
    TOGGLE_STATUS_LINE = 1,
    TOGGLE_MAP = 2,
    TOGGLE_EDIT_MODE = 4,
    TOGGLE_CHAT = 8,
};

// Keys of edit mode pressed since the last pass, as plain codes: a
// character key's ASCII code ('i', ']', '=', '\r' for Enter, '\t' for Tab,
// 19 for Ctrl-S; letters in lower case), and these for the others. The
// game maps them to the editor's commands (F3 is TOGGLE_EDIT_MODE).
enum PlayerPress : uint8_t
{
    PRESS_BACK_TAB = 0x80,  // Shift-Tab
    PRESS_BUTTON = 0x81,    // the left mouse button, at the pointer
};

// What the player asks for, the same from every presentation.
struct PlayerInput
{
    float x_force = 0;     // sideways in the camera's frame; a length of 1 is full speed
    float y_force = 0;     // forward
    float torque = 0;      // > 0 turns the camera's yaw up
    bool jump = false;     // asked for until a step takes it
    bool quit = false;     // the player ends the game
    bool back = false;     // the player goes back (Escape): closes the map, else ends the game
    uint32_t toggles = 0;  // PlayerToggle bits pressed since the last pass
    // The keys typed since the last pass for a line of text (chat), in
    // order: what they type as UTF-8, Enter as \r, Backspace as \b and
    // Escape as \x1b. Enter opens the line (when the loop allows one) and
    // closes it, Escape closes it; while it is open the keys type here and
    // neither walk, turn nor quit (Ctrl-C still does).
    std::string text;
    // Edit mode's keys pressed since the last pass, in order; more than
    // MAX_PRESSES in one pass are dropped.
    static constexpr int MAX_PRESSES = 16;
    uint8_t presses[MAX_PRESSES] = {};
    int press_count = 0;
    // The mouse's cell in the picture, column and row from the top left,
    // when it moved since the last pass (the pointer in edit mode); -1 -1
    // otherwise.
    int pointer[2] = {-1, -1};
};

inline void AddPress(PlayerInput* input, uint8_t code)
{
    if (input->press_count < PlayerInput::MAX_PRESSES)
        input->presses[input->press_count++] = code;
}

// What the loop waits on between two passes: descriptors to poll, and the
// latest time (microseconds of the monotonic clock) to look again.
struct PlayWaits
{
    static constexpr int MAX_FDS = 4;
    pollfd fds[MAX_FDS];
    int count = 0;
    uint64_t until = UINT64_MAX;
};

inline void WaitForFd(PlayWaits* w, int fd, short events)
{
    if (fd >= 0 && w->count < PlayWaits::MAX_FDS)
        w->fds[w->count++] = {fd, events, 0};
}

inline void WakeBy(PlayWaits* w, uint64_t at)
{
    if (at < w->until)
        w->until = at;
}

// A presentation as the loop drives it, once a pass: Poll, GetSize, then
// (after the source's step) TakeJump, and Ready and Show when a frame is
// to go out; AddWaits before it waits for the next pass.
class Presentation
{
public:
    virtual ~Presentation() = default;
    // What wakes the loop for this presentation at time now: its input, and
    // the time of something it has to look at again (a key's hold running
    // out, an answer overdue).
    virtual void AddWaits(PlayWaits* waits, uint64_t now) = 0;
    // Takes what came in by now (keys, the mouse, the terminal's answers)
    // into input.
    virtual void Poll(uint64_t now, PlayerInput* input) = 0;
    // The step took the jump asked for, or none was asked: the keys that
    // asked for it go up, so that a press jumps once.
    virtual void TakeJump() = 0;
    // The picture's size for a frame now, in cells, before the budget: the
    // terminal's size, the window's grid.
    virtual void GetSize(int* columns, int* rows) = 0;
    // Whether a frame can go out now: not while a terminal has as much of
    // the output unread as it can take in time.
    virtual bool Ready(uint64_t now) = 0;
    // Shows height rows of width cells, row 0 the bottom one; tag names the
    // frame for TakeShown.
    virtual void Show(const AnsiCell* cells, int width, int height, uint32_t tag, uint64_t now) = 0;
    // The tag of the newest frame known to be on the screen since the last
    // call (a terminal knows once it has read it), 0 when there is none.
    virtual uint32_t TakeShown() = 0;
    // Edit mode came on or went off: while it is on the mouse is the
    // pointer (its motion reported, its buttons no longer steering).
    virtual void SetEditMode(bool) {}
    // Before Poll: whether Enter opens a line of text (allowed) and whether
    // one is open. Within a poll the presentation follows Enter and Escape
    // by itself, so that keys typed in one read after the Enter that opens
    // a line type into it (PlayerInput::text says what it followed).
    virtual void SetTextEntry(bool allowed, bool open) = 0;
};
