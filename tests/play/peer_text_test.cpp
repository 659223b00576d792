// What a peer says is shown inert on the other side: a hostile client's bye
// in the server's log and a hostile server's bye on the player's terminal
// come out as one line of visible escapes, nothing in them acting on the
// terminal or forging a line.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "play.h"
#include "tests/soak/game_terminal.h"

namespace {
struct Hostile
{
    const char* what;
    std::string text;
    std::string shown;
};

const std::vector<Hostile>& HostileTexts()
{
    // clang-format off
    static const std::vector<Hostile> texts = {
        {"a forged log line and a cleared screen", "\xff\xfe\nvornic: player 99 joined at 1x1\x1b[2J",
         "\\xff\\xfe\\nvornic: player 99 joined at 1x1\\x1b[2J"},
        {"title, clipboard, alternate screen, hidden text", "\x1b]0;X\a\x1b]52;c;aGk=\a\x1b[?1049h\x1b[8m",
         "\\x1b]0;X\\x07\\x1b]52;c;aGk=\\x07\\x1b[?1049h\\x1b[8m"},
        {"C1 controls and a reordering", "\xc2\x9b" "2J\xc2\x9d" "0;X\xc2\x9c\xe2\x80\xae",
         "\\u009b2J\\u009d0;X\\u009c\\u202e"},
        {"kept as it is", "au revoir, caf\xc3\xa9 \xe2\x98\x95", "au revoir, caf\xc3\xa9 \xe2\x98\x95"},
    };
    // clang-format on
    return texts;
}

// Nothing in out acts on a terminal: no control byte but the line ends, no
// C1 control, no byte that is never UTF-8.
void ExpectInert(const std::string& out, const std::string& what)
{
    for (size_t i = 0; i < out.size(); i++)
    {
        const unsigned char c = (unsigned char)out[i];
        const bool control = (c < 0x20 && c != '\r' && c != '\n') || c == 0x7f || c >= 0xfe ||
                             (c == 0xc2 && i + 1 < out.size() && (unsigned char)out[i + 1] < 0xa0);
        if (control)
        {
            ADD_FAILURE() << what << ": byte " << (int)c << " at " << i << " of " << out;
            return;
        }
    }
}

// Reads from fd until a whole message is in; false at the end or after 30 s.
bool ReadMessage(int fd, std::vector<uint8_t>* in, NetMessage* msg)
{
    for (int turns = 0; turns < 300; turns++)
    {
        size_t used = 0;
        std::string error;
        if (TakeMessage(in->data(), in->size(), NET_MAX_CLIENT_MESSAGE, msg, &used, &error) == NetTake::message)
            return true;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        uint8_t buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        in->insert(in->end(), buf, buf + n);
    }
    return false;
}

TEST(PeerText, AHostileClientsByeIsOneInertLineOfTheLog)
{
    Served game;
    int id = 0;
    for (const Hostile& h : HostileTexts())
    {
        RawClient raw(game.Address());
        std::vector<uint8_t> bytes;
        PutHello(&bytes, NET_VERSION, 40, 12);
        PutBye(&bytes, h.text.c_str());
        raw.Send(bytes);
        const std::string line = "vornic: player " + std::to_string(++id) + " left: " + h.shown + "\r\n";
        EXPECT_TRUE(game.Logged(line)) << h.what;
    }
    ExpectInert(game.Server().Output(), "the server's log");
    EXPECT_EQ(game.Server().Output().find("\nvornic: player 99"), std::string::npos) << "a forged line";
}

TEST(PeerText, AHostileServersByeIsOneInertLineAfterTheGame)
{
    for (const Hostile& h : HostileTexts())
    {
        TempDir dir;
        NetAddress address;
        NetListener fake;
        std::string error;
        ASSERT_TRUE(ParseAddress(("unix:" + dir.Path() + "/fake.sock").c_str(), &address, &error));
        ASSERT_TRUE(ListenAt(address, &fake, &error)) << error;
        const PtyOptions o = JoinOptionsAt(address.Text(), 60, 20);
        PtyProcess client;
        ASSERT_TRUE(client.Start(o));
        pollfd p = {fake.fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 30000), 1) << "the client did not connect";
        const int fd = accept(fake.fd, nullptr, nullptr);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> in;
        NetMessage msg;
        ASSERT_TRUE(ReadMessage(fd, &in, &msg));
        EXPECT_EQ(msg.type, NET_HELLO);
        std::vector<uint8_t> bye;
        PutBye(&bye, h.text.c_str());
        send(fd, bye.data(), bye.size(), MSG_NOSIGNAL);

        int status = -1;
        ASSERT_TRUE(client.WaitExit(&status)) << h.what;
        EXPECT_EQ(status, 1) << h.what;
        const std::string& out = client.Output();
        const size_t leave = out.rfind(LEAVE);
        ASSERT_NE(leave, std::string::npos) << h.what;
        const std::string tail = out.substr(leave + LEAVE.size());
        EXPECT_EQ(tail.rfind("vornic: the server ended the game: " + h.shown + "\r\nFPS: ", 0), 0u)
            << h.what << ": " << tail;
        ExpectInert(tail, h.what);
        EXPECT_TRUE(SameAttributes(client.Attributes(), *o.attributes)) << h.what;
        close(fd);
        CloseListener(&fake);
    }
}
}  // namespace
