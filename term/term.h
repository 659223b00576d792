#pragma once
// The terminal: code page 437 and the palettes, input decoding and the
// terminal's answers, game mode and its restoring however the program ends,
// the one frame encoder and the one way bytes go out to the terminal.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/presentation.h"
#include "render/render.h"

// ---- Ending and the signals that end in order ---------------------------

// The terminal loop runs while this is true; a signal handler may clear it.
// A write to the terminal cut short once it is cleared is given up.
extern std::atomic<bool> running;
static_assert(std::atomic<bool>::is_always_lock_free, "the running flag is written from a signal handler");

// Clears running; nothing else.
void exit_handler(int signal);

// Points sig at exit_handler (with flags) unless the program was started
// with it ignored.
void CatchUnlessIgnored(int sig, int flags = 0);

// Points SIGTERM, SIGHUP, SIGINT, SIGTRAP, SIGILL, SIGABRT and SIGQUIT at
// exit_handler, except those the program was started with ignored, and
// keeps Ctrl-Z from stopping the game.
void InstallExitHandler();

// ---- Writing to the terminal --------------------------------------------

// The one way bytes go to the terminal: writes n bytes of data to fd,
// continuing short writes and interrupted ones. Gives up, false, on an
// error; without a deadline on a write cut short once running is cleared
// (a terminal that reads nothing must not keep the game from ending); with
// a deadline (milliseconds of the monotonic clock, TerminalMs) when fd has
// had no room by then, errno EAGAIN. Safe in a signal handler.
bool WriteTerminal(int fd, const void* data, size_t n, int64_t deadline_ms = -1);

// Milliseconds of the monotonic clock.
int64_t TerminalMs();

// ---- Game mode ------------------------------------------------------------

// True while the terminal's extended keyboard mode is on (between
// SetScreen(true) and SetScreen(false) when TERM is "xterm-kitty" and
// standard input a terminal); leaving, maybe in a signal handler, reads it.
extern std::atomic<bool> xterm_kitty;

// Enters (true) or leaves (false) game mode: alternate screen, raw keys
// without echo (Ctrl-C still signals), no wrap, hidden cursor, and, when
// standard input is a terminal, mouse reports and the kitty keyboard mode
// when TERM is exactly "xterm-kitty"; on the alternate screen the
// progressive keyboard flags are then pushed and the terminal is asked for
// them, for synchronized output and for its device attributes (DecodeInput
// takes the answers). Leaving pops the flags and restores the attributes
// saved on entering; it never waits long for the terminal to take its
// bytes (past a deadline the output nobody read is dropped and they are
// written again, then what does not fit is given up), and is safe in a
// signal handler.
void SetScreen(bool on);

// From now on leaving game mode takes in, before restoring the attributes,
// the key events the terminal still sends under the game's keyboard flags:
// up to the answer to a device attributes query sent after the pop, half a
// second at most. For a terminal that reports releases and has answered.
void TakeKeysOnLeave();

// SetScreen(true), and game mode left first whatever else ends the program:
// a failed internal check, an uncaught exception, or a signal that would end
// it (a crash among them), which then takes its previous course.
// LeaveGameMode undoes all of it.
void EnterGameMode();
void LeaveGameMode();

// Switches the reports of the mouse's motion without a button held (mode
// 1003, edit mode's pointer) on or off; leaving game mode, however the
// program ends, switches them off. Only for a terminal the game reads.
void SetPointerMotion(bool on);

// Erases the whole screen ("\033[2J"), for the frame after the picture
// changed size.
void ClearScreen();

// Terminal columns in wh[0], rows in wh[1]; true when read. A size that
// cannot be read, or has no columns or no rows, gives 80 x 50 and false.
bool GetWH(int wh[2]);

// Sets the terminal's palette entries 16..231 to the game's colour cube
// (OSC 4). From then on leaving game mode, however the program ends, puts
// them back (OSC 104).
void SetCubePalette();

// From now on leaving game mode first ends a synchronized update, which a
// frame cut short at the end may have left open.
void CloseSyncOnLeave();

// ---- Palettes -------------------------------------------------------------

// The terminal palette: the 6x6x6 cube at 16..231, black elsewhere.
extern const uint8_t (&pal_rgba)[256][3];

// The 16 standard colours as the VGA and the Linux console show them, and
// the one nearest (squared distance, the first of equals) to a colour.
extern const uint8_t standard_rgb[16][3];
int NearestStandard(const uint8_t rgb[3]);

