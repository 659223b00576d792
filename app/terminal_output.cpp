#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "app/app.h"

bool xterm_kitty;

static termios saved_attributes;
// Set once saved_attributes holds the terminal's: leaving game mode before
// that (a signal during the first write) must not apply an empty copy.
static volatile sig_atomic_t attributes_saved;

static bool TermIsKitty()
{
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "xterm-kitty") == 0;
}

// One write per string; a terminal that refuses it loses the bytes.
static void WriteString(const char* s, size_t n)
{
    ssize_t r = write(1, s, n);
    (void)r;
}

void SetScreen(bool on)
{
    if (on)
    {
        if (TermIsKitty())
        {
            xterm_kitty = true;
            WriteString("\033[?2017h", 8);
        }
        if (tcgetattr(0, &saved_attributes) == 0)
            attributes_saved = 1;
        termios raw = saved_attributes;
        // No flow control: Ctrl-S would stop the output and leave the game
        // blocked writing a frame, unable even to leave game mode.
        raw.c_iflag &= ~(tcflag_t)(IGNBRK | IXON);
        raw.c_iflag |= BRKINT;
        raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        // The signal keys must not discard queued output either: that cuts a
        // frame's escape sequences, and for the ignored Ctrl-Z it left the
        // game asleep for good on a write whose room the flush had freed.
        raw.c_lflag |= ISIG | NOFLSH;
        tcsetattr(0, TCSANOW, &raw);
        WriteString("\033[?1049h\033[H\033[?7l\033[?25l\033[?1002h", 30);
        // On the alternate screen, whose keyboard flags are its own: push the
        // progressive keyboard flags (disambiguate, event types, all keys as
        // escape codes), then ask for them, for synchronized output and for
        // the device attributes, which every terminal answers last. Nothing
        // waits for the answers; the input decoder takes them.
        WriteString("\033[>11u\033[?u\033[?2026$p\033[c", 22);
    }
    else
    {
        if (TermIsKitty())
        {
            xterm_kitty = false;
            WriteString("\033[?2017l", 8);
        }
        if (attributes_saved)
            tcsetattr(0, TCSANOW, &saved_attributes);
        // The keyboard flags are popped while the alternate screen is still
        // the one they were pushed on.
        WriteString("\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l", 42);
    }
}

void ClearScreen()
{
    WriteString("\033[2J", 4);
}

bool GetWH(int wh[2])
{
    winsize ws;
    if (ioctl(0, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    {
        wh[0] = ws.ws_col;
        wh[1] = ws.ws_row;
        return true;
    }
    wh[0] = 80;
    wh[1] = 50;
    return false;
}
