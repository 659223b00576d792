#pragma once
// Playing over a connection: the wire protocol between a server that owns
// the world and renders every player's view, and the thin clients that show
// the cells and send the player's input; addresses and sockets.
//
// The wire (version 5). A connection carries messages both ways, each
//
//     u32 length | u8 type | payload (length - 1 bytes)
//
// all integers little-endian, floats IEEE 754 single precision in the same
// byte order. A length of 0, an unknown type, a payload of the wrong size or
// a length above the receiver's limit is malformed and ends the connection.
//
//   client -> server (at most NET_MAX_CLIENT_MESSAGE bytes of length):
//     1 HELLO   "VRNC" | u16 version | u16 columns | u16 rows | UTF-8 name
//               (at most NET_MAX_NAME_BYTES; none: the server names it)  first, once
//     2 INPUT   u32 seq | f32 x_force | f32 y_force | f32 torque | u8 jump
//     3 SIZE    u16 columns | u16 rows
//     4 ACK     u32 frame seq              the frame is on the screen
//     6 BYE     UTF-8 reason (at most NET_MAX_REASON bytes)
//     7 EDIT    u32 edit seq | the edit's bytes (EncodeEdit, edit/edit.h)
//     9 CHAT    UTF-8 line (at most NET_MAX_CHAT_BYTES) for every player
//    11 EDITOR  u8 command | i16 pointer column | i16 pointer row
//    12 VIEW    u8 bits: 1 the status line, 2 the map (no others)
//   server -> client (at most NET_MAX_SERVER_MESSAGE bytes of length):
//     5 FRAME   u32 seq | u32 base | u32 input seq | u16 width | u16 height |
//               u8 flags | u32 raw size | body
//     6 BYE     UTF-8 reason
//     8 ANSWER  u32 edit seq | u8 1 | u64 order       the edit is kept
//               u32 edit seq | u8 0 | UTF-8 reason    the edit is refused
//    10 PLAYERS u16 players in the world, the player among them
//
// The hello's first ten bytes keep their layout from version to version, so
// that any server reads the version of any client: a server refuses another
// version with a bye that begins "this server speaks protocol version S, the
// client C". (Servers of version 3 and before take exactly ten bytes and
// refuse a longer hello as malformed; the client says what that means.)
//
// The name in the hello is the player's as others see it. The server
// refuses one that is not well-formed UTF-8 or holds a character that acts
// (CleanPlayerName), cuts it to PLAYER_NAME_CHARS code points and makes it
// unique among the players in (a second "ann" is "ann 2").
//
// CHAT is a line for every player: the server cuts it to CHAT_CHARS code
// points, makes what would act visible (EscapePeerText), takes at most
// three lines at once and one a second after that, and draws each line,
// "name: text", into every player's picture for a few seconds; a line over
// the rate is not shown to the others, and its sender's picture says so.
// PLAYERS comes after the hello and whenever the number changes.
//
// VIEW says what the player's pictures show over or instead of the world,
// from the next frame on: with bit 1 the status line on the top row (the
// place, the heading, the position, the number of players), with bit 2
// the map of the whole world in place of the view. None is shown until the
// client asks.
//
// INPUT carries what the player asks of the physics, composed by the client
// from its own keyboard and mouse state: forces within +-4, finite; jump 1
// while a jump is wanted. Its seq counts the client's input messages.
//
// EDIT asks for one change of the world; its seq counts the client's edits.
// Bytes that do not decode as an edit are malformed. The server answers
// every edit it reads, in the order it read them: accepted with the order
// number it gave the edit among all edits of the world (committed to its
// journal before the answer goes), or refused with the reason (no right to
// edit, too many edits, an edit that does not apply). The world's change
// shows in the frames that follow; nothing else says it.
//
// EDITOR is a command to the player's editor, which the server runs (the
// client has no world to pick in): the command one of editor/editor.h's
// EditorCommand values (below NET_EDITOR_COMMANDS), the pointer the cell it
// acts at, row 0 at the bottom, or -1 -1 for none (the pointer the server
// keeps, at first the picture's centre). The server draws edit mode's marker
// and status line into that player's frames; an edit a command makes is
// checked, kept and refused as an EDIT is, its answer shown on the status
// line rather than sent.
//
// FRAME: width x height cells (1 to 14400 of them), row 0 the bottom row.
// Frames are numbered 1, 2, ... by seq. The raw body is
//
//     i8 dx | i8 dy | varint run count | runs | glyphs | fgs | bgs
//
// a run being varint skip | varint count (>= 1), skip counting the cells
// left alone since the end of the run before (or the grid's start), cells
// in row order; then the glyphs of every cell the runs cover, their
// foreground indices, their background indices (planes compress better than
// cells). The runs change frame base (one the client acknowledged, at most
// NET_FRAME_RING - 1 frames before this one, of the same size) moved by dx
// columns and dy rows, cells moved in from outside being zero: walking
// scrolls the picture by whole cells. Flag 1 (full): no base (0), no move,
// one run over every cell. Flag 2: the body is zlib-compressed and inflates
// to raw size bytes. Varints are 7 bits a byte, low first, at most 3 bytes.
// Input seq is the last INPUT the server had taken into the physics when it
// made the frame.
//
// Pacing: the server may send frame n + 1 before frame n is acknowledged,
// up to a window of frames in flight sized from the least round trip seen
// lately (at most NET_MAX_IN_FLIGHT), and at most at its frame rate; so a
// link with a long round trip still gets every frame, and a slow one fewer
// frames, never old ones. Each frame is the change from the newest frame
// acknowledged, or whole when there is none, or it is of another size or no
// longer kept. An acknowledgement says the frame is on the screen and
// answers for the frames before it; one older than the newest is ignored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/render.h"

