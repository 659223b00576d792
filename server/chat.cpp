// Names and chat in the served world: each player's name made unique, its
// joining and leaving told to everyone, the chat lines taken within their
// rate and kept on the board the drawing threads read, and the number of
// players sent to each.
#include <algorithm>
#include <cctype>

#include "server/serving.h"

namespace {
// How many lines the board keeps at most: more than any picture shows.
constexpr size_t BOARD_LINES = 32;

// Names compare as players read them: "Ann" is taken when "ann" is.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

bool NameTaken(const Server& server, const Player* p, std::string_view name)
{
    for (auto& other : server.players)
    {
        const Connection& c = other->connection;
        if (other.get() != p && c.fd >= 0 && c.hello && !c.closing && SameName(c.name, name))
            return true;
    }
    return false;
}

void Post(Server* server, int to, const std::string& text)
{
    ChatBoard* board = &server->chat;
    std::lock_guard<std::mutex> hold(board->lock);
    board->lines.push_back(ChatLine{ServerTime() + CHAT_SHOWN, to, text});
    while (board->lines.size() > BOARD_LINES)
        board->lines.pop_front();
}

// A line for everyone, and in the log.
void Announce(Server* server, const std::string& text)
{
    Post(server, 0, text);
    AddLogLine(server->log, "vornic: chat: " + text);
}

// Every player in the world is told how many there are, after its frame.
void TellPlayers(Server* server)
{
    int count = 0;
    for (auto& p : server->players)
        count += p->connection.in_world;
    server->in_world = count;
    for (auto& p : server->players)
    {
        Connection* c = &p->connection;
        if (c->in_world && c->fd >= 0 && !c->closing)
            PutPlayers(&c->after_frame, count);
    }
}
}  // namespace

bool NamePlayer(Server* server, Player* p, std::string_view asked, std::string* why)
{
    std::string name;
    if (!CleanPlayerName(asked, &name, why))
        return false;
    // A name that is taken gets the first number free after it, within the
    // name's bounds.
    std::string unique = name;
    for (int n = 2; NameTaken(*server, p, unique); n++)
    {
        std::string suffix = std::to_string(n);
        suffix.insert(suffix.begin(), ' ');
        std::string base = CutText(name, PLAYER_NAME_CHARS - (int)suffix.size(), PLAYER_NAME_BYTES - suffix.size());
        while (!base.empty() && base.back() == ' ')
            base.pop_back();
        unique = base + suffix;
    }
    p->connection.name = unique;
    return true;
}

void PlayerJoined(Server* server, Player* p)
{
    p->connection.in_world = true;
    Announce(server, EscapePeerText(p->connection.name) + " joined");
    TellPlayers(server);
}

void PlayerLeft(Server* server, Player* p)
{
    if (!p->connection.in_world)
        return;
    p->connection.in_world = false;
    // At the server's end everyone leaves, and nobody is left to tell.
    if (!server->running->load())
        return;
    Announce(server, EscapePeerText(p->connection.name) + " left");
    TellPlayers(server);
}

void TakeChat(Server* server, Player* p, const NetMessage& msg)
{
    Connection* c = &p->connection;
    const std::string line = ComposeChatLine(c->name, {(const char*)msg.body, msg.body_size});
    if (line.empty())
        return;  // nothing to show
    const uint64_t now = ServerTime();
    c->chat_tokens =
        std::min(CHAT_BURST, c->chat_tokens + (double)(now - c->chat_token_time) * CHAT_RATE / (double)SECOND);
    c->chat_token_time = now;
    if (c->chat_tokens < 1)
    {
        Post(server, c->id, "not sent: at most one line a second");
        return;
    }
    c->chat_tokens -= 1;
    Announce(server, line);
}

void ExpireChat(Server* server, uint64_t now)
{
    ChatBoard* board = &server->chat;
    std::lock_guard<std::mutex> hold(board->lock);
    while (!board->lines.empty() && board->lines.front().until <= now)
        board->lines.pop_front();
}
