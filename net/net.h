#pragma once
// Playing over a connection: the wire protocol between a server that owns
// the world and renders every player's view, and the thin clients that show
// the cells and send the player's input; addresses and sockets.
//
// The wire (version 1). A connection carries messages both ways, each
//
//     u32 length | u8 type | payload (length - 1 bytes)
//
// all integers little-endian, floats IEEE 754 single precision in the same
// byte order. A length of 0, an unknown type, a payload of the wrong size or
// a length above the receiver's limit is malformed and ends the connection.
//
//   client -> server (at most NET_MAX_CLIENT_MESSAGE bytes of length):
//     1 HELLO   "VRNC" | u16 version | u16 columns | u16 rows      first, once
//     2 INPUT   u32 seq | f32 x_force | f32 y_force | f32 torque | u8 jump
//     3 SIZE    u16 columns | u16 rows
//     4 ACK     u32 frame seq                     the frame is on the screen
//     6 BYE     UTF-8 reason (at most NET_MAX_REASON bytes)
//   server -> client (at most NET_MAX_SERVER_MESSAGE bytes of length):
//     5 FRAME   u32 seq | u32 input seq | u16 width | u16 height | u8 flags |
//               u32 raw size | body
//     6 BYE     UTF-8 reason
//
// INPUT carries what the player asks of the physics, composed by the client
// from its own keyboard and mouse state: forces within +-4, finite; jump 1
// while a jump is wanted. Its seq counts the client's input messages.
//
// FRAME: width x height cells (1 to 14400 of them), row 0 the bottom row.
// The raw body is
//
//     i8 dx | i8 dy | varint run count | runs | glyphs | fgs | bgs
//
// a run being varint skip | varint count (>= 1), skip counting the cells
// left alone since the end of the run before (or the grid's start), cells
// in row order; then the glyphs of every cell the runs cover, their
// foreground indices, their background indices (planes compress better than
// cells). The runs change the frame before (the last one the client
// acknowledged) moved by dx columns and dy rows, cells moved in from
// outside being zero: walking scrolls the picture by whole cells. Flag 1
// (full): no frame before, no move, one run over every cell; a frame of
// another size than the one before is always full. Flag 2: the body is
// zlib-compressed and inflates to raw size bytes. Varints are 7 bits a byte,
// low first, at most 3 bytes. Input seq is the last INPUT the server had
// taken into the physics when it made the frame.
//
// Pacing: the server sends frame n + 1 only once the client has acknowledged
// frame n, and at most at its frame rate; a slow link gets fewer frames,
// never old ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/render.h"

constexpr uint16_t NET_VERSION = 1;
constexpr uint32_t NET_MAX_CLIENT_MESSAGE = 256;
constexpr uint32_t NET_MAX_SERVER_MESSAGE = 65536;
constexpr int NET_MAX_REASON = 200;
constexpr int NET_MAX_CELLS = CELL_BUDGET;  // the picture's budget: a frame is at most that
constexpr float NET_MAX_FORCE = 4.0f;

enum NetType : uint8_t
{
    NET_HELLO = 1,
    NET_INPUT = 2,
    NET_SIZE = 3,
    NET_ACK = 4,
    NET_FRAME = 5,
    NET_BYE = 6,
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
    int columns, rows;    // HELLO, SIZE
    NetInput input;       // INPUT
    uint32_t seq;         // ACK, FRAME
    uint32_t input_seq;   // FRAME
    int width, height;    // FRAME
    uint8_t flags;        // FRAME
    uint32_t raw_size;    // FRAME
    const uint8_t* body;  // FRAME body, BYE reason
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
void PutHello(std::vector<uint8_t>* out, uint16_t version, int columns, int rows);
void PutInput(std::vector<uint8_t>* out, const NetInput& input);
void PutSize(std::vector<uint8_t>* out, int columns, int rows);
void PutAck(std::vector<uint8_t>* out, uint32_t seq);
void PutBye(std::vector<uint8_t>* out, const char* reason);

// ---- Frames -------------------------------------------------------------

struct FrameCoder;  // zlib state and scratch, reused from frame to frame

FrameCoder* CreateFrameCoder();
void DeleteFrameCoder(FrameCoder* coder);

// Appends the FRAME message of cur (width x height cells) to out: the
// changes against prev, or every cell when prev is null, compressed when
// that is smaller.
void PutFrame(FrameCoder* coder, std::vector<uint8_t>* out, uint32_t seq, uint32_t input_seq, const AnsiCell* prev,
              const AnsiCell* cur, int width, int height);

// Applies a decoded FRAME to grid, which holds the previous frame of the
// same size (or anything for a full frame) and room for msg.width x
// msg.height cells. False (grid partly written, *error saying why) when the
// body is damaged: bad compression, a wrong raw size, runs beyond the grid,
// a change frame of a new size (has_prev false or another size).
bool ApplyFrame(FrameCoder* coder, const NetMessage& msg, bool has_prev, int prev_width, int prev_height,
                AnsiCell* grid, std::string* error);

// ---- Text from a peer ----------------------------------------------------

// The text as one inert line, for whatever a peer says that reaches a
// terminal or a log: well-formed UTF-8 that shows is kept; a backslash, the
// controls (C0, DEL, C1), the line and paragraph separators and the
// bidirectional controls become escapes (\n \r \t \\, \xHH for the other
// ASCII controls and for each byte that is not well-formed UTF-8, \uHHHH for
// the rest), so the result holds no control byte and is valid UTF-8.
std::string EscapePeerText(std::string_view text);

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

    // The newest frame decoded: width x height cells, row 0 the bottom one.
    std::vector<AnsiCell> grid;
    int width = 0, height = 0;
    uint64_t frames = 0;  // frames decoded
    uint32_t frame_seq = 0;
    uint32_t frame_input_seq = 0;  // the last input the server had taken into it

    bool hello = false;           // said
    uint64_t hello_at = 0;        // when
    int columns = -1, rows = -1;  // size last told to the server
    NetInput last_input = {};
    bool sent_any = false;
    uint32_t input_seq = 0;  // of the last input sent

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
// size, at time now (microseconds of a monotonic clock); an input when it
// differs from the last one sent; a size when it changed.
void SayHello(JoinSession* s, int columns, int rows, uint64_t now);
void SendInput(JoinSession* s, NetInput input);
void SendSize(JoinSession* s, int columns, int rows);
// Frame seq is on the screen. Decoding a frame and showing it are apart:
// the caller says when the picture is shown, and the acknowledgement, the
// server's pace, goes then.
void AcknowledgeFrame(JoinSession* s, uint32_t seq);
// False when the connection broke (ended says so).
bool FlushSession(JoinSession* s);
// The player leaves: the bye with the reason, sent as far as the socket
// takes it now.
void SayBye(JoinSession* s, const char* reason);

// Reads and decodes without waiting, one frame at a time, at time now. A
// server that answers the hello with neither a frame nor a bye within
// NET_ANSWER_WAIT ends the game.
JoinEvent ReceiveSession(JoinSession* s, uint64_t now);
