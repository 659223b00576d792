#pragma once
// The game loop and its sources: one loop drives any presentation (the
// terminal, a window: core/presentation.h) from any source (the local world,
// a server); and the games the program plays with them.
//
// A pass of the loop: the presentation polls its input into the player's
// input record and says the picture's size; the source steps with it (the
// physics, or the input sent to the server and the frames that came);
// then, when a frame is due (at most --fps a second), the presentation can
// take one and the source has something new, the source draws it into the
// loop's picture and the presentation shows it. Between passes the loop
// waits on what either of them waits on, and for the next frame's time.
#include <cstdint>
#include <string>
#include <vector>

#include "core/content.h"
#include "core/presentation.h"
#include "editor/editor.h"
#include "net/net.h"
#include "physics/physics.h"
#include "render/render.h"
#include "term/term.h"

// Microseconds of the monotonic clock, which the window reads too.
uint64_t GetTime();

// ---- Sources --------------------------------------------------------------

// What a source says of its step.
struct StepResult
{
    bool ended = false;        // the game is over (the source says why)
    bool jump_wanted = false;  // the jump asked for is still to be taken
    bool edit_mode = false;    // edit mode is on
};

class Source
{
public:
    virtual ~Source() = default;
    // What wakes the loop for this source at time now.
    virtual void AddWaits(PlayWaits* waits, uint64_t now) = 0;
    // One step with the player's input at time now, for a picture of
    // columns x rows cells.
    virtual StepResult Step(const PlayerInput& input, int columns, int rows, uint64_t now) = 0;
    // Whether there is a picture newer than the last one drawn.
    virtual bool Fresh() = 0;
    // Draws the newest picture into cells (room for CELL_BUDGET) and its
    // size into width x height; returns its tag (never 0), which the
    // presentation gives back once it is on the screen.
    virtual uint32_t Draw(AnsiCell* cells, int* width, int* height, uint64_t now) = 0;
    // The frame tagged tag is on the screen.
    virtual void Shown(uint32_t tag) = 0;
    // The player asked to go back (Escape): true when the source closed
    // something (the map), false when going back ends the game.
    virtual bool Back() { return false; }
    // Whether the source takes lines of chat (a server's), and one to send.
    virtual bool Chats() const { return false; }
    virtual void Chat(const std::string&) {}
};

// ---- Edit mode of the local game --------------------------------------------

// The editor over the local world: its keys run as the editor's commands,
// the edits applied to the content and saved to its game data.
struct EditMode
{
    Content* content = nullptr;  // the content edits change; null: no edit mode
    std::string path;            // the game data a save writes
    EditorState editor;
    EditState* edits = nullptr;  // made when edit mode first comes on
};

// Edit mode over the content, saving to path; StopEditMode frees it.
void StartEditMode(EditMode* mode, Content* content, const std::string& path);
void StopEditMode(EditMode* mode);

// The editor's command of a presentation's key code (PlayerPress codes and
// the characters of editor/editor.h's keys, either case); false for none.
bool FindEditorCommand(uint8_t code, EditorCommand* command);

// Takes a pass's input: F3, the pointer, and in edit mode the keys as the
// editor's commands, their edits applied and saves written (the outcome on
// the status line). The picks are in the frame r drew last. True while edit
// mode is on.
bool TakeEditInput(EditMode* mode, const PlayerInput& input, const Renderer* r);

// Over the frame r has just drawn, in edit mode: the point under the
// pointer picked, its marker and the editor's status line on the bottom row.
void DrawEditMode(EditMode* mode, const Renderer* r, AnsiCell* cells, int width, int height);

// The local world: the player's physics in the content, every picture
// rendered for the terminal or the window, with what is drawn over it: the
// name of a place arrived in (for PLACE_BANNER_TIME), the status line
// (TOGGLE_STATUS_LINE), and in place of the picture the map of the whole
// world (TOGGLE_MAP; going back closes it).
class LocalSource final : public Source
{
public:
    // Plays physics (the caller's) in the content (null: the default one),
    // drawn in the light of the terminal or of the window.
    void Start(const Content* content, Physics* physics, bool window_light);

    void AddWaits(PlayWaits* waits, uint64_t now) override;
    StepResult Step(const PlayerInput& input, int columns, int rows, uint64_t now) override;
    bool Fresh() override { return true; }
    uint32_t Draw(AnsiCell* cells, int* width, int* height, uint64_t now) override;
    void Shown(uint32_t) override {}
    bool Back() override;

    const Content* content = nullptr;
    Physics* physics = nullptr;
    PhysicsIO io = {};
    bool window_light = false;
    // The camera's vertical scale and the silhouette (Camera): the
    // specified picture by default.
    float vertical = 1.0f;
    bool silhouette = false;
    // Once a second, the frame rate and the player's position on standard
    // output, as the window game says them.
    bool report = false;
    // Edit mode, where the game set it up (StartEditMode).
    EditMode edit;

private:
    int columns_ = 0, rows_ = 0;
    int dt_ = 0;  // the steps' time since the last picture, for the shimmer
    ArrivalTracker arrival_;
    bool status_line_ = false, map_ = false;
    uint32_t frames_ = 0;
    uint64_t report_frames_ = 0, report_at_ = 0;
};