// ---- Code page 437 ------------------------------------------------------

// Writes the UTF-8 encoding of code point N (no terminating zero) and
// returns its length, 1 to 3.
template <uint16_t N>
int UTF8(char* out)
{
    if constexpr (N < 0x80)
    {
        out[0] = (char)N;
        return 1;
    }
    else if constexpr (N < 0x800)
    {
        out[0] = (char)(0xC0 | (N >> 6));
        out[1] = (char)(0x80 | (N & 0x3F));
        return 2;
    }
    else
    {
        out[0] = (char)(0xE0 | (N >> 12));
        out[1] = (char)(0x80 | ((N >> 6) & 0x3F));
        out[2] = (char)(0x80 | (N & 0x3F));
        return 3;
    }
}

// One writer per code page 437 code: codes 1..31 and 127 as their graphic
// symbols, 0 and 255 as spaces.
using GlyphWriter = int (*)(char* out);
extern const GlyphWriter CP437[256];

// Fills entry k with the UTF-8 text of code k and a terminating zero.
void BuildGlyphTable(char glyphs[256][4]);

// ---- Terminal input -----------------------------------------------------

// Key slots read by the game (see DecodeInput for what sets them).
enum KeySlot : int
{
    KEY_F2 = 42,         // '*': turn -1
    KEY_F1 = 47,         // '/': turn +1
    KEY_INSERT = 50,     // '2': turn -1
    KEY_DELETE = 51,     // '3': turn +1
    KEY_RIGHT = 52,      // '4'
    KEY_LEFT = 53,       // '5'
    KEY_DOWN = 54,       // '6'
    KEY_UP = 55,         // '7'
    KEY_PAGE_UP = 56,    // '8': turn +1
    KEY_PAGE_DOWN = 57,  // '9': turn -1
    KEY_SPACE = 65,      // 'A': jump
    KEY_SHIFT = 128 + 'a',
    KEY_ALT = 128 + 'c',
    KEY_SHIFT_KITTY = 128 + 'e',
    KEY_JUMP_KITTY = 128 + 'g',
    // The letter keys, beyond the extended mode's codes: w and W (with
    // Shift), or their progressive key events.
    KEY_W = 240,  // forward
    KEY_A = 241,  // left
    KEY_S = 242,  // back
    KEY_D = 243,  // right
    KEY_Q = 244,  // turn +1
    KEY_E = 245,  // turn -1
};

// Hold time of a key reported without a release before its repeat interval
// (or for a first report, its repeat delay) is known, microseconds.
constexpr int32_t KEY_HOLD = 30000;
// A slot holding this is down until its release arrives; it does not decay.
constexpr int32_t KEY_PRESSED = 1;
// Repeat intervals outside these bounds (microseconds) are not a key repeat:
// two reports in one read, or separate presses.
constexpr int64_t REPEAT_MIN = 15000;
constexpr int64_t REPEAT_MAX = 150000;
// A key's repeat delay (its first report to its second) is at most this,
// microseconds; a longer pause begins a new press.
constexpr int64_t REPEAT_DELAY_MAX = 1000000;
// A lone ESC with nothing after it for this long is the Escape key,
// microseconds.
constexpr int64_t ESCAPE_WAIT = 50000;

// What the terminal said about itself in answer to the queries sent on
// entering game mode. The primary device attributes answer, which every
// terminal gives and which comes last, turns what is still unknown into no.
enum class Answer : uint8_t
{
    Unknown,
    Yes,
    No,
};

struct TerminalAnswers
{
    Answer keyboard;      // progressive keyboard protocol with key releases
    Answer synchronized;  // synchronized output (private mode 2026)
    // The repeat sequence (REP, CSI Ps b), judged from the device
    // attributes: a terminal of the VT220's class or later (62 and up:
    // xterm, kitty, foot, WezTerm, VTE, mintty) has it; VT100-class answers
    // (tmux's and GNU screen's are the same) do not tell.
    Answer repeat;
    bool attributes;  // the device attributes answer has arrived
    // Answers to the status request (CSI 5 n, answered CSI 0 n, or CSI 3 n
    // by a terminal that is not well) so far: each comes once the terminal
    // has processed everything written before its request.
    uint32_t status_reports;
};

