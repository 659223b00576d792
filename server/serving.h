#pragma once
// The records of a running server and the functions its parts share: the
// connections (sockets, buffers, limits), the players in the world (their
// physics, poses and names), the frames (the drawing threads and what each
// player was sent), the chat and the text drawn over each view, each
// player's editor, and the loop that ties them.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "edit/edit.h"
#include "editor/editor.h"
#include "physics/physics.h"
#include "render/render.h"
#include "server/server.h"

struct Journal;

constexpr uint64_t SECOND = 1000000;
constexpr double INPUT_RATE = 400;            // messages a second a player may send, and as many at once
constexpr double EDIT_RATE = 10;              // edits a second a player may make, and as many at once
constexpr double CHAT_RATE = 1;               // chat lines a second a player may send
constexpr double CHAT_BURST = 3;              // and lines at once
constexpr uint64_t CHAT_SHOWN = 10 * SECOND;  // a chat line stays in the pictures this long

// Microseconds of the monotonic clock the whole server runs by.
uint64_t ServerTime();

// ---- Records -------------------------------------------------------------

// A connection: its socket and buffers, its rate limit, its hello.
struct Connection
{
    int fd = -1;
    int id = 0;             // the player's number in the log
    bool hello = false;     // said: a player from then on
    std::string name;       // the player's, unique among those in the world (CleanPlayerName)
    bool in_world = false;  // its joining told to everyone, its leaving not yet
    bool closing = false;   // bye queued: written, then the peer's close awaited
    uint64_t close_by = 0;
    uint64_t opened = 0;  // accepted then; the hello is due within a while

    std::vector<uint8_t> in;   // bytes read, not yet decoded
    std::vector<uint8_t> out;  // bytes being written
    size_t out_done = 0;
    bool watching_out = false;  // the poller is asked for room to write too

    double tokens = INPUT_RATE;  // messages it may send now
    uint64_t token_time = 0;
    double edit_tokens = EDIT_RATE;  // edits it may make now
    uint64_t edit_token_time = 0;
    double chat_tokens = CHAT_BURST;  // chat lines it may send now
    uint64_t chat_token_time = 0;
    // Messages other than frames (answers to edits, the number of players)
    // wait here while the player's frame is drawn (the frame goes into out
    // whole when it is made), then follow it.
    std::vector<uint8_t> after_frame;
    bool answer_waiting = false;  // an answer is not yet written to the socket
};

// The player in the world: its physics, what it asks of it, its slot in
// the pose table the others' views are drawn from.
struct Avatar
{
    Physics* physics = nullptr;
    int slot = -1;
    NetInput input = {};        // latest input
    bool jump_pending = false;  // a jump asked for and not yet taken
    uint64_t last_step = 0;
    uint8_t view = 0;  // NetViewBits the client asked for
};

// A frame to draw: what the main loop hands a worker.
struct FrameJob
{
    bool on = false;  // a worker has it
    uint32_t seq = 0;
    uint32_t base = 0;  // the newest frame acknowledged, the changes' base
    NetInput input = {};
    bool jump = false;
    bool jump_taken = false;  // by the step the worker made
    int width = 0, height = 0;
    int slot = 0;
    // The tick the frame is drawn at: its shimmer clock, and the share of
    // that tick's views (null: drawn alone) with its place in the pool's.
    double clock = 0;
    ViewShare* share = nullptr;
    int moment = -1;
    bool differs = false;  // from the view drawn alone (check_views)
    uint8_t view = 0;      // NetViewBits: the status line, the map
    int players = 0;       // in the world, for the status line
};

// The player's frames: what is asked of the next, those in flight, and
// what draws them (a worker's while the job is on).
struct Frames
{
    int width = 0, height = 0;  // cells of the next frame
    FramesInFlight flight;
    uint64_t next_due = 0;
    FrameJob job;

    Renderer* renderer = nullptr;  // the player's view, from frame to frame
    // check_views: the same view drawn again alone, in memory of its own.
    Renderer* alone = nullptr;
    std::vector<AnsiCell> alone_cells;
    PhysicsIO io = {};
    FrameRing ring;              // the frames sent lately, the bases of the next
    std::vector<uint8_t> bytes;  // the FRAME message made
};

