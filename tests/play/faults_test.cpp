// Faults of one connection drop that one alone, with the reason in the
// server's log and in a bye to it; the players in go on.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "play.h"
#include "tests/soak/demo_content.h"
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

// Seconds of processor time process pid has taken (utime + stime).
double CpuSeconds(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(f, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i >= 14)
            ticks += std::atol(field.c_str());
    return (double)ticks / (double)sysconf(_SC_CLK_TCK);
}

// A connection to a unix address made without waiting for the server to
// take it; -1 when its queue is full.
int ConnectNow(const std::string& address)
{
    NetAddress a;
    std::string error;
    EXPECT_TRUE(ParseAddress(address.c_str(), &a, &error)) << error;
    sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, a.path.c_str(), sizeof sa.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, (sockaddr*)&sa, sizeof sa) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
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
    oversized.insert(oversized.end(), {0x00, 0x00, 0x10, 0x00, NET_INPUT});  // 1 MiB announced
    Bytes early_input;
    PutInput(&early_input, NetInput{1, 1, 0, 0, false});
    Bytes frame_from_client = Hello(NET_VERSION);
    frame_from_client.insert(frame_from_client.end(), {5, 0, 0, 0, NET_ACK, 9, 0, 0, 0});
    Bytes two_hellos = Hello(NET_VERSION);
    PutHello(&two_hellos, NET_VERSION, 80, 24);
    const Case cases[] = {
        {"garbage", Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}, "malformed message"},
        {"oversized", oversized, "malformed message: message of 1048576 bytes"},
        {"wrong version", Hello(NET_VERSION + 1), "this server speaks protocol version 5, the client 6"},
        {"input before hello", early_input, "malformed message: hello expected first"},
        {"acknowledges the future", frame_from_client, "malformed message: acknowledged a frame never sent"},
        {"a second hello", two_hellos, "malformed message: a repeated hello"},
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
        ASSERT_TRUE(raw.WaitBye(&reason)) << c.what;
        EXPECT_EQ(reason.rfind(c.bye, 0), 0u) << c.what << ": " << reason;
        EXPECT_TRUE(Pictures(*player)) << "the player goes on after " << c.what;
    }
    EXPECT_TRUE(game.Logged("dropped: this server speaks protocol version 5, the client 6"));
    player->Send("\003");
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
    for (int i = 0; i < 600 && !bye; i++)
    {
        bye = stalled.WaitBye(&reason, 50);
        player->WaitFor([](const std::string&) { return false; }, 50);
    }
    ASSERT_TRUE(bye);
    EXPECT_EQ(reason, "stalled: no frame taken for 10 s");
    EXPECT_TRUE(game.Logged("dropped: stalled: no frame taken for 10 s"));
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
    EXPECT_TRUE(game.Logged("player 1 left: "));
    EXPECT_TRUE(Pictures(*player)) << "the player goes on";
    RawClient late(game.Address());
    late.Send(Hello(NET_VERSION));
    uint32_t seq;
    EXPECT_TRUE(late.WaitFrame(&seq)) << "the server takes new players";
}
TEST(Faults, SilentConnectionsKeepNoPlayerOut)
{
    // More connections that never say hello than the server takes players.
    Served game;
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 100; i++)
        silent.push_back(std::make_unique<RawClient>(game.Address()));
    auto player = game.Join();
    EXPECT_TRUE(Pictures(*player)) << "the player joins with " << silent.size() << " silent connections open";
    std::string reason;
    ASSERT_TRUE(silent.front()->WaitBye(&reason));
    EXPECT_EQ(reason, "too many connections waiting to say hello") << "the oldest silent one goes first";
    EXPECT_TRUE(game.Logged("player 1 dropped: too many connections waiting to say hello"));
    player->Send("\003");
    ExpectRestored(*player, game.JoinOptions(60, 20, "xterm-256color"));
}

