// Faults of one connection drop that one alone, with the reason in the
// server's log and in a bye to it; the players in go on.
#include <gtest/gtest.h>

#include <csignal>

#include "play.h"
#include "tests/soak/game_terminal.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Each test runs a served game with a real player on a pseudo-terminal, next to a raw connection
// that breaks the rules or a second player that gets killed. After the fault it checks the bye or
// the server's log, and calls Pictures to see that the remaining player still gets new frames.
// Hello builds the greeting that a raw connection has to send before anything else.
Bytes Hello(uint16_t version)
{
    Bytes b;
    PutHello(&b, version, 80, 24);
    return b;
}

TEST(Faults, BadMessagesDropTheirSenderAlone)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* bye;  // what the bye starts with
    };
    Bytes oversized = Hello(NET_VERSION);
    // The length is little-endian, 0x00100000 = 1048576. No body follows, so the server has to
    // refuse on the announced length alone.
    oversized.insert(oversized.end(), {0x00, 0x00, 0x10, 0x00, NET_INPUT});  // 1 MiB announced
    Bytes early_input;
    PutInput(&early_input, NetInput{1, 1, 0, 0, false});
    Bytes frame_from_client = Hello(NET_VERSION);
    // Length 5 covers the type byte and the four-byte sequence number, here 9.
    frame_from_client.insert(frame_from_client.end(), {5, 0, 0, 0, NET_ACK, 9, 0, 0, 0});
    const Case cases[] = {
        {"garbage", Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}, "malformed message"},
        {"oversized", oversized, "malformed message: message of 1048576 bytes"},
        {"wrong version", Hello(NET_VERSION + 1), "this server speaks protocol version 1"},
        {"input before hello", early_input, "malformed message: hello expected first"},
        {"acknowledges the future", frame_from_client, "malformed message: acknowledged a frame never sent"},
    };
    Served game;
    auto player = game.Join();
    ASSERT_TRUE(Pictures(*player));
    for (const Case& c : cases)
    {
        RawClient raw(game.Address());
        ASSERT_TRUE(raw.Connected());
        raw.Send(c.bytes);
        std::string reason;
        // WaitBye is also true when the connection ends without a bye; the reason is then empty
        // and fails the prefix check below.
        ASSERT_TRUE(raw.WaitBye(&reason)) << c.what;
        EXPECT_EQ(reason.rfind(c.bye, 0), 0u) << c.what << ": " << reason;
        EXPECT_TRUE(Pictures(*player)) << "the player goes on after " << c.what;
    }
    // The wrong hello carried NET_VERSION + 1.
    EXPECT_TRUE(game.Logged("dropped: protocol version 2"));
    player->Send("\003");
    // These options repeat Join's defaults, so they describe the terminal this player was started
    // on.
    ExpectRestored(*player, game.JoinOptions(60, 20, "xterm-256color"));
}

TEST(Faults, AStalledPlayerIsDroppedAfterTenSeconds)
{
    Served game;
    auto player = game.Join();
    RawClient stalled(game.Address());
    stalled.Send(Hello(NET_VERSION));
    uint32_t seq = 0;
    ASSERT_TRUE(stalled.WaitFrame(&seq));
    EXPECT_EQ(seq, 1u);
    // It never acknowledges: no second frame, and then the bye.
    // The player's terminal keeps taking its frames meanwhile.
    std::string reason;
    bool bye = false;
    // 600 rounds of at most 50 + 50 ms allow about a minute for a limit of 10 s.
    for (int i = 0; i < 600 && !bye; i++)
    {
        bye = stalled.WaitBye(&reason, 50);
        player->WaitFor([](const std::string&) { return false; }, 50);
    }
    ASSERT_TRUE(bye);
    EXPECT_EQ(reason, "stalled: no frame taken for 10 s");
    EXPECT_TRUE(game.Logged("dropped: stalled, no frame taken for 10 s"));
    EXPECT_TRUE(Pictures(*player)) << "the player goes on";
}

TEST(Faults, APlayerKilledMidFrameLeavesTheOthersPlaying)
{
    Served game;
    auto doomed = game.Join(160, 90);
    ASSERT_TRUE(Pictures(*doomed));
    auto player = game.Join();
    ASSERT_TRUE(Pictures(*player));
    // Kept walking, so frames keep coming: the kill comes amid one.
    doomed->Send("\033[A\033[A\033[A\033[A");
    doomed->Signal(SIGKILL);
    int status;
    EXPECT_TRUE(doomed->WaitExit(&status));
    // The doomed client is player 1 because it was showing pictures before the other one was
    // started.
    EXPECT_TRUE(game.Logged("player 1 left: "));
    EXPECT_TRUE(Pictures(*player)) << "the player goes on";
    RawClient late(game.Address());
    late.Send(Hello(NET_VERSION));
    uint32_t seq;
    EXPECT_TRUE(late.WaitFrame(&seq)) << "the server takes new players";
}
}  // namespace