// Everything the decoder keeps between frames, plus the per-frame jump flag.
// Slot values: 0 up, KEY_PRESSED down until released, anything above the
// remaining hold time of a key reported without a release.
struct InputState
{
    uint8_t stream[256];  // undecoded bytes; the first stream_bytes are kept
    int stream_bytes;
    int32_t keys[256];
    int drag;              // mouse buttons pressed since the last release
    int mouse_x, mouse_y;  // cell of the last mouse report, 0 at top-left
    bool jump;             // this frame: space, or a second button pressed
    TerminalAnswers answers;
    bool kitty_events;        // the terminal sent key events of kitty's extended mode
    uint64_t reported[256];   // time of each slot's last report, 0 never
    int32_t repeat[256];      // each slot's repeat interval, 0 not known yet
    int32_t delay[256];       // each slot's repeat delay, 0 not known yet
    int32_t next_delay[256];  // the gap to this press's second report, until a repeat confirms it
    uint8_t reports[256];     // reports of the slot's current press (1, 2, 3 or more)
    uint64_t escape_at;       // when the kept lone ESC arrived
    // Edit mode's keys pressed since they were taken (PlayerPress codes, and
    // PRESS_F3), and the mouse reports so far.
    uint8_t presses[PlayerInput::MAX_PRESSES];
    int press_count;
    uint32_t mouse_reports;
    // A line of text (chat): with lines set, Enter opens one; while typing,
    // the keys go into typed, as PlayerInput::text has them, instead of
    // the slots.
    bool lines;
    bool typing;
    char typed[256];
    int typed_bytes;
    uint32_t toggles;  // PlayerToggle bits pressed since the presentation took them
    bool escaped;      // the quit key read was Escape
};

// F3 among InputState::presses: edit mode on or off.
constexpr uint8_t PRESS_F3 = 0x90;

// Edit mode's keys (term/edit_keys.cpp). A press noted, while there is room.
void NoteEditPress(InputState* in, uint8_t code);
// A plain byte that is one of edit mode's character keys: noted, true.
bool NoteEditCharacter(InputState* in, uint8_t c);
// The length of one of edit mode's keys in a form without the keyboard
// protocol at s (Enter, Tab, Ctrl-S as control bytes; F3 as ESC O R or
// ESC [ 13 ~; Shift-Tab as ESC [ Z), noted; 0 when s holds none of them.
int DecodeEditKey(InputState* in, const uint8_t* s, int left);
// A key event of the progressive protocol (code, modifier bits, event,
// final byte) that is one of edit mode's keys, pressed or repeated: noted.
void NoteEditKeyEvent(InputState* in, int code, int bits, int event, uint8_t final);

// Whether Enter opens a line (allowed) and whether one is open: the slots
// start empty when typing starts or stops.
void SetTextEntry(InputState* in, bool allowed, bool open);

// Start of a frame: every slot held for a time loses elapsed microseconds;
// pressed slots stay.
void DecayKeys(InputState* in, int64_t elapsed);

// Appends the count bytes of data that fit after the kept bytes and decodes
// the stream at time now (while typing, text and the keys that edit it go
// into in->typed, a code point cut by the end of the input kept like a
// sequence). A sequence the input ends inside is kept for the
// next call, wherever it begins (a terminal may cut its writes anywhere), so
// that a sequence cut into two reads decodes as in one; other input of which
// nothing decodes is dropped and releases every key. Answers of the terminal
// go into in->answers. Returns false when a quit key was read (Ctrl-U of
// the extended mode, Ctrl-C, Ctrl-U or Escape as progressive key events;
// in->escaped says it was Escape). Tab and M go into in->toggles.
// Without key releases a key counts as held from a report until its next is
// due: a press's first report for the key's repeat delay, once learnt, the
// others for its repeat interval, both with half an interval to spare; a
// walking or turning key stays held as long as any other key's reports
// keep coming, as terminals repeat only the key pressed last.
bool DecodeInput(InputState* in, const void* data, int count, uint64_t now);

// Once a frame, after DecodeInput (or without input): true when the input
// kept is a lone ESC that nothing has followed for ESCAPE_WAIT, the Escape
// key of a terminal without the progressive protocol (there Escape is a key
// event). The ESC is dropped and every key released; while typing, the
// Escape closes the line instead (typed as \x1b) and this is false. An ESC followed within
// the wait is a sequence as ever; Alt with a key (ESC and the key) is not
// the Escape key.
bool ExpireEscape(InputState* in, uint64_t now);