// A command to the player's editor, as the wire gave it.
struct EditorCall
{
    EditorCommand command = EditorCommand::Toggle;
    int pointer[2] = {-1, -1};  // -1 -1: the pointer stays where it is
};

// The editor the server runs for the player, whose client has no world to
// pick in. Guarded as the player's frames are: the main loop's while no
// frame of the player is on the way, the drawing thread's while one is (it
// picks under the pointer and draws the marker and the status line).
struct PlayerEditor
{
    EditorState state;
    std::vector<EditorCall> waiting;  // came while a frame was on the way
};

struct Player
{
    Connection connection;
    Avatar avatar;
    Frames frames;
    PlayerEditor editor;
};

// The pose table every view reads the other players from.
struct Poses
{
    std::mutex lock;
    std::vector<OtherPlayer> pose;  // by slot
    std::vector<bool> active;       // shown in the others' views
    std::vector<std::string> name;  // shown above the sprite (EscapePeerText of the name)
    std::vector<bool> taken;        // held by a player, until its last frame is done
};

// A line of text in the players' pictures for a while: a chat line, a
// player joining or leaving, or a notice to one player.
struct ChatLine
{
    uint64_t until = 0;  // shown until then
    int to = 0;          // the id of the one connection it is for; 0: everyone
    std::string text;    // inert (EscapePeerText)
};

// The lines shown now, newest last, which the drawing threads read.
struct ChatBoard
{
    std::mutex lock;
    std::deque<ChatLine> lines;
    int shown = 0;  // lines a picture shows at most (--chat-lines)
};

// What a drawing thread keeps from view to view for the text it draws.
struct ViewText
{
    std::vector<std::string> names;  // of the players near, as NearPlayers gives them
    std::vector<int> order;          // farthest first
    std::vector<std::string> lines;  // the chat lines for this view
    std::vector<std::string> rows;   // those lines cut to the picture's width
};

// With share_views, the views of one tick share the water's shimmer. A
// share is set to another tick only while no frame drawn with it is on the
// way, so the ticks take turns in a few of them.
struct SharedMoment
{
    ViewShare* share = nullptr;
    uint64_t tick = UINT64_MAX;
    int drawing = 0;  // frames on the way drawn with it (main loop's)
};

// A drawing thread with no frame to draw.
struct PoolSleeper
{
    std::condition_variable wake;
    bool told = false;  // a frame waits for it
};

// The drawing threads: players queued, their frames made, each thread's
// views drawn in its scratch, the main loop woken through an eventfd.
// Every frame of one tick is drawn at the tick's shimmer clock. A frame
// waits for a thread that is drawing while no more frames wait than
// threads draw, else the thread that slept least (on the warmest core) is
// woken: few cores draw frame after frame, the others stay asleep.
struct DrawingPool
{
    static constexpr int kMoments = 3;
    Poses* poses = nullptr;
    const Content* content = nullptr;
    const EditState* edits = nullptr;  // the world's instance numbers, for the editors' picks
    uint64_t start = 0;                // the shimmer clock's zero
    uint64_t period = 0;               // a tick
    bool check_views = false;
    SharedMoment moments[kMoments];  // with share_views
    ChatBoard* chat = nullptr;
    int wake_fd = -1;
    std::mutex lock;
    std::deque<Player*> todo;
    int awake = 0;                                       // threads drawing or told to
    std::vector<PoolSleeper*> sleeping;                  // the latest last
    std::vector<std::unique_ptr<PoolSleeper>> sleepers;  // one a thread
    std::vector<Player*> done;
    bool stop = false;
    std::vector<std::thread> threads;
};

// An edit read from a player, waiting for a moment when no frame is drawn,
// or a refusal waiting behind the edits before it: every edit is answered
// in the order it came.
struct QueuedEdit
{
    int player = 0;       // the connection's id
    bool editor = false;  // made by the player's editor: answered on its status line
    uint32_t seq = 0;
    Edit edit;
    std::string refusal;
};

