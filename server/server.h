#pragma once
// The served game: one world that the server owns, every player's physics
// stepped by its own clock and every player's view drawn on a pool of
// threads and sent over the wire of net/; its options and its log.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/content.h"
#include "net/net.h"

// ---- Options -------------------------------------------------------------

// The fastest displays' rate: more frames a second are never seen.
constexpr int SERVE_MAX_FPS = 240;

// Who may edit the world (--edit): every player, none, or the players of
// these names (as they join: --name, by default their login names).
struct EditRights
{
    enum Who
    {
        everyone,
        nobody,
        listed,
    } who = everyone;
    std::vector<std::string> names;
};

// The most chat lines a picture may show (--chat-lines).
constexpr int SERVE_MAX_CHAT_LINES = 20;

// The journal compacts itself past this many edits unless told otherwise.
constexpr int SERVE_COMPACT_AT = 4096;

struct ServeOptions
{
    NetAddress address;
    int threads = 0;  // drawing threads; 0: one per core
    int fps = 30;     // frames a second per player at most
    int max_players = 64;
    EditRights edit;                    // --edit all|none|NAME,...
    std::string world;                  // --world FILE: the journal; empty: beside the content's game data
    std::string socket_group;           // --socket-group NAME: the group that may connect too
    bool compact = false;               // --compact: compact the journal and end
    int compact_at = SERVE_COMPACT_AT;  // --compact-at N
    // Every view is drawn a second time alone, in memory of its own and
    // without the tick's shared work, and a player whose two differ is
    // dropped: a check of that work, at twice the drawing.
    bool check_views = false;
    // The views of one tick share the water's shimmer (render/render.h's
    // ViewShare). Off: in the load script's mix it costs more than it
    // saves.
    bool share_views = false;
    // --still-water: the water drawn without its shimmer, so that a world
    // where nothing moves gives the same picture every frame (and sends no
    // changes for the water: fewer bytes on a slow link).
    bool still_water = false;
    int chat_lines = 5;  // --chat-lines N: chat lines a picture shows at most (0: none)
};

// Reads `-serve [ADDRESS] [--threads N] [--fps N] [--max-players N]
// [--edit WHO] [--world FILE] [--compact] [--compact-at N] [--share-views]
// [--check-views] [--socket-group NAME] [--chat-lines N] [--still-water]` (the
// -serve, -term
// and --content DIR arguments are skipped: main takes them). False with
// *error for anything else or a number out of its range.
bool ParseServeOptions(int argc, char* const* argv, ServeOptions* options, std::string* error);
// Writes the usage line.
void PrintServeUsage(FILE* out);

// Whether the player of that name (empty: not known) may edit.
bool MayEdit(const EditRights& rights, std::string_view name);

// ---- The world's files ---------------------------------------------------

// The files of a served world: the journal of its edits, its own game data
// beside it (WorldDataPath, store/store.h), which compaction writes, and
// the game data it starts from: its own once there, else the content's.
struct WorldFiles
{
    std::string journal;
    std::string data;
    std::string loaded;
};

// The files for the options (--world, else a journal beside the content's
// game data content_data).
WorldFiles FindWorldFiles(const ServeOptions& options, const std::string& content_data);
// The journal of a world served from content that is not the user's own
// working copy (installed, or found through the data directories): under
// $XDG_STATE_HOME/vornic (default ~/.local/state/vornic), made mode 0700
// when missing. False with *error when there is no such place to make.
bool FindStateJournal(std::string* path, std::string* error);

// ---- Serving -------------------------------------------------------------

// Serves the content at the options' address until running is cleared (a
// signal handler clears it), then tells every player why and ends; main's
// status: 0, or 1 with a message on standard error when it cannot start.
// From the start on everything it says is a line of its log on standard
// error. The content's terrain and world are those loaded from
// files.loaded: the meshes of its meshes/ folder the world does not hold
// are loaded into it (for the players' editors to place), the journal's
// edits are replayed over them, and the edits it accepts change them
// between frames; nothing else may change the content meanwhile.
int Serve(const ServeOptions& options, Content& content, const WorldFiles& files, const std::atomic<bool>& running);

// `-serve --compact`: the journal replayed over the content loaded from
// files.loaded (with the meshes the server loads), the edited world written
// into files.data and the journal emptied; main's status, what was done or
// why not on standard error.
int CompactWorld(const ServeOptions& options, Content& content, const WorldFiles& files);

// ---- The log -------------------------------------------------------------

// The server's log: one line per event on standard error, written without
// ever waiting for whoever reads it.
//
// Lines wait in a bounded buffer and go out as the output takes them. When
// the buffer is full, lines are dropped and counted until it has drained;
// then a line says how many were lost, and logging goes on.
struct ServeLog
{
    int fd = -1;           // a non-blocking way to the output
    bool own_fd = false;   // opened here, closed by CloseServeLog
    bool socket = false;   // written with send(MSG_DONTWAIT)
    bool gated = false;    // written only what poll says fits (no other way found)
    bool broken = false;   // the output is gone: lines are dropped silently
    std::string pending;   // whole lines not yet written
    size_t done = 0;       // bytes of pending written
    size_t limit = 65536;  // pending's bound
    uint64_t dropped = 0;  // lines lost since the last note
};

// Logs to fd (the server's standard error): a socket is written with
// MSG_DONTWAIT; a pipe, FIFO or terminal through a description of its own
// opened non-blocking, so that the one shared with other processes keeps
// its flags; a file as it is.
void OpenServeLog(ServeLog* log, int fd);
void CloseServeLog(ServeLog* log);

// Queues one line (the newline is added) and writes what the output takes.
void AddLogLine(ServeLog* log, const std::string& line);

// Writes what the output takes now; true when nothing waits any more.
bool FlushServeLog(ServeLog* log);

// True while lines wait for the output.
bool LogWaiting(const ServeLog& log);

// Writes what waits for at most wait microseconds: the last lines get a
// moment more when the output is slow, not for ever.
void DrainServeLog(ServeLog* log, uint64_t wait);