// True once the terminal is known to report key releases: the slots then
// hold keys from press to release.
bool ReportsReleases(const InputState* in);

// One terminal answer at s (left bytes from there, s beginning with ESC [ ?):
// its length when it is one, 0 when it is incomplete, -1 when it is no
// answer the game knows.
int DecodeTerminalAnswer(TerminalAnswers* answers, const uint8_t* s, int left);
// The same for the answer to the status request at s (beginning with
// ESC [): ESC [ 0 n or ESC [ 3 n, counted in status_reports.
int DecodeStatusReport(TerminalAnswers* answers, const uint8_t* s, int left);

// Takes in the terminal's answers to the queries of game mode before a
// program that ends soon leaves it, so that they do not land in the shell
// as typed text; waits half a second at most. A terminal that reports key
// releases gets its last events taken in on leaving too (TakeKeysOnLeave).
void AwaitTerminalAnswers(InputState* in);

// The inputs of a physics step.
struct InputForces
{
    float x_force;
    float y_force;
    float torque;
    bool jump;
};

// The forces the held keys and the mouse ask for; width and height are the
// cell buffer's (the mouse steers relative to the picture's centre). held:
// the slots hold keys from press to release (ReportsReleases).
InputForces ComposeInput(const InputState* in, bool held, int width, int height);

// After a step that took the jump (or had none): releases the jump keys.
void ReleaseJumpKeys(InputState* in, bool held);

// ---- Frames paced by the terminal --------------------------------------

// After each frame the terminal is asked for its status (CSI 5 n), whose
// answer comes only once it has processed everything written before: until
// then the frame is on its way (in the kernel's buffers, ssh's, a slow
// link's). A frame goes out only while the output unanswered is within a
// budget sized from the answers: the link's rate times its latency (what
// the link holds without a queue of its own) and half as much again. So a
// slow link gets fewer frames, each the change to the newest picture, and
// never a queue of old ones.
constexpr int PACE_REQUESTS = 32;  // unanswered at most
constexpr int PACE_SAMPLES = 16;   // answers measured
// A terminal that has answered no request this long (microseconds) after
// the first never will: its frames go out unpaced, as they always did. One
// that answered the queries of game mode is given longer.
constexpr uint64_t PACE_SILENCE = 1000000;
constexpr uint64_t PACE_SILENCE_ANSWERING = 10000000;

enum class PaceMode : uint8_t
{
    Unknown,  // nothing answered yet
    Answers,  // the terminal answers: frames wait for it
    Silent,   // it does not: frames are shown when written
};

struct FramePace
{
    struct Request
    {
        uint64_t end;    // bytes written up to and with the request
        uint64_t bytes;  // its frame's, the request among them
        uint64_t at;     // when
        uint32_t tag;    // the frame, 0 for a request alone
    };
    struct Rate
    {
        uint64_t at;  // measured when
        double rate;  // bytes a second the busy link delivered
    };
    PaceMode mode;
    bool answering;    // the terminal answered the queries of game mode
    uint64_t started;  // the first request's time, 0 before
    Request requests[PACE_REQUESTS];
    int first, count;  // the unanswered ones, oldest first
    uint64_t written, answered, answered_at;
    uint32_t reports;  // status answers taken
    uint32_t shown;    // the newest frame answered and not yet taken, 0 none
    Rate rates[PACE_SAMPLES];
    int rates_taken;
    // The least latency (microseconds) in this half of the latency window
    // and the one before; UINT64_MAX none yet.
    uint64_t latency, latency_before, latency_since;
    uint64_t probed_at;  // the last request alone, 0 none
};

