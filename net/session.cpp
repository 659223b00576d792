// The player's session with a server: the hello with the player's name,
// inputs, sizes, edits, chat lines and acknowledgements going out; frames,
// answers, the number of players and the bye coming in.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "edit/edit.h"
#include "net/net.h"

namespace {
bool SameInput(const NetInput& a, const NetInput& b)
{
    return a.x_force == b.x_force && a.y_force == b.y_force && a.torque == b.torque && a.jump == b.jump;
}

// What a bye from the server says to the player. A refusal of this
// client's version by a server that says no more (as version 1 did) gets
// what it means, and so does the refusal of a hello with a name by a server
// of version 3 or before, whose hello had exactly ten bytes.
std::string ByeText(const JoinSession& s, const NetMessage& msg)
{
    const std::string reason((const char*)msg.body, msg.body_size);
    std::string text = "the server ended the game: " + EscapePeerText(reason);
    unsigned server = 0, client = 0, bytes = 0;
    int end = 0;
    if (std::sscanf(reason.c_str(), "this server speaks protocol version %u, the client %u%n", &server, &client,
                    &end) == 2 &&
        (size_t)end == reason.size() && client == NET_VERSION && server != NET_VERSION)
        text +=
            server < NET_VERSION ? ": the server is older than this client" : ": the server is newer than this client";
    else if (std::sscanf(reason.c_str(), "malformed message: hello message of %u payload bytes%n", &bytes, &end) == 1 &&
             (size_t)end == reason.size() && bytes == 10 + s.hello_name && s.hello_name > 0)
        text += ": the server is older than this client (protocol version 3 or before, " + std::to_string(NET_VERSION) +
                " here)";
    return text;
}

// What one message from the server does to the session.
JoinEvent Handle(JoinSession* s, const NetMessage& msg)
{
    if (msg.type == NET_BYE)
    {
        s->ended = ByeText(*s, msg);
        return JoinEvent::ended;
    }
    if (msg.type == NET_PLAYERS)
    {
        s->players = msg.players;
        return JoinEvent::none;
    }
    if (msg.type == NET_ANSWER)
    {
        // One answer to each edit, in the order sent: anything else would
        // have the session keep answers without end.
        if (msg.seq != s->answered + 1 || msg.seq > s->edit_seq)
        {
            s->ended = "the server answered an edit never sent";
            return JoinEvent::ended;
        }
        s->answered = msg.seq;
        EditAnswer a;
        a.seq = msg.seq;
        a.accepted = msg.accepted;
        a.order = msg.order;
        if (!msg.accepted)
            a.reason.assign((const char*)msg.body, msg.body_size);
        s->answers.push_back(std::move(a));
        return JoinEvent::none;
    }
    if (msg.type != NET_FRAME)
    {
        s->ended = "the server sent a message only clients send";
        return JoinEvent::ended;
    }
    std::string error;
    const FrameTake t = TakeFrame(&s->kept, s->coder, msg, &error);
    if (t == FrameTake::damaged)
    {
        s->ended = "the server sent a damaged frame: " + error;
        return JoinEvent::ended;
    }
    if (t == FrameTake::stale)
        return JoinEvent::none;  // never shown: a newer one is
    s->cells = s->kept.newest->cells.data();
    s->width = msg.width;
    s->height = msg.height;
    s->frame_seq = msg.seq;
    s->frame_input_seq = msg.input_seq;
    s->frames++;
    return JoinEvent::frame;
}
}  // namespace

bool ConnectSession(JoinSession* s, const NetAddress& address, std::string* error)
{
    s->fd = ConnectTo(address, error);
    if (s->fd < 0)
        return false;
    SetNonBlocking(s->fd);
    s->coder = CreateFrameCoder();
    return true;
}

void CloseSession(JoinSession* s)
{
    if (s->fd >= 0)
        close(s->fd);
    s->fd = -1;
    DeleteFrameCoder(s->coder);
    s->coder = nullptr;
}

void SayHello(JoinSession* s, int columns, int rows, uint64_t now)
{
    const size_t from = s->out.size();
    PutHello(&s->out, NET_VERSION, columns, rows, s->name);
    s->hello_name = s->out.size() - from - 15;
    s->hello = true;
    s->hello_at = now;
    s->columns = columns;
    s->rows = rows;
}

