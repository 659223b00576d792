#pragma once
// The front end: program entry and the choice of mode, the terminal game
// loop, loading and finding the content, the served and the joined game.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/content.h"
#include "physics/physics.h"
#include "render/render.h"
#include "term/term.h"

// Microseconds of the monotonic clock.
uint64_t GetTime();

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
    // frame_bytes (FRAME_BYTES), with what the terminal has said it can do
    // (TakeAnswers).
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