TEST(Faults, OutOfDescriptorsTheServerWaitsInsteadOfSpinning)
{
    Served game({}, "", 64);
    std::vector<int> flood;
    for (int i = 0; i < 100; i++)
        if (int fd = ConnectNow(game.Address()); fd >= 0)
            flood.push_back(fd);
    ASSERT_GT(flood.size(), 64u) << "more connections than the server has descriptors";
    // A guard far above what waiting costs, far below a spinning core.
    const pid_t pid = game.Server().Pid();
    const double cpu = CpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    game.Server().WaitFor([](const std::string&) { return false; }, 3000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT((CpuSeconds(pid) - cpu) / wall, 0.3) << "the server spins on its listening socket";
    const std::string told = "vornic: no descriptor for a new connection (Too many open files)";
    EXPECT_TRUE(game.Logged(told));

    for (int fd : flood)
        close(fd);
    auto player = game.Join();
    EXPECT_TRUE(Pictures(*player)) << "accepting again once descriptors are freed";
    const std::string& log = game.Server().Output();
    EXPECT_EQ(log.find(told), log.rfind(told)) << "the shortage is told once";
    player->Send("\003");
    ExpectRestored(*player, game.JoinOptions(60, 20, "xterm-256color"));
}

TEST(Faults, AcknowledgementsDoNotCountAgainstTheInputLimit)
{
    // At the highest frame rate a client that has just sent all the input
    // it may at once still acknowledges every frame, a second of them.
    Served game({"--fps", "240"});
    RawClient raw(game.Address());
    Bytes hello;
    PutHello(&hello, NET_VERSION, 20, 8);
    raw.Send(hello);
    uint32_t seq = 0;
    ASSERT_TRUE(raw.WaitFrame(&seq));
    Bytes burst;
    for (uint32_t i = 1; i < 400; i++)
        PutInput(&burst, NetInput{i, 1, 0, 0, false});
    PutAck(&burst, seq);
    raw.Send(burst);
    for (int frames = 0; frames < 240; frames++)
    {
        uint32_t next = 0;
        ASSERT_TRUE(raw.WaitFrame(&next)) << "dropped after " << frames << " frames";
        EXPECT_EQ(next, seq + 1);
        seq = next;
        Bytes ack;
        PutAck(&ack, seq);
        raw.Send(ack);
    }
}

TEST(Faults, ShortOfDescriptorsAtItsStartTheServerSaysWhatItCannotHave)
{
    // From too few descriptors for the poller up to enough to serve: each
    // start that cannot serve says why and ends with status 1; none spins.
    TempDir dir;
    const std::string address = "unix:" + dir.Path() + "/game.sock";
    // With only a descriptor or two to spare the sanitizer's own look-up of
    // a thread's dynamic type fails and it reports std::thread's state as
    // of no known type; that is the runtime short of a descriptor, not the
    // server.
    const std::string suppressions = dir.Path() + "/ubsan.supp";
    WriteFile(suppressions, "vptr_check:_State\n");
    std::set<std::string> said;
    bool served = false;
    for (int limit = 4; limit <= 32 && !served; limit++)
    {
        PtyOptions o;
        o.program = "/bin/sh";
        o.args = {"-c",       "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                  VORNIC_BIN, "-serve",
                  address,    "--threads",
                  "2"};
        o.dir = DemoContent();
        o.env = {{"DISPLAY", ""}, {"UBSAN_OPTIONS", "suppressions=" + suppressions}};
        PtyProcess server;
        ASSERT_TRUE(server.Start(o));
        served = server.WaitForText("vornic: serving ");
        if (served)
            server.Signal(SIGTERM);
        int status = -1;
        ASSERT_TRUE(server.WaitExit(&status)) << limit << " descriptors: " << server.Output();
        if (served)
            EXPECT_EQ(status, 0) << limit << " descriptors: " << server.Output();
        else if (server.Output().find("Too many open files") != std::string::npos)
        {
            EXPECT_EQ(status, 1) << limit << " descriptors: " << server.Output();
            const std::string& out = server.Output();
            const size_t end = out.find(": Too many open files");
            said.insert(out.substr(out.rfind("vornic: ", end), end - out.rfind("vornic: ", end)));
        }
    }
    EXPECT_TRUE(served);
    EXPECT_TRUE(said.count("vornic: cannot watch the connections")) << "the poller";
    EXPECT_TRUE(said.count("vornic: cannot make the drawing threads' event")) << "the threads' wake-up";
}
}  // namespace