struct Edit;

constexpr uint16_t NET_VERSION = 5;
constexpr uint32_t NET_MAX_CLIENT_MESSAGE = 512;
constexpr uint32_t NET_MAX_SERVER_MESSAGE = 65536;
constexpr int NET_MAX_REASON = 200;
constexpr int NET_MAX_CELLS = CELL_BUDGET;  // the picture's budget: a frame is at most that
constexpr float NET_MAX_FORCE = 4.0f;
constexpr int NET_MAX_NAME_BYTES = 96;   // a hello's name on the wire
constexpr int NET_MAX_CHAT_BYTES = 480;  // a chat line on the wire
constexpr int NET_EDITOR_COMMANDS = 17;  // the editor's commands (EditorCommand) the wire carries

// A player's name: at most this many code points, and as many bytes as the
// journal takes of an author's name.
constexpr int PLAYER_NAME_CHARS = 24;
constexpr int PLAYER_NAME_BYTES = 64;
// A chat line: at most this many code points.
constexpr int CHAT_CHARS = 120;

enum NetType : uint8_t
{
    NET_HELLO = 1,
    NET_INPUT = 2,
    NET_SIZE = 3,
    NET_ACK = 4,
    NET_FRAME = 5,
    NET_BYE = 6,
    NET_EDIT = 7,
    NET_ANSWER = 8,
    NET_CHAT = 9,
    NET_PLAYERS = 10,
    NET_EDITOR = 11,
    NET_VIEW = 12,
};

// The bits of a VIEW message.
enum NetViewBits : uint8_t
{
    NET_VIEW_STATUS_LINE = 1,
    NET_VIEW_MAP = 2,
    NET_VIEW_ALL = NET_VIEW_STATUS_LINE | NET_VIEW_MAP,
};

enum NetFrameFlags : uint8_t
{
    NET_FRAME_FULL = 1,
    NET_FRAME_ZLIB = 2,
};

// What the player asks of the physics.
struct NetInput
{
    uint32_t seq;
    float x_force;
    float y_force;
    float torque;
    bool jump;
};

