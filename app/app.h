#pragma once
// The front end: program entry, the terminal game loop, terminal input
// decoding, terminal output of cell grids, and loading of the game data.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/content.h"
#include "physics/physics.h"
#include "render/render.h"

// ---- Process state of the terminal presentation -------------------------

// The terminal loop runs while this is true; a signal handler may clear it.
extern std::atomic<bool> running;
static_assert(std::atomic<bool>::is_always_lock_free, "the running flag is written from a signal handler");

// True while the terminal's extended keyboard mode is on (between
// SetScreen(true) and SetScreen(false) when TERM is "xterm-kitty" and
// standard input a terminal); leaving, maybe in a signal handler, reads it.
extern std::atomic<bool> xterm_kitty;

// Microseconds of the monotonic clock.
uint64_t GetTime();

// ---- Terminal output ----------------------------------------------------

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

// Writes one frame: height rows of width cells, row 0 (the bottom row of the
// picture) first in memory, written top row first from the home position.
// glyphs is the UTF-8 glyph table (BuildGlyphTable). A frame of up to CELL_BUDGET
// cells leaves in one write; nothing is allocated.
void Print(const AnsiCell* cells, int width, int height, const char glyphs[][4]);

// Erases the whole screen ("\033[2J"), for the frame after the picture
// changed size.
void ClearScreen();

// Terminal columns in wh[0], rows in wh[1]; true when read. A size that
// cannot be read, or has no columns or no rows, gives 80 x 50 and false.
bool GetWH(int wh[2]);

// The terminal palette: the 6x6x6 cube at 16..231, black elsewhere.
extern const uint8_t (&pal_rgba)[256][3];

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
};

// Hold time of a key reported without a release before its repeat interval
// is known, microseconds.
constexpr int32_t KEY_HOLD = 30000;
// A slot holding this is down until its release arrives; it does not decay.
constexpr int32_t KEY_PRESSED = 1;
// Repeat intervals outside these bounds (microseconds) are not a key repeat:
// two reports in one read, or separate presses.
constexpr int64_t REPEAT_MIN = 15000;
constexpr int64_t REPEAT_MAX = 150000;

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
    bool attributes;      // the device attributes answer has arrived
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
    bool kitty_events;       // the terminal sent key events of kitty's extended mode
    uint64_t reported[256];  // time of each slot's last report, 0 never
    int32_t repeat[256];     // each slot's repeat interval, 0 not known yet
};

// Start of a frame: every slot held for a time loses elapsed microseconds;
// pressed slots stay.
void DecayKeys(InputState* in, int64_t elapsed);

// Appends the count bytes of data that fit after the kept bytes and decodes
// the stream at time now. A sequence the input ends inside is kept for the
// next call, wherever it begins (a terminal may cut its writes anywhere), so
// that a sequence cut into two reads decodes as in one; other input of which
// nothing decodes is dropped and releases every key. Answers of the terminal go into in->answers. Returns false when
// a quit key was read (Ctrl-U of the extended mode, Ctrl-C or Ctrl-U as
// progressive key events).
bool DecodeInput(InputState* in, const void* data, int count, uint64_t now);

// True once the terminal is known to report key releases: the slots then
// hold keys from press to release.
bool ReportsReleases(const InputState* in);

// One terminal answer at s (left bytes from there, s beginning with ESC [ ?):
// its length when it is one, 0 when it is incomplete, -1 when it is no
// answer the game knows.
int DecodeTerminalAnswer(TerminalAnswers* answers, const uint8_t* s, int left);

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

// ---- Cell buffer --------------------------------------------------------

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

// ---- Lean terminal frames ----------------------------------------------

// How a frame writes its colours: 24-bit RGB (Print's), the indices of the
// 256-colour palette (the colour cube, whose entries SetCubePalette sets to
// the game's), or the nearest of the 16 standard colours.
enum ColourMode : uint8_t
{
    COLOURS_24BIT,
    COLOURS_256,
    COLOURS_16,
};

// Turns cell grids into terminal bytes and remembers what the terminal
// shows. Everything it needs is in the record, so any number of them (the
// game's, a network client's) work side by side.
struct FrameWriter
{
    ColourMode colours;
    bool delta;  // after a whole frame only the cells that changed
    bool sync;   // each frame wrapped in synchronized output
    int width;   // the frame the terminal shows, -1 x -1 when not known
    int height;
    int fg, bg;  // the colours the terminal writes with, -1 when not known
    char glyphs[256][4];
    uint8_t glyph_len[256];
    AnsiCell shown[CELL_BUDGET];
};

