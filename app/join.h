#pragma once
// The connection of a joined game, shared by the terminal and the window.
#include <string>
#include <vector>

#include "net/net.h"

struct JoinSession
{
    int fd = -1;
    FrameCoder* coder = nullptr;
    std::vector<uint8_t> in;  // bytes received; the first in_used are decoded
    size_t in_used = 0;
    std::vector<uint8_t> out;  // bytes to send; the first out_done are sent
    size_t out_done = 0;

    std::vector<AnsiCell> grid;  // the picture as the last frame left it
    int width = 0, height = 0;
    uint64_t frames = 0;
    uint32_t frame_seq = 0;
    uint32_t frame_input_seq = 0;

    int columns = -1, rows = -1;  // size last told to the server
    NetInput last_input = {};
    bool sent_any = false;
    uint32_t input_seq = 0;

    std::string ended;  // why the game ended, from the server's side
};

enum class JoinEvent
{
    none,   // nothing more to read now
    frame,  // grid holds a new frame
    ended,  // the server ended the game or went away (ended says why)
};

bool ConnectSession(JoinSession* s, const NetAddress& address, std::string* error);
void CloseSession(JoinSession* s);

// Queue messages (FlushSession sends them): an input when it differs from
// the last one sent, a size when it changed, the acknowledgement of the
// frame just shown.
void SendInput(JoinSession* s, NetInput input);
void SendSize(JoinSession* s, int columns, int rows);
void AcknowledgeFrame(JoinSession* s);
// False when the connection broke.
bool FlushSession(JoinSession* s);

// Reads and decodes without waiting: one frame at a time.
JoinEvent ReceiveSession(JoinSession* s);

// Plays the session in a window, with the fonts and icon of the content
// directory (empty: the working directory); main's status.
int RunJoinWindow(JoinSession* s, const std::string& content_dir);