// One decoded message; pointers point into the bytes it was decoded from.
struct NetMessage
{
    NetType type;
    uint16_t version;     // HELLO
    int players;          // PLAYERS
    uint8_t view;         // VIEW: NetViewBits
    int columns, rows;    // HELLO, SIZE
    NetInput input;       // INPUT
    uint32_t seq;         // ACK, FRAME, EDIT, ANSWER
    uint32_t base;        // FRAME: the frame it changes, 0 for none
    uint32_t input_seq;   // FRAME
    int width, height;    // FRAME
    uint8_t flags;        // FRAME
    uint32_t raw_size;    // FRAME
    bool accepted;        // ANSWER
    uint64_t order;       // ANSWER, accepted
    uint8_t command;      // EDITOR
    int pointer[2];       // EDITOR: column, row from the bottom; -1 -1 for none
    const uint8_t* body;  // FRAME body, BYE reason, EDIT bytes, ANSWER refusal, HELLO name, CHAT line
    size_t body_size;
};

enum class NetTake
{
    message,     // one message decoded; *used bytes consumed
    incomplete,  // more bytes needed
    malformed,   // *error says why; the connection is to be closed
};

// Decodes the message at the start of data (size bytes) whose length may be
// at most max_length. Never reads beyond data + size.
NetTake TakeMessage(const uint8_t* data, size_t size, uint32_t max_length, NetMessage* msg, size_t* used,
                    std::string* error);

// Encoders: each appends one whole message to out.
// The hello's name is cut to NET_MAX_NAME_BYTES.
void PutHello(std::vector<uint8_t>* out, uint16_t version, int columns, int rows, std::string_view name = {});
void PutInput(std::vector<uint8_t>* out, const NetInput& input);
void PutSize(std::vector<uint8_t>* out, int columns, int rows);
void PutAck(std::vector<uint8_t>* out, uint32_t seq);
void PutBye(std::vector<uint8_t>* out, const char* reason);
// An edit's bytes (EncodeEdit) as edit seq.
void PutEdit(std::vector<uint8_t>* out, uint32_t seq, std::string_view edit);
// The answer to edit seq: accepted as the world's edit number order, or
// refused with the reason (cut to NET_MAX_REASON bytes).
void PutAnswer(std::vector<uint8_t>* out, uint32_t seq, bool accepted, uint64_t order, std::string_view reason);
// A chat line, cut to NET_MAX_CHAT_BYTES.
void PutChat(std::vector<uint8_t>* out, std::string_view line);
// The number of players in the world (up to 65535).
void PutPlayers(std::vector<uint8_t>* out, int players);
// A command to the player's editor at the pointer's cell (cx, cy), row 0 at
// the bottom, each kept within -1 to 32767 (-1 -1: no pointer).
void PutEditorCommand(std::vector<uint8_t>* out, uint8_t command, int cx, int cy);
// What the player's pictures show: NetViewBits (others are left out).
void PutView(std::vector<uint8_t>* out, uint8_t bits);

// ---- Frames -------------------------------------------------------------

struct FrameCoder;  // zlib state and scratch, reused from frame to frame

FrameCoder* CreateFrameCoder();
void DeleteFrameCoder(FrameCoder* coder);

// Frames each side keeps. A frame's base is one of the NET_FRAME_RING - 1
// frames before it, so no more than NET_MAX_IN_FLIGHT are ever in flight.
constexpr int NET_FRAME_RING = 8;
constexpr int NET_MAX_IN_FLIGHT = NET_FRAME_RING - 1;

// One frame as a side keeps it.
struct KeptFrame
{
    uint32_t seq = 0;  // 0: none
    int width = 0, height = 0;
    std::vector<AnsiCell> cells;
    // The sender's: the picture's move since frame seq - 1, when known.
    bool moved = false;
    int dx = 0, dy = 0;
};

// The frames a side keeps, found by their seq.
struct FrameRing
{
    KeptFrame frames[NET_FRAME_RING];
};

// Frame seq of width x height cells, or null when it is not kept (never
// was, or left the ring) or of another size.
const KeptFrame* FindKeptFrame(const FrameRing& ring, uint32_t seq, int width, int height);
// Room for frame seq of width x height cells (the cells are the caller's to
// write): one that held a frame older than keep_from, or none yet, or seq
// itself. The frames from keep_from on stay kept; null when NET_FRAME_RING
// of them are.
KeptFrame* KeepFrame(FrameRing* ring, uint32_t seq, uint32_t keep_from, int width, int height);