// The most bytes EncodeFrame makes for a frame of up to CELL_BUDGET cells.
constexpr size_t FRAME_BYTES = (size_t)CELL_BUDGET * 54 + 64;

// A writer with nothing shown yet; null when out of memory.
FrameWriter* CreateFrameWriter(ColourMode colours, bool delta);
void DeleteFrameWriter(FrameWriter* w);  // null is fine

// The next frame goes out whole, after a clear (the terminal may show
// something else now).
void ForgetFrame(FrameWriter* w);

// Encodes a frame of height rows of width cells (row 0 the bottom one, as
// Print takes them) into out, which holds FRAME_BYTES, and returns the
// number of bytes. Without delta every frame is whole, from the home
// position; in 24-bit colour without sync these are Print's bytes. With
// delta the first frame, and any after a size change, clears the screen
// and is whole; the others only move over unchanged cells and write the
// rest, and nothing at all when nothing changed. A frame of more than
// CELL_BUDGET cells gives 0 bytes, and the next one is whole.
size_t EncodeFrame(FrameWriter* w, const AnsiCell* cells, int width, int height, char* out);

// The game's: encodes into buf (FRAME_BYTES) and writes it to standard
// output in one write. False when not all of it got out; the next frame is
// then whole.
bool WriteFrame(FrameWriter* w, const AnsiCell* cells, int width, int height, char* buf);

// Writes n bytes to standard output; a short write is continued, but an
// error, or a short write once running is cleared, loses the rest. True
// when all went out.
bool WriteAll(const char* data, size_t n);

// Sets the terminal's palette entries 16..231 to the game's colour cube
// (OSC 4). From then on leaving game mode, however the program ends, puts
// them back (OSC 104).
void SetCubePalette();

// From now on leaving game mode first ends a synchronized update, which a
// frame cut short at the end may have left open.
void CloseSyncOnLeave();

// The terminal game's output options.
struct TerminalOptions
{
    bool delta = false;
    ColourMode colours = COLOURS_24BIT;
};

// Reads "-delta" and "-colors 256|16|24" among the arguments. False, with
// the bad argument in *bad, for a colour count it does not know.
bool ReadTerminalOptions(int argc, char* const* argv, TerminalOptions* options, const char** bad);

// ---- One frame of the terminal loop -------------------------------------

// What the terminal loop keeps from frame to frame.
struct TerminalLoop
{
    const Content* content = nullptr;  // drawn, at its water level and light
    Physics* physics = nullptr;
    InputState in = {};
    PhysicsIO io = {};
    CellBuffer buf;
    char glyphs[256][4] = {};
    uint64_t prev = 0;  // time of the previous frame
    // Null: frames go out through Print. Else through the writer, into
    // frame_bytes (FRAME_BYTES), with synchronized output once the
    // terminal has said yes.
    FrameWriter* writer = nullptr;
    char* frame_bytes = nullptr;
};

// Prepares a loop stepping physics from time start in the content: the
// glyph table built, every key released. Frames are drawn with the default
// renderer, as Render draws them. Without a content, the default content.
void StartTerminalLoop(TerminalLoop* loop, const Content* content, Physics* physics, uint64_t start);
void StartTerminalLoop(TerminalLoop* loop, Physics* physics, uint64_t start);

// Bytes DecodeInput can take in the next frame.
int GetInputRoom(const TerminalLoop* loop);

// One frame at time now: decays or decodes the keys (input holds the count
// bytes read this frame, null when standard input had nothing pending),
// steps the physics, fits the cell buffer to a terminal of columns x rows,
// renders and prints. False when the quit key was read.
bool RunTerminalFrame(TerminalLoop* loop, uint64_t now, const void* input, int count, int columns, int rows);

// ---- Game data ----------------------------------------------------------

// Loads the content of the directory dir (empty: the working directory):
// the player sprite (sprites/player.xp), then the game data (vrn/game.vrn:
// terrain, materials and world) and every mesh it names (meshes/<name>),
// and builds the world's instance tree, and the named places
// (vrn/places.txt, when there is one: LoadPlaces). Each file that failed
// adds a line "vornic: <file>: <why>" to problems when it is given. A part that did not
// load stays null: without the sprite nothing else is read; without the
// game data the terrain and world are null; a mesh that failed stays empty.
// Null only when out of memory; FreeContent frees the result. game_data,
// when given, is read in place of vrn/game.vrn (a served world's own).
// ContentGameData names the content's own.
Content* LoadContent(const char* dir, std::string* problems, const char* game_data = nullptr);
void FreeContent(Content* content);  // null is fine
std::string ContentGameData(const char* dir);