// The world the server edits: its edit state, the journal that keeps every
// accepted edit, the edits waiting, and when it compacts.
struct ServedWorld
{
    EditState* state = nullptr;
    Journal* journal = nullptr;  // null: no edit can be kept, so none is taken
    std::string refusal;         // why every edit is refused, when one is
    std::deque<QueuedEdit> queue;
    int compact_at = SERVE_COMPACT_AT;
    uint64_t compact_again = 0;  // after a compaction failed, not before then
};

struct Server
{
    ServeOptions options;
    const Content* content = nullptr;
    const std::atomic<bool>* running = nullptr;
    ServeLog* log = nullptr;
    bool log_watched = false;
    int listen_fd = -1;
    int epoll_fd = -1;
    bool accept_paused = false;      // out of descriptors: the listening socket is not watched
    uint64_t accept_again = 0;       // when accept is tried again anyway
    bool out_of_files_told = false;  // the shortage is in the log
    uint64_t period = 0;             // microseconds from frame to frame
    int last_id = 0;
    Poses poses;
    ChatBoard chat;
    DrawingPool pool;
    std::vector<std::unique_ptr<Player>> players;
    int in_world = 0;  // players in the world, as they were last told
    ServedWorld world;
    std::vector<std::string> meshes;  // those the players' editors may place, loaded at the start
};

// ---- Connections (connection.cpp) ----------------------------------------

// Sets what the poller watches fd for, with what as its mark.
void Watch(Server* server, int fd, uint32_t events, void* what, int op);
// Takes every connection waiting.
void AcceptConnections(Server* server);
// Accepting again, after descriptors ran out.
void ResumeAccepting(Server* server);
// Writes what the socket takes; a connection whose bye is out is shut for
// writing.
void FlushConnection(Server* server, Player* p);
// Reads what came and handles each whole message (HandleMessage).
void ReadConnection(Server* server, Player* p);
// The one way a connection is dropped: the reason in the log and in a bye
// to it, the player out of the others' views, the connection let close.
void DropConnection(Server* server, Player* p, const std::string& reason);
void CloseConnection(Server* server, Player* p);
// What a whole message from the connection does (server.cpp).
void HandleMessage(Server* server, Player* p, const NetMessage& msg);
// Takes one message from the connection's rate; false when it has none.
bool TakeToken(Connection* c, uint64_t now);
// Connections and players that are not closing: those who said hello
// (players true) or those yet to.
int CountConnections(const Server& server, bool players);
// A line of the log about the player.
void LogPlayer(Server* server, const Player* p, const std::string& what);

// ---- Players (players.cpp) -----------------------------------------------

// The player enters the world at a start place of its own.
bool EnterWorld(Server* server, Player* p, uint64_t now);
// The player goes from the others' views; its slot stays taken until
// FreeAvatar.
void LeaveWorld(Server* server, Player* p);
void FreeAvatar(Server* server, Player* p);
// One physics step to time now with the given input; the pose goes into
// the table. The worker's while it draws the player, the main loop's
// otherwise.
void StepAvatar(const Content& content, Poses* poses, Physics* physics, int slot, const NetInput& input, bool jump,
                uint64_t now, PhysicsIO* io);
// A player without a frame on the way still moves in the others' views.
void StepIdle(Server* server, Player* p, uint64_t now);
// The players near enough to the one at pos to be in its picture, and
// their names in the same order when names is not null.
void NearPlayers(Poses* poses, int slot, const float pos[3], std::vector<OtherPlayer>* near,
                 std::vector<std::string>* names = nullptr);

// ---- Names and chat (chat.cpp) ---------------------------------------------

// The player's name from its hello: cleaned and made unique among those in
// the world; false with *why (the bye's reason) for one that is refused.
bool NamePlayer(Server* server, Player* p, std::string_view asked, std::string* why);
// The player is in the world: everyone is told, and told the number of
// players.
void PlayerJoined(Server* server, Player* p);
// The player is gone from the world (once, after PlayerJoined).
void PlayerLeft(Server* server, Player* p);
// A chat line from the player: shown to everyone and logged, or refused
// with a notice to the player alone when it sends too many.
void TakeChat(Server* server, Player* p, const NetMessage& msg);
// Lines whose time is up leave the board.
void ExpireChat(Server* server, uint64_t now);