void SendInput(JoinSession* s, NetInput input)
{
    // The mouse steers harder the farther out it is; the wire takes forces
    // within its bounds, so a pointer beyond them steers as from there.
    for (float* f : {&input.x_force, &input.y_force, &input.torque})
        *f = std::fmax(-NET_MAX_FORCE, std::fmin(NET_MAX_FORCE, *f));
    if (s->sent_any && SameInput(input, s->last_input))
        return;
    input.seq = ++s->input_seq;
    s->last_input = input;
    s->sent_any = true;
    PutInput(&s->out, input);
}

void SendSize(JoinSession* s, int columns, int rows)
{
    if (columns == s->columns && rows == s->rows)
        return;
    s->columns = columns;
    s->rows = rows;
    PutSize(&s->out, columns, rows);
}

bool SendChat(JoinSession* s, std::string_view line)
{
    const std::string cut = CutText(line, CHAT_CHARS, (size_t)NET_MAX_CHAT_BYTES);
    if (cut.find_first_not_of(' ') == std::string::npos)
        return false;
    PutChat(&s->out, cut);
    return true;
}

void SendView(JoinSession* s, uint8_t bits)
{
    bits &= NET_VIEW_ALL;
    if (bits == s->view)
        return;
    s->view = bits;
    PutView(&s->out, bits);
}

uint32_t SendEdit(JoinSession* s, const Edit& edit)
{
    const std::string bytes = EncodeEdit(edit);
    if (bytes.empty())
        return 0;
    PutEdit(&s->out, ++s->edit_seq, bytes);
    return s->edit_seq;
}

void SendEditorCommand(JoinSession* s, uint8_t command, int cx, int cy)
{
    PutEditorCommand(&s->out, command, cx, cy);
}

void AcknowledgeFrame(JoinSession* s, uint32_t seq)
{
    PutAck(&s->out, seq);
}

bool FlushSession(JoinSession* s)
{
    if (s->fd < 0)
        return false;
    if (!WriteSome(s->fd, s->out, &s->out_done))
    {
        if (s->ended.empty())
            s->ended = "the connection to the server was lost";
        return false;
    }
    if (s->out_done == s->out.size())
    {
        s->out.clear();
        s->out_done = 0;
    }
    return true;
}

void SayBye(JoinSession* s, const char* reason)
{
    PutBye(&s->out, reason);
    FlushSession(s);
}

JoinEvent ReceiveSession(JoinSession* s, uint64_t now)
{
    if (s->in_used == s->in.size())
    {
        s->in.clear();
        s->in_used = 0;
    }
    for (;;)
    {
        NetMessage msg;
        size_t used = 0;
        std::string error;
        NetTake t = TakeMessage(s->in.data() + s->in_used, s->in.size() - s->in_used, NET_MAX_SERVER_MESSAGE, &msg,
                                &used, &error);
        if (t == NetTake::malformed)
        {
            s->ended = "the server sent a malformed message: " + error;
            return JoinEvent::ended;
        }
        if (t == NetTake::message)
        {
            s->in_used += used;
            const JoinEvent e = Handle(s, msg);
            if (e != JoinEvent::none)
                return e;
            continue;
        }
        // Incomplete: read more, keeping what is there.
        if (s->in_used > 0)
        {
            s->in.erase(s->in.begin(), s->in.begin() + (ptrdiff_t)s->in_used);
            s->in_used = 0;
        }
        uint8_t buf[65536];
        ssize_t n = recv(s->fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            if (s->hello && s->frames == 0 && now > s->hello_at + NET_ANSWER_WAIT)
            {
                s->ended = "the server did not answer within 10 s: is it a vornic server of protocol version " +
                           std::to_string(NET_VERSION) + "?";
                return JoinEvent::ended;
            }
            return JoinEvent::none;
        }
        if (n <= 0)
        {
            s->ended = "the connection to the server was lost";
            return JoinEvent::ended;
        }
        s->received += (uint64_t)n;
        s->in.insert(s->in.end(), buf, buf + n);
    }
}