// Loads the game data file at path into the content's terrain, materials and
// world, then fills every mesh from "<mesh_prefix>meshes/<name>". terrain
// and world stay null when their sections cannot be read. True when both
// loaded. Problems are reported as LoadContent does.
bool LoadGameData(Content* content, const char* path, const char* mesh_prefix, std::string* problems);

// The same into the default content (the game uses "vrn/game.vrn", "./").
bool LoadGameData(const char* path, const char* mesh_prefix, std::string* problems = nullptr);

// Reads the places file at path (ParsePlaces in core/content.h) into the
// content's places. A missing file means no places and no problem; a file
// that cannot be read or holds more than PLACES_FILE_BYTES is refused
// whole; each line refused adds "vornic: <path>: line N: <why>".
void LoadPlaces(Content* content, const char* path, std::string* problems);

// Why the file at path cannot be read: the system's reason when it cannot be
// opened, "not a regular file" or "empty"; "" when it can.
std::string DescribeFileProblem(const char* path);
// Why the player sprite at path was refused.
std::string DescribeSpriteProblem(const char* path);
// Adds "vornic: <path>: <why>" and a line end to problems, when given.
void ReportProblem(std::string* problems, const char* path, const std::string& why);

// Frees the default content's player_sprite, terrain and world (in this
// order) and clears them.
void FreeGameContent();

// ---- Finding the content ----------------------------------------------

// One place looked in for content: its directory ("" is the working
// directory) and what made it a place to look in.
struct ContentPlace
{
    std::string dir;
    std::string why;  // "the working directory", "$VORNIC_CONTENT", ...
};

// Where the content is.
struct ContentSearch
{
    bool found = false;
    std::string dir;                   // "" for the working directory
    std::vector<ContentPlace> looked;  // in order, the last the one found
};

// The directory given (--content DIR) is the content whatever it holds.
// Without one, the first of these that holds vrn/game.vrn: the working
// directory; $VORNIC_CONTENT; vornic/ under $XDG_DATA_HOME (default
// ~/.local/share) and under each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), relative paths there ignored as invalid;
// the installed share/vornic beside the running program's bin/ directory.
ContentSearch FindContent(const char* given);

// Says on out that no content was found and where it looked, one line per
// place, each line of the program's own starting with "<program>: ".
void ReportNoContent(const ContentSearch& search, const char* program, FILE* out);

// FindContent, saying on standard error when nothing was found (the caller
// then ends with status 1). The directory goes to dir.
bool FindContentOrSay(const char* given, std::string* dir);

// The DIR of "--content DIR" among the arguments into *dir (null without
// one). False when --content is the last argument.
bool ReadContentOption(int argc, char* const* argv, const char** dir);

// ---- Program ------------------------------------------------------------

// True when "-term" is one of the arguments after the program name.
bool WantsTerminal(int argc, char* const* argv);

// True when "--help" or "-h" is one of the arguments after the program name.
bool WantsHelp(int argc, char* const* argv);

// Checks the arguments after the program name against the options of the
// mode they choose (-serve, else -join, else -term, else the window): false,
// with a line saying why in *problem, for an unknown option, one that mode
// cannot use, or an argument where it takes none (the served and the joined
// game take one address). The values of the options are the modes' own to
// check.
bool CheckArguments(int argc, char* const* argv, std::string* problem);
// Writes the usage: the presentations, their keys, quitting, the content.
void PrintUsage(FILE* out);

// main's status when the window cannot open (./play then starts the
// terminal game).
constexpr int EXIT_NO_WINDOW = 3;

// The two presentations; each returns main's status.
// content is the --content directory, or null to look for one.
int RunTerminalGame(const TerminalOptions& options, const char* content);

// Takes in the terminal's answers to the queries of game mode before a
// program that ends soon leaves it, so that they do not land in the shell
// as typed text; waits half a second at most. A terminal that reports key
// releases gets its last events taken in on leaving too (TakeKeysOnLeave).
void AwaitTerminalAnswers(InputState* in);
int RunWindowGame(const char* content);

// ---- Playing together ---------------------------------------------------

// True when arg is one of the arguments after the program name.
bool HasArgument(int argc, char* const* argv, const char* arg);

// `vornic -serve [ADDRESS] [--threads N] [--fps N] [--max-players N]`: runs
// the world for players who join; returns main's status.
int RunServe(int argc, char* const* argv, const char* content);

// `vornic -join [ADDRESS] [-term]`: plays on a server, in this terminal
// (with -term, without an X display, or logged in over ssh) or in a window.
// The window's fonts and icon are the content's (content: the --content
// directory, or null to look for one).
int RunJoin(int argc, char* const* argv, const char* content);