// Nothing written, nothing known.
void StartFramePace(FramePace* pace);
// Whether frames are to end with the status request: not once the terminal
// has proved silent.
bool PaceAsks(const FramePace* pace);
// Whether the next frame is to follow a request of its own: when nothing
// is on its way, its answer measures the link's latency, and the frame's
// answer after it the rate.
bool PaceProbes(const FramePace* pace);
// A frame written at now: bytes of it, the request among them when it asked
// (none when nothing changed), named tag (0: a request alone).
void NoteFrameWritten(FramePace* pace, size_t bytes, uint32_t tag, uint64_t now);
// Takes in what the terminal has answered by now (the status reports and
// any answer at all, which proves it answers).
void TakePaceAnswers(FramePace* pace, const TerminalAnswers& answers, uint64_t now);
// The output unanswered a frame may be written over.
uint64_t PaceBudget(const FramePace* pace, uint64_t now);
// Whether a frame may go out now.
bool PaceAllows(const FramePace* pace, uint64_t now);
// When the pace has something to look at again without an answer (the
// silence deadline); UINT64_MAX when nothing.
uint64_t PaceWake(const FramePace* pace);
// The tag of the newest frame the terminal has processed since the last
// call (written, once it is silent), 0 none.
uint32_t TakePacedShown(FramePace* pace);

// ---- Cell buffer --------------------------------------------------------

// The buffer size for a terminal of columns x rows is FitCellBudget's
// (render/render.h), as the server fits its players' pictures.

// The cell buffer of the terminal loop: reallocated only when the terminal
// size changes.
struct CellBuffer
{
    AnsiCell* cells = nullptr;
    int width = -1;
    int height = -1;
    int columns = -1;  // terminal size the buffer was fitted to
    int rows = -1;
};

// Fits the buffer to a terminal of columns x rows; the contents are not kept.
// True when the buffer's width or height changed.
bool FitCellBuffer(CellBuffer* buf, int columns, int rows);
void FreeCellBuffer(CellBuffer* buf);

// ---- Frames -------------------------------------------------------------

// How a frame writes its colours: 24-bit RGB (Print's), the indices of the
// 256-colour palette (the colour cube, whose entries SetCubePalette sets to
// the game's), or the nearest of the 16 standard colours.
enum ColourMode : uint8_t
{
    COLOURS_24BIT,
    COLOURS_256,
    COLOURS_16,
};

struct FrameScratch;

// The terminal as the frames see it, after tmux's tty: where its bytes go,
// the modes the game writes in, what the terminal has said it can do, and
// the state the bytes written so far left it in (the frame it shows, the
// colours in force; within a frame the cursor). The encoder writes only
// what changes that state. Everything is in the record, so any number of them (the game's, a
// network client's) work side by side.
struct FrameWriter
{
    int fd;  // where WriteFrame writes: standard output unless set
    // The modes.
    ColourMode colours;
    bool delta;  // after a whole frame only the cells that changed
    // What the terminal can do, once it has said so (TakeAnswers).
    bool sync;    // each frame wrapped in synchronized output
    bool repeat;  // runs of one cell carried by the repeat sequence
    // Each frame that writes anything ends with the status request (CSI 5
    // n), whose answer says the terminal has processed the frame.
    bool ask_status;
    // What the terminal shows, -1 when not known. Where its cursor is is
    // known only within a frame: between two, a resize that keeps the
    // picture's size may move it.
    int width;  // the frame shown, -1 x -1 when not known
    int height;
    int fg, bg;  // the colours the terminal writes with
    char glyphs[256][4];
    uint8_t glyph_len[256];
    AnsiCell shown[CELL_BUDGET];
    FrameScratch* scratch;  // where the encoder tries another way
};

// The most bytes EncodeFrame makes for a frame of up to CELL_BUDGET cells.
constexpr size_t FRAME_BYTES = (size_t)CELL_BUDGET * 54 + 68;

// A writer with nothing shown yet, to standard output, neither synchronized
// nor repeating; null when out of memory.
FrameWriter* CreateFrameWriter(ColourMode colours, bool delta);
void DeleteFrameWriter(FrameWriter* w);  // null is fine

// The next frame goes out whole, after a clear (the terminal may show
// something else now).
void ForgetFrame(FrameWriter* w);

// What the terminal has said it can do, for the frames from now on:
// synchronized output (and leaving closes an update a frame left open),
// and for the lean frames (delta or palette colours) the repeat sequence.
// The default frames stay Print's.
void TakeAnswers(FrameWriter* w, const TerminalAnswers& answers);

// Encodes a frame of height rows of width cells (row 0 the bottom one, as
// Print takes them) into out, which holds FRAME_BYTES, and returns the
// number of bytes. Without delta every frame is whole, from the home
// position; in 24-bit colour without sync or repeat these are Print's
// bytes. With delta the first frame, and any after a size change, clears
// the screen and is whole; the others only move over unchanged cells and
// write the rest, and nothing at all when nothing changed. A frame of more
// than CELL_BUDGET cells gives 0 bytes, and the next one is whole.
size_t EncodeFrame(FrameWriter* w, const AnsiCell* cells, int width, int height, char* out);