// The sender's room for frame seq of width x height cells, to be drawn
// into, and in *base the frame it is the change from: acked (the newest
// frame acknowledged) when that is kept at this size, else null for a
// whole frame. The frames from acked on stay kept (those in flight may be
// acknowledged next).
KeptFrame* KeepSentFrame(FrameRing* ring, uint32_t seq, uint32_t acked, int width, int height, const KeptFrame** base);

// Appends the FRAME message of cur (width x height cells) to out: the
// changes against base (a kept frame of the same size), or every cell when
// base is null, compressed when that is smaller.
void PutFrame(FrameCoder* coder, std::vector<uint8_t>* out, uint32_t seq, uint32_t input_seq, const KeptFrame* base,
              const AnsiCell* cur, int width, int height);
// The same for a frame of the sender's ring (KeepSentFrame), drawn: its
// move since the frame before it is noted, and the picture's move from an
// older base is looked for where the frames between moved it (walking
// scrolls the picture further than one frame's search reaches).
void PutSentFrame(FrameCoder* coder, std::vector<uint8_t>* out, const FrameRing& ring, KeptFrame* frame,
                  const KeptFrame* base, uint32_t input_seq);

// Applies a decoded FRAME to grid, which holds the previous frame of the
// same size (or anything for a full frame) and room for msg.width x
// msg.height cells. False (grid partly written, *error saying why) when the
// body is damaged: bad compression, a wrong raw size, runs beyond the grid,
// a change frame of a new size (has_prev false or another size).
bool ApplyFrame(FrameCoder* coder, const NetMessage& msg, bool has_prev, int prev_width, int prev_height,
                AnsiCell* grid, std::string* error);

// The frames a client took, the bases of the frames to come.
struct ReceivedFrames
{
    FrameRing ring;
    const KeptFrame* newest = nullptr;  // the newest frame taken
};

enum class FrameTake
{
    taken,    // the frame is the newest
    stale,    // older than the newest: left alone
    damaged,  // *error says why
};

// Takes a decoded FRAME: its base's cells changed as it says (or all of
// them, for a full frame) into a kept frame of its own, which becomes the
// newest, the frames that may be bases later kept.
FrameTake TakeFrame(ReceivedFrames* frames, FrameCoder* coder, const NetMessage& msg, std::string* error);

// ---- Frames in flight ------------------------------------------------------

// The sender's frames sent and acknowledged, and its window: as many frames
// in flight as the least round trip seen lately takes at the frame rate,
// and one more.
struct FramesInFlight
{
    uint64_t period = 0;                    // microseconds from frame to frame
    uint32_t sent = 0;                      // the last frame sent
    uint32_t acked = 0;                     // the newest frame acknowledged
    int window = 1;                         // frames that may be in flight
    uint64_t sent_at[NET_FRAME_RING] = {};  // of the frames in flight, by seq % NET_FRAME_RING
    uint64_t last_sent = 0;                 // when the last frame was sent
    uint64_t answered = 0;                  // the last acknowledgement, or the first frame sent into an empty flight
    // The least round trip of this while and of the one before (0: none).
    uint64_t least = 0, least_before = 0, while_ends = 0;
};

// Frames in flight: fewer than the window, so the next may go.
bool MaySendFrame(const FramesInFlight& f);
// Frame seq (the one after the last sent) went out at time now.
void FrameSent(FramesInFlight* f, uint32_t seq, uint64_t now);

enum class AckTake
{
    news,        // the newest acknowledgement: frames left the flight
    old,         // not newer than the newest: nothing changes
    never_sent,  // names a frame not sent
};

// Takes the acknowledgement of frame seq at time now: the round trip of a
// new one sizes the window.
AckTake TakeAck(FramesInFlight* f, uint32_t seq, uint64_t now);
// True when seq is an acknowledgement owed: of a frame in flight.
bool AckOwed(const FramesInFlight& f, uint32_t seq);
// True when frames have been in flight for longer than limit with no
// acknowledgement.
bool FlightStalled(const FramesInFlight& f, uint64_t now, uint64_t limit);

// ---- Text from a peer ----------------------------------------------------

