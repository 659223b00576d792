// Client and server of other protocol versions: the server tells a client
// of another version which of them is older, and a client says what an
// older server's refusal means, or that a server never answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play.h"
#include "tests/soak/game_terminal.h"

namespace {
// What the client said once it left game mode, and that the terminal is as
// it was.
std::string ClientsLastWords(PtyProcess& client, const PtyOptions& o)
{
    int status = -1;
    EXPECT_TRUE(client.WaitExit(&status, 60000)) << "the client did not end";
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(SameAttributes(client.Attributes(), *o.attributes)) << "terminal attributes not restored";
    const std::string& out = client.Output();
    const size_t leave = out.rfind(LEAVE);
    return leave == std::string::npos ? "(game mode not left) " + out : out.substr(leave + LEAVE.size());
}

TEST(Versions, TheServerTellsAClientOfAnotherVersionWhichIsOlder)
{
    struct Case
    {
        uint16_t version;
        const char* bye;
    };
    const Case cases[] = {
        {1, "this server speaks protocol version 5, the client 1: the client is older than the server"},
        {2, "this server speaks protocol version 5, the client 2: the client is older than the server"},
        {3, "this server speaks protocol version 5, the client 3: the client is older than the server"},
        {4, "this server speaks protocol version 5, the client 4: the client is older than the server"},
        {6, "this server speaks protocol version 5, the client 6: the client is newer than the server"},
    };
    Served game;
    for (const Case& c : cases)
    {
        RawClient raw(game.Address());
        std::vector<uint8_t> hello;
        PutHello(&hello, c.version, 80, 24);
        raw.Send(hello);
        std::string reason;
        ASSERT_TRUE(raw.WaitBye(&reason));
        EXPECT_EQ(reason, c.bye);
        EXPECT_TRUE(game.Logged(std::string("dropped: ") + c.bye));
    }
}

// A server of version 1 says only which versions differ; one of version 3
// or before takes a hello of exactly ten bytes and refuses one with a name
// as malformed. The client says what either means.
TEST(Versions, AClientSaysWhatAnOlderServersRefusalMeans)
{
    struct Case
    {
        std::string (*bye)(const NetMessage& hello);
        const char* said;
    };
    const Case cases[] = {
        {[](const NetMessage& hello) {
             return "this server speaks protocol version 1, the client " + std::to_string(hello.version);
         },
         "this server speaks protocol version 1, the client 5: the server is older than this client"},
        {[](const NetMessage& hello) {
             return "malformed message: hello message of " + std::to_string(10 + hello.body_size) + " payload bytes";
         },
         "malformed message: hello message of 13 payload bytes: the server is older than this client (protocol "
         "version 3 or before, 5 here)"},
    };
    for (const Case& c : cases)
    {
        FakeServer old;
        PtyOptions o = JoinOptionsAt(old.Address(), 60, 20);
        o.args.insert(o.args.end(), {"--name", "ann"});
        PtyProcess client;
        ASSERT_TRUE(client.Start(o));
        NetMessage hello;
        ASSERT_TRUE(old.TakeHello(&hello));
        EXPECT_EQ(hello.version, NET_VERSION);
        EXPECT_EQ(std::string((const char*)hello.body, hello.body_size), "ann");
        std::vector<uint8_t> bye;
        PutBye(&bye, c.bye(hello).c_str());
        old.Send(bye);
        EXPECT_EQ(ClientsLastWords(client, o).rfind(
                      std::string("vornic: the server ended the game: ") + c.said + "\r\nFPS: ", 0),
                  0u)
            << client.Output();
    }
}

TEST(Versions, AServerThatNeverAnswersEndsTheGameAfterTenSeconds)
{
    FakeServer silent;
    const PtyOptions o = JoinOptionsAt(silent.Address(), 60, 20);
    PtyProcess client;
    ASSERT_TRUE(client.Start(o));
    NetMessage hello;
    ASSERT_TRUE(silent.TakeHello(&hello));
    EXPECT_EQ(ClientsLastWords(client, o).rfind("vornic: the server did not answer within 10 s: is it a vornic "
                                                "server of protocol version 5?\r\nFPS: ",
                                                0),
              0u)
        << client.Output();
}
}  // namespace