// A server: the player's input and the picture's size sent, the frames
// that come back decoded, the newest drawn and acknowledged once shown.
class ServedSource final : public Source
{
public:
    explicit ServedSource(JoinSession* session) : s(session) {}

    void AddWaits(PlayWaits* waits, uint64_t now) override;
    StepResult Step(const PlayerInput& input, int columns, int rows, uint64_t now) override;
    bool Fresh() override { return fresh_; }
    uint32_t Draw(AnsiCell* cells, int* width, int* height, uint64_t now) override;
    void Shown(uint32_t tag) override;
    bool Back() override;
    bool Chats() const override { return true; }
    void Chat(const std::string& line) override;

    JoinSession* s;

private:
    // What the server's pictures show (NetViewBits), Tab and M flipping it.
    uint8_t view_ = 0;
    bool fresh_ = false;
    // Edit mode through the server, which runs the editor: F3 and the
    // editor's keys go to it as commands, with the pointer.
    bool edit_mode_ = false;
    uint32_t acked_ = 0;
};

// ---- The chat line ------------------------------------------------------

// The line the player of a served game types, over the picture's bottom
// row, which the server leaves to it.
struct TypedLine
{
    bool open = false;
    std::string text;  // UTF-8, at most CHAT_CHARS code points
};

// Takes the keys typed (PlayerInput::text): Enter opens the line, or sends
// it (appended to *sent unless empty) and closes it; Backspace deletes the
// last code point; Escape closes it unsent; text past CHAT_CHARS code
// points is not taken. True when what is drawn changed.
bool TypeIntoChat(TypedLine* line, const std::string& typed, std::vector<std::string>* sent);

// Draws the open line over the bottom row as a status line: "> ", the text
// and a cursor mark, the text's start cut off where the row is too short.
void DrawChatLine(const TypedLine& line, AnsiCell* cells, int width, int height);

// ---- The loop ---------------------------------------------------------

struct PlayOptions
{
    int fps = 0;  // frames a second at most; 0: no cap (a frame whenever one can go)
};

// The loop's record: its presentation and source, the picture the source
// draws into, the frames shown and the cap's clock.
struct Play
{
    Presentation* presentation = nullptr;
    Source* source = nullptr;
    PlayOptions options;
    AnsiCell* cells = nullptr;    // CELL_BUDGET
    int width = -1, height = -1;  // the last picture, -1 x -1 before the first
    uint64_t frames = 0;          // drawn and shown
    uint64_t next_frame = 0;      // the cap's: when the next frame is due
    bool edit_mode = false;       // as the presentation was last told
    TypedLine chat;               // where the source takes chat
    bool redraw = false;          // the chat line changed since the last frame
};

// Prepares a loop (the picture's buffer allocated once: a loop started
// again keeps it); false when out of memory. StopPlay frees it.
bool StartPlay(Play* play, Presentation* presentation, Source* source, const PlayOptions& options);
void StopPlay(Play* play);

// One pass at time now: input, a step, a frame when one is due and can go
// out, and what is on the screen told to the source. False once the game
// is to end: the player quit or the source ended it.
bool PlayPass(Play* play, uint64_t now);

// Passes until the game is to end or running is cleared, waiting between
// them on what the presentation and the source wait on and on the next
// frame's time (not at all when a frame can go at once).
void RunPlay(Play* play);

// ---- The local game driven frame by frame --------------------------------

// The terminal game's loop with its input given each frame and its output
// to standard output: what the tests, the benchmarks and the fuzzer drive.
struct TerminalLoop
{
    TerminalPresentation presentation;
    LocalSource source;
    Play play;
};

// Prepares the loop stepping physics from time start in the content (null:
// the default content): every key released, frames through Print until the
// presentation's writer is set.
void StartTerminalLoop(TerminalLoop* loop, const Content* content, Physics* physics, uint64_t start);
void StartTerminalLoop(TerminalLoop* loop, Physics* physics, uint64_t start);
// Frees the picture (not the physics).
void StopTerminalLoop(TerminalLoop* loop);

// Bytes RunTerminalFrame can take in the next frame.
int GetInputRoom(const TerminalLoop* loop);

// One frame at time now: input holds the count bytes read this frame, null
// when there was nothing; the terminal is columns x rows. False when a quit
// key was read.
bool RunTerminalFrame(TerminalLoop* loop, uint64_t now, const void* input, int count, int columns, int rows);

// ---- The games --------------------------------------------------------------

// main's status when the window cannot open (./play then starts the
// terminal game).
constexpr int EXIT_NO_WINDOW = 3;

struct GameOptions
{
    const char* content = nullptr;  // --content, or null to look for one
    TerminalOptions terminal;
    int fps = 0;       // --fps, for the local game
    std::string name;  // --name, the name others see in a served game
};

// The local game in this terminal and in a window; main's status.
int PlayInTerminal(const GameOptions& options);
int PlayInWindow(const GameOptions& options);

// A served game at the address, in this terminal or in a window (whose
// fonts and icon are the content's); main's status.
int PlayServed(const NetAddress& address, bool terminal, const GameOptions& options);
