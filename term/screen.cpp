// Game mode on the terminal: the sequences that enter and leave it, the
// cube palette, clearing the screen and the terminal's size.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "term/term.h"

std::atomic<bool> xterm_kitty;

static termios saved_attributes;
// Set once saved_attributes holds the terminal's: leaving game mode before
// that (a signal during the first write) must not apply an empty copy.
static volatile sig_atomic_t attributes_saved;
// Standard output's file status flags on entering, -1 when not read: leaving
// writes without blocking and puts them back.
static volatile sig_atomic_t output_flags = -1;

// Set while the terminal's palette holds the game's cube; leaving game mode,
// maybe in a signal handler, then puts it back with the bytes made ready
// before.
static std::atomic<bool> cube_palette;
static char palette_reset[8 + 216 * 4];
static size_t palette_reset_length;
// Set once frames go out in synchronized updates: one cut short when the
// game is to end leaves an update open, which leaving closes.
static std::atomic<bool> sync_output;
// Set when the terminal reports key releases and answers its queries:
// leaving then takes in the events still on their way (see SetScreen).
static std::atomic<bool> fence_keys;
// Set while the mouse's motion is reported without a button held (edit
// mode's pointer): leaving switches it off.
static std::atomic<bool> pointer_motion;

void CloseSyncOnLeave()
{
    sync_output.store(true);
}

void TakeKeysOnLeave()
{
    fence_keys.store(true);
}

static bool TermIsKitty()
{
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "xterm-kitty") == 0;
}

template <size_t N>
static void WriteText(const char (&s)[N])
{
    WriteTerminal(1, s, N - 1);
}

namespace {
// Leaving never waits long on the terminal: nobody may be reading it, and
// the signal handlers that leave hold every signal. The writes wait for room
// in the output up to this deadline; past it the output nobody read is
// dropped (the rest of a frame, as the game is leaving) and they start once
// more, after which what does not fit goes unwritten. Everything here is
// safe in a signal handler.
constexpr int64_t LEAVE_WAIT_MS = 250;
// How long the answer that ends the key events may take.
constexpr int64_t FENCE_WAIT_MS = 500;

struct Leaving
{
    int64_t deadline;
    bool dropped;  // the unread output was dropped
};

// Waits up to the deadline for input on fd; false when it passed or fd
// failed.
bool AwaitInput(int fd, int64_t deadline)
{
    for (;;)
    {
        const int64_t left = deadline - TerminalMs();
        if (left <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        const int r = poll(&p, 1, (int)left);
        if (r > 0)
            return (p.revents & POLLIN) != 0;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

struct Piece
{
    const char* bytes;
    size_t length;
    bool query;  // asks for an answer: not for a terminal that reads nothing
};

// Writes the pieces in order. When the deadline passes, the output nobody
// read is dropped, which takes the pieces written so far with it: they are
// all written again but the queries, to a new deadline, and what does not
// fit then is given up.
void LeaveWrite(Leaving* l, const Piece* pieces, int count)
{
    for (int i = 0; i < count; i++)
    {
        if (pieces[i].query && l->dropped)
            continue;
        if (WriteTerminal(1, pieces[i].bytes, pieces[i].length, l->deadline))
            continue;
        if (errno != EAGAIN || l->dropped)
            return;
        tcflush(1, TCOFLUSH);
        l->dropped = true;
        l->deadline = TerminalMs() + LEAVE_WAIT_MS;
        i = -1;
    }
}

// Reads and drops what the terminal sends until the answer to the device
// attributes query (ESC [ ? ... c) is in, or the deadline: everything before
// it was sent under the game's keyboard flags. One byte at a time, so that
// what follows stays for the shell.
void TakeInputUntilAttributes(int64_t deadline)
{
    int state = 0;  // bytes of ESC [ ? seen, 3 in its parameters
    while (AwaitInput(0, deadline))
    {
        char c;
        const ssize_t r = read(0, &c, 1);
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r <= 0)
            return;
        if (c == '\033')
            state = 1;
        else if (state == 1)
            state = c == '[' ? 2 : 0;
        else if (state == 2)
            state = c == '?' ? 3 : 0;
        else if (state == 3 && c == 'c')
            return;
        else if (state == 3 && !(c == ';' || (c >= '0' && c <= '9')))
            state = 0;
    }
}
}  // namespace

void SetPointerMotion(bool on)
{
    // Set before the bytes go, so that leaving in between switches it off.
    if (on && !pointer_motion.exchange(true))
        WriteText("\033[?1003h");
    else if (!on && pointer_motion.exchange(false))
        WriteText("\033[?1003l");
}

void SetScreen(bool on)
{
    if (on)
    {
        // Nothing the terminal would send is asked for unless the game
        // reads it: the answers, key events and mouse reports would land in
        // the shell as typed text.
        const bool reads = isatty(0);
        if (reads && TermIsKitty())
        {
            xterm_kitty.store(true);
            WriteText("\033[?2017h");
        }
        if (tcgetattr(0, &saved_attributes) == 0)
            attributes_saved = 1;
        output_flags = fcntl(1, F_GETFL);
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
        WriteText("\033[?1049h\033[H\033[?7l\033[?25l");
        // On the alternate screen, whose keyboard flags are its own: mouse
        // reports, the progressive keyboard flags pushed (disambiguate,
        // event types, all keys as escape codes), then the queries for them,
        // for synchronized output and for the device attributes, which
        // every terminal answers last. Nothing waits for the answers; the
        // input decoder takes them.
        if (reads)
            WriteText("\033[?1002h\033[>11u\033[?u\033[?2026$p\033[c");
    }
    else
    {
        // The writes below do not block; the flags go back at the end.
        const int flags = output_flags >= 0 ? (int)output_flags : fcntl(1, F_GETFL);
        if (flags >= 0)
            fcntl(1, F_SETFL, flags | O_NONBLOCK);
        Leaving l = {TerminalMs() + LEAVE_WAIT_MS, false};
        Piece pieces[6];
        int count = 0;
        // Whatever TERM says by now: what entering switched on.
        if (xterm_kitty.exchange(false))
            pieces[count++] = {"\033[?2017l", 8, false};
        if (sync_output.exchange(false))
            pieces[count++] = {"\033[?2026l", 8, false};
        if (cube_palette.exchange(false))
            pieces[count++] = {palette_reset, palette_reset_length, false};
        if (pointer_motion.exchange(false))
            pieces[count++] = {"\033[?1003l", 8, false};
        // The keyboard flags are popped while the alternate screen is still
        // the one they were pushed on.
        static const char leave[] = "\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l";
        pieces[count++] = {leave, sizeof leave - 1, false};
        // A key released just before the terminal took in the pop is still
        // reported under the game's flags (kitty's release of Ctrl-C): the
        // events are taken in up to the answer to a query sent after the
        // pop, in raw mode, before the shell could get them. Not when the
        // terminal reads nothing: it will not answer either.
        const bool fence = fence_keys.exchange(false);
        if (fence)
            pieces[count++] = {"\033[c", 3, true};
        LeaveWrite(&l, pieces, count);
        if (fence && !l.dropped)
            TakeInputUntilAttributes(TerminalMs() + FENCE_WAIT_MS);
        if (attributes_saved)
            tcsetattr(0, TCSANOW, &saved_attributes);
        if (flags >= 0)
            fcntl(1, F_SETFL, flags);
    }
}

void ClearScreen()
{
    WriteText("\033[2J");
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
    WriteTerminal(1, set, (size_t)(p - set));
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