// The text as one inert line, for whatever a peer says that reaches a
// terminal or a log: well-formed UTF-8 that shows is kept; a backslash, the
// controls (C0, DEL, C1), the line and paragraph separators and the
// bidirectional controls become escapes (\n \r \t \\, \xHH for the other
// ASCII controls and for each byte that is not well-formed UTF-8, \uHHHH for
// the rest), so the result holds no control byte and is valid UTF-8.
std::string EscapePeerText(std::string_view text);

// The text cut to at most chars code points and bytes bytes, at a code
// point (a byte that is not well-formed UTF-8 counts as one).
std::string CutText(std::string_view text, int chars, size_t bytes);

// ---- Players' names --------------------------------------------------------

// The name a player goes by, as the server takes it: false with *why for
// one that is not well-formed UTF-8 or holds a character that acts (those
// EscapePeerText escapes, but for the backslash); else *name is it without
// blanks at either end, cut to PLAYER_NAME_CHARS code points and
// PLAYER_NAME_BYTES bytes, and "player" for none.
bool CleanPlayerName(std::string_view text, std::string* name, std::string* why);

// What every player is shown of a chat line from the player of that name
// (CleanPlayerName's): "name: line", the line cut to CHAT_CHARS code points,
// both made inert (EscapePeerText); empty for a line of blanks alone, which
// shows nothing.
std::string ComposeChatLine(std::string_view name, std::string_view line);

// The name of the user running this: the login name of the real user id,
// else $USER, else "player" (any of them that CleanPlayerName refuses is
// passed over).
std::string DefaultPlayerName();

// ---- Addresses and sockets ----------------------------------------------

struct NetAddress
{
    bool tcp = false;
    std::string path;  // unix socket
    std::string host;  // tcp
    std::string port;
    bool is_default = false;
    bool tmp_dir = false;  // the default under /tmp, whose directory the server makes

    std::string Text() const;  // "unix:PATH" or "tcp:HOST:PORT"
};

// "unix:PATH", "tcp:HOST:PORT" ("tcp:[::1]:PORT" for IPv6), or null/empty
// for the default: "$XDG_RUNTIME_DIR/vornic.sock", else
// "/tmp/vornic-UID/vornic.sock" (a relative XDG_RUNTIME_DIR counts as
// unset, as the XDG rules have it). False with *error for anything else.
bool ParseAddress(const char* text, NetAddress* address, std::string* error);

// A listening socket and, for a unix address, the socket file it made,
// known by device and inode.
struct NetListener
{
    int fd = -1;
    std::string path;  // "" for tcp
    uint64_t device = 0, inode = 0;
};

// Listens at the address: a unix socket reachable by this user alone (the
// default's directory must be this user's, not reachable by others, and
// not a symbolic link; the one under /tmp is made so; a stale socket file
// is replaced, a live server's is not), or a TCP port. The socket is
// non-blocking. False with *error.
bool ListenAt(const NetAddress& address, NetListener* listener, std::string* error);
// Opens the listener's unix socket file to a group: the group named owns
// it and may connect (mode 0660), as the guests of a service are given its
// group. False with *error for a tcp listener or a group unknown or not
// this user's to give.
bool ShareSocketWithGroup(const NetListener& listener, const std::string& group, std::string* error);
// Closes the socket and removes its socket file, if the path still names
// the file it made (another server's in its place is left alone).
void CloseListener(NetListener* listener);

// Connects (blocking) and returns the socket, or -1 with *error. The
// default address's directory is checked as the server checks it first: a
// socket in a directory others could write is anyone's, and is refused.
int ConnectTo(const NetAddress& address, std::string* error);

bool SetNonBlocking(int fd);

// Writes what the socket takes now from data + *done up to size without
// waiting; false when the connection is broken.
bool WriteSome(int fd, const std::vector<uint8_t>& data, size_t* done);

// ---- The player's session ------------------------------------------------

// How long a server has to answer the hello, with a frame or a bye
// (microseconds): as long as the server gives a connection to say it.
constexpr uint64_t NET_ANSWER_WAIT = 10000000;

// The server's answer to one of the session's edits.
struct EditAnswer
{
    uint32_t seq = 0;       // the edit's, as SendEdit gave it
    bool accepted = false;  // kept: the frames to come show it
    uint64_t order = 0;     // accepted: its number among the world's edits
    std::string reason;     // refused: why, as the server said it (not yet made inert)
};