// Encodes into buf (FRAME_BYTES) and writes it to the writer's descriptor
// (WriteTerminal). False when not all of it got out; the next frame is
// then whole.
bool WriteFrame(FrameWriter* w, const AnsiCell* cells, int width, int height, char* buf);

// The specified frame: height rows of width cells, row 0 (the bottom row of
// the picture) first in memory, written top row first from the home
// position in 24-bit colour to standard output. glyphs is the UTF-8 glyph
// table (BuildGlyphTable). The encoder's whole frame; a frame of up to
// CELL_BUDGET cells leaves in one write, larger ones in pieces of about
// 2.3 MB. Nothing is allocated.
void Print(const AnsiCell* cells, int width, int height, const char glyphs[][4]);

// The bytes of Print's frame into out, which holds PrintBytes(width,
// height); returns their number.
size_t PrintBytes(int width, int height);
size_t EncodePrint(const AnsiCell* cells, int width, int height, const char glyphs[][4], char* out);

// ---- The terminal as the game loop's presentation ----------------------

// The terminal's output options of the command line.
struct TerminalOptions
{
    bool delta = false;
    // Shapes drawn as they look in cells twice as tall as wide, and the
    // players seen through what hides them.
    bool aspect = false;
    ColourMode colours = COLOURS_24BIT;
};

// The terminal on standard input and output, in game mode: its keys and
// mouse decoded into the player's input, its size, frames written as the
// options ask (Print's, unless something else was asked or the terminal
// said it can do more). Frames of changed cells are paced by the terminal
// when it reads standard input (FramePace): each one counts as shown once
// the terminal has answered the request after it.
//
// Driven without a terminal (the tests, the benchmarks, the fuzzer), the
// input of each pass is fed and the size set.
class TerminalPresentation final : public Presentation
{
public:
    TerminalPresentation() = default;
    TerminalPresentation(const TerminalPresentation&) = delete;
    TerminalPresentation& operator=(const TerminalPresentation&) = delete;
    ~TerminalPresentation() override;

    // The writer and its buffer, for frames in the options' modes: false
    // when out of memory (frames then go out through Print). Frames are
    // paced when paced is set, they are changed cells and standard input
    // is a terminal, which game mode then asked its questions.
    bool OpenWriter(const TerminalOptions& options, bool paced);
    // Feeds the input of the next pass (null: nothing pending), and drives
    // the size, in place of the terminal's.
    void Feed(const void* data, int count);
    void SetSize(int columns, int rows);
    // Before leaving game mode: takes in the answers still on their way,
    // so that none of them lands in the shell.
    void AwaitAnswers();

    void AddWaits(PlayWaits* waits, uint64_t now) override;
    void Poll(uint64_t now, PlayerInput* input) override;
    void TakeJump() override;
    void GetSize(int* columns, int* rows) override;
    bool Ready(uint64_t now) override;
    void Show(const AnsiCell* cells, int width, int height, uint32_t tag, uint64_t now) override;
    uint32_t TakeShown() override;
    // In edit mode the mouse's motion is reported (on the terminal the game
    // reads) and its buttons do not steer.
    void SetEditMode(bool on) override;
    void SetTextEntry(bool allowed, bool open) override;

    InputState in = {};
    FrameWriter* writer = nullptr;
    char* frame_bytes = nullptr;  // FRAME_BYTES
    char glyphs[256][4] = {};
    FramePace pace = {};
    bool paced = false;
    // The end of the terminal's input (or an error reading it) ends the game.
    bool ends_with_input = false;
    uint64_t prev = 0;                        // the previous pass
    int shown_width = -1, shown_height = -1;  // the last frame's

private:
    // Edit mode's keys and the pointer decoded since the last pass.
    void TakeEditKeys(PlayerInput* input);

    int input_fd_ = 0;  // -1: fed
    const void* fed_ = nullptr;
    int fed_count_ = 0;
    int columns_ = 80, rows_ = 50;
    bool jump_held_ = false;  // the slots hold keys from press to release
    uint32_t shown_tag_ = 0;
    bool edit_mode_ = false;
    uint32_t mouse_reports_ = 0;  // the mouse reports the pointer has followed
};