// ---- Text over each view (overlay.cpp) -------------------------------------

// Draws into the view r has just drawn (cells, width x height) the names of
// the others near (in the order of NearPlayers, text->names) above their
// sprites, nearer over farther, and the chat lines for player viewer at the
// bottom, above the row the client keeps for its own entry line. A drawing
// thread's.
void DrawViewText(DrawingPool* pool, ViewText* text, const Renderer* r, int viewer,
                  const std::vector<OtherPlayer>& others, float yaw, AnsiCell* cells, int width, int height);

// ---- The players' editors (editing.cpp) -----------------------------------

// The meshes of the content's meshes/ folder loaded into its world, before
// the journal is replayed (a place edit may name any of them), for the
// players' editors to place; *problems says those that cannot be read, a
// line each.
std::vector<std::string> LoadPlaceableMeshes(Content* content, std::string* problems);
// The player's editor with those meshes, in walking mode.
void StartEditor(Server* server, Player* p);
// A command from the player (message EDITOR): run now, or once the
// player's frame on the way is made.
void TakeEditorCommand(Server* server, Player* p, const NetMessage& msg);
// The commands that came while the player's frame was on the way, run now
// that it is made.
void RunWaitingCommands(Server* server, Player* p);
// In edit mode, the point under the pointer picked in the view r has just
// drawn, the marker drawn over it and the editor's status line over the
// top row (a reason it has no room for on the row below). A drawing
// thread's.
void DrawEditorView(DrawingPool* pool, PlayerEditor* editor, const Renderer* r, AnsiCell* cells, int width, int height);

// ---- The map (status.cpp) ---------------------------------------------------

// The map of the whole world in place of the view of the player in slot,
// who stands at io's position looking along its yaw, with every other
// player in the world. A drawing thread's.
void DrawPlayerMap(DrawingPool* pool, int slot, const PhysicsIO& io, std::vector<OtherPlayer>* others, AnsiCell* cells,
                   int width, int height);

// ---- The world (world.cpp) -----------------------------------------------

// Opens the world's journal as the options and files say, replays it over
// the content and takes the world's edit state; false with *error (the
// start refused) otherwise. *note says what a careful operator should see:
// editing off, and why.
bool OpenServedWorld(Server* server, const WorldFiles& files, std::string* note, std::string* error);
void CloseServedWorld(ServedWorld* world);
// An edit from the player: refused at once when the player may not edit or
// has made too many, else queued for the next moment between frames.
void TakeEdit(Server* server, Player* p, const NetMessage& msg);
// The same for an edit the player's editor made (the main loop's while no
// frame of the player is on the way): answered on the editor's status line.
void TakeEditorEdit(Server* server, Player* p, const Edit& edit);
// True while edits wait, or a compaction is due: no frame is started then,
// so that the world changes while no thread draws it.
bool WorldWaiting(const Server& server);
// With no frame being drawn: the edits waiting are checked, committed to
// the journal, applied and answered, in the order they came; then the
// journal is compacted when it has grown past its bound.
void ChangeWorld(Server* server);

// ---- Frames (frames.cpp) -------------------------------------------------

// Starts the drawing threads at the server's options; false with *error
// when it cannot.
bool StartPool(Server* server, std::string* error);
// Waits for the jobs on the way and ends the threads.
void StopPool(Server* server);
// The player's next frame is drawn when it is due and the client may take
// one; a player without a frame on the way still moves.
void PaceFrames(Server* server, Player* p, uint64_t now);
// True when the player may be sent a frame (when it is due).
bool ReadyForFrame(const Player& p);
// The frames made since the last call go out.
void SendMadeFrames(Server* server);
// Whether the player has taken no frame for too long.
bool Stalled(const Player& p, uint64_t now);
// The player's renderer, and the pace of its frames at the server's rate.
bool StartFrames(Server* server, Player* p, uint64_t now);
void FreeFrames(Player* p);