// A player's connection to a server, the same for the terminal, the window
// and the load generator: what goes out, what came in, the newest frame.
struct JoinSession
{
    int fd = -1;
    FrameCoder* coder = nullptr;
    std::vector<uint8_t> in;  // bytes received; the first in_used are decoded
    size_t in_used = 0;
    std::vector<uint8_t> out;  // bytes to send; the first out_done are sent
    size_t out_done = 0;
    uint64_t received = 0;  // bytes read from the server so far

    // The newest frame decoded: width x height cells, row 0 the bottom one,
    // and those kept as the bases of the frames to come.
    ReceivedFrames kept;
    const AnsiCell* cells = nullptr;
    int width = 0, height = 0;
    uint64_t frames = 0;  // frames decoded
    uint32_t frame_seq = 0;
    uint32_t frame_input_seq = 0;  // the last input the server had taken into it

    bool hello = false;           // said
    size_t hello_name = 0;        // bytes of the name it carried
    uint64_t hello_at = 0;        // when
    int columns = -1, rows = -1;  // size last told to the server
    NetInput last_input = {};
    bool sent_any = false;
    uint32_t input_seq = 0;  // of the last input sent
    uint32_t edit_seq = 0;   // of the last edit sent
    uint32_t answered = 0;   // the last edit answered

    // The answers to the edits sent, in the order they came; the caller
    // takes them from here.
    std::vector<EditAnswer> answers;

    std::string name;  // sent in the hello; empty: the server names the player
    int players = -1;  // in the world, as the server last said; -1: not yet said
    uint8_t view = 0;  // NetViewBits last sent

    std::string ended;  // why the game ended, from the server's side
};

enum class JoinEvent
{
    none,   // nothing more to read now
    frame,  // a new frame is decoded
    ended,  // the server ended the game or went away (ended says why)
};

// Connects (blocking) and makes the socket non-blocking; false with *error.
bool ConnectSession(JoinSession* s, const NetAddress& address, std::string* error);
void CloseSession(JoinSession* s);

// Queue messages (FlushSession sends them): the hello with the picture's
// size and the session's name, at time now (microseconds of a monotonic clock); an input when it
// differs from the last one sent; a size when it changed.
void SayHello(JoinSession* s, int columns, int rows, uint64_t now);
void SendInput(JoinSession* s, NetInput input);
void SendSize(JoinSession* s, int columns, int rows);
// A chat line for every player (cut to CHAT_CHARS code points); false for
// a blank one, which is not sent.
bool SendChat(JoinSession* s, std::string_view line);
// What the pictures are to show (NetViewBits), when it changed.
void SendView(JoinSession* s, uint8_t bits);
// An edit, numbered by the session: its seq (1, 2, ...), which the answer in
// answers names; 0 for an edit that does not encode (nothing is sent).
uint32_t SendEdit(JoinSession* s, const Edit& edit);
// A command to the editor the server runs for the player (EditorCommand's
// value; the session does not know the editor) at the pointer's cell (cx,
// cy) of the picture, row 0 at the bottom; -1 -1 when there is no pointer
// (a terminal without mouse reports): the server keeps its own, which the
// pointer commands move. Its edits are answered on the status line the
// server draws, not in answers.
void SendEditorCommand(JoinSession* s, uint8_t command, int cx, int cy);
// Frame seq is on the screen. Decoding a frame and showing it are apart:
// the caller says when the picture is shown, and the acknowledgement, the
// server's pace, goes then.
void AcknowledgeFrame(JoinSession* s, uint32_t seq);
// False when the connection broke (ended says so).
bool FlushSession(JoinSession* s);
// The player leaves: the bye with the reason, sent as far as the socket
// takes it now.
void SayBye(JoinSession* s, const char* reason);

// Reads and decodes without waiting, one frame at a time, at time now;
// answers to edits go into answers on the way. A server that answers the hello with neither a frame nor a bye within
// NET_ANSWER_WAIT ends the game.
JoinEvent ReceiveSession(JoinSession* s, uint64_t now);
