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

// Set while the terminal's palette holds the game's cube; leaving game mode,
// maybe in a signal handler, then puts it back with the bytes made ready
// before.
static std::atomic<bool> cube_palette;
static char palette_reset[8 + 216 * 4];
static size_t palette_reset_length;
// Set once frames go out in synchronized updates: one cut short when the
// game is to end leaves an update open, which leaving closes.
static std::atomic<bool> sync_output;

void CloseSyncOnLeave()
{
    sync_output.store(true);
}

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
        if (sync_output.exchange(false))
            WriteString("\033[?2026l", 8);
        if (cube_palette.exchange(false))
            WriteString(palette_reset, palette_reset_length);
        // The keyboard flags are popped while the alternate screen is still
        // the one they were pushed on.
        WriteString("\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l", 42);
    }
}

void ClearScreen()
{
    WriteString("\033[2J", 4);
}

static char* PutHex(char* p, uint8_t v)
{
    static const char hex[] = "0123456789abcdef";
    *p++ = hex[v >> 4];
    *p++ = hex[v & 15];
    return p;
}

static char* PutIndex(char* p, int i)
{
    if (i >= 100)
        *p++ = (char)('0' + i / 100);
    *p++ = (char)('0' + i / 10 % 10);
    *p++ = (char)('0' + i % 10);
    return p;
}

void SetCubePalette()
{
    // Only the entries it set: the others keep whatever the user chose.
    char* r = palette_reset;
    r = static_cast<char*>(std::memcpy(r, "\033]104", 5)) + 5;
    for (int i = 16; i <= 231; i++)
    {
        *r++ = ';';
        r = PutIndex(r, i);
    }
    *r++ = '\007';
    palette_reset_length = (size_t)(r - palette_reset);
    cube_palette.store(true);

    static char set[8 + 216 * 20];
    char* p = static_cast<char*>(std::memcpy(set, "\033]4", 3)) + 3;
    for (int i = 16; i <= 231; i++)
    {
        *p++ = ';';
        p = PutIndex(p, i);
        p = static_cast<char*>(std::memcpy(p, ";rgb:", 5)) + 5;
        p = PutHex(p, pal_rgba[i][0]);
        *p++ = '/';
        p = PutHex(p, pal_rgba[i][1]);
        *p++ = '/';
        p = PutHex(p, pal_rgba[i][2]);
    }
    *p++ = '\007';
    WriteString(set, (size_t)(p - set));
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
