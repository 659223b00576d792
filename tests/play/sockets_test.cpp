// The socket files of a served game: the client trusts the default
// directory only as the server does, a server removes only the socket file
// it made, and a relative XDG_RUNTIME_DIR counts as unset on both sides.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "play.h"
#include "tests/soak/demo_content.h"
#include "tests/soak/game_terminal.h"
#include "tests/support/run_program.h"

namespace {
// True when a connection waits at the listening socket.
bool Knocked(const NetListener& l)
{
    pollfd p = {l.fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST(Sockets, TheClientTrustsTheDefaultDirectoryOnlyAsTheServerDoes)
{
    struct Case
    {
        const char* what;
        // Makes the runtime directory at run (the fake server's socket at
        // sockets/vornic.sock); false when this user cannot.
        std::function<bool(const TempDir&, const std::string& run)> make;
        bool refused;
    };
    const auto private_dir = [](const TempDir&, const std::string& run) { return mkdir(run.c_str(), 0700) == 0; };
    const auto with_mode = [](mode_t mode) {
        return [mode](const TempDir&, const std::string& run) {
            return mkdir(run.c_str(), 0700) == 0 && chmod(run.c_str(), mode) == 0;
        };
    };
    const Case cases[] = {
        {"its own, mode 0700", private_dir, false},
        {"open to everyone", with_mode(0777), true},
        {"open to the group", with_mode(0750), true},
        {"a symbolic link to a directory of its own",
         [](const TempDir& dir, const std::string& run) {
             const std::string real = dir.Path() + "/real";
             return mkdir(real.c_str(), 0700) == 0 && symlink(real.c_str(), run.c_str()) == 0;
         },
         true},
        {"another user's",
         [](const TempDir&, const std::string& run) {
             return geteuid() == 0 && mkdir(run.c_str(), 0700) == 0 && chown(run.c_str(), 65534, 65534) == 0;
         },
         true},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const std::string run = dir.Path() + "/run";
        if (!c.make(dir, run))
            continue;  // another user's directory needs root to make
        NetAddress fake_address;
        NetListener fake;
        std::string error;
        ASSERT_TRUE(ParseAddress(("unix:" + run + "/vornic.sock").c_str(), &fake_address, &error));
        ASSERT_TRUE(ListenAt(fake_address, &fake, &error)) << c.what << ": " << error;

        PtyOptions o = JoinOptionsAt("", 60, 20);
        o.args = {"-join", "-term"};
        o.env.push_back({"XDG_RUNTIME_DIR", run});
        PtyProcess client;
        ASSERT_TRUE(client.Start(o));
        if (!c.refused)
        {
            EXPECT_TRUE(client.WaitFor([&](const std::string&) { return Knocked(fake); })) << c.what;
            CloseListener(&fake);
            continue;
        }
        int status = -1;
        ASSERT_TRUE(client.WaitExit(&status)) << c.what;
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(client.Output().find("vornic: " + run + " is not a directory of this user's alone (mode 0700)"),
                  std::string::npos)
            << c.what << ": " << client.Output();
        EXPECT_EQ(client.Output().find(ENTER), std::string::npos) << c.what << ": the terminal is left alone";
        EXPECT_FALSE(Knocked(fake)) << c.what << ": the client connected";
        CloseListener(&fake);
    }
}

TEST(Sockets, AServerRemovesOnlyTheSocketFileItMade)
{
    TempDir dir;
    const std::string path = dir.Path() + "/u.sock";
    auto first = std::make_unique<Served>(std::vector<std::string>{}, "unix:" + path);
    ASSERT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0);
    Served second({}, "unix:" + path);
    first.reset();
    RawClient raw("unix:" + path);
    ASSERT_TRUE(raw.Connected()) << "the first server's end took the second's socket file";
    std::vector<uint8_t> hello;
    PutHello(&hello, NET_VERSION, 20, 8);
    raw.Send(hello);
    uint32_t seq = 0;
    EXPECT_TRUE(raw.WaitFrame(&seq)) << "the second server plays on";
}

TEST(Sockets, ARelativeRuntimeDirectoryCountsAsUnset)
{
    // The server in a /tmp of its own (mount and user namespaces), where no
    // /tmp/vornic-UID is yet nor anyone else's server; the client enters
    // them. Both are told XDG_RUNTIME_DIR=relative/dir.
    if (RunProgram({"/usr/bin/unshare", "--map-root-user", "--mount", "/bin/true"}, "/", nullptr, nullptr, 10000) != 0)
        GTEST_SKIP() << "no namespaces to be had here";
    // The namespace's /tmp hides a program under the real one (a checkout in
    // /tmp; the server's working directory stays its own): the address's
    // unit tests cover the rule there.
    if (std::string(VORNIC_BIN).rfind("/tmp/", 0) == 0)
        GTEST_SKIP() << "the program is under /tmp, which the test's namespace replaces";
    PtyOptions serve;
    serve.program = "/usr/bin/unshare";
    serve.args = {"--map-root-user", "--mount", "/bin/sh",   "-c", "mount -t tmpfs tmpfs /tmp && exec \"$0\" \"$@\"",
                  VORNIC_BIN,        "-serve",  "--threads", "2",  "--world",
                  "/tmp/world.db"};
    serve.dir = DemoContent();
    serve.columns = 200;
    serve.env = {{"DISPLAY", ""}, {"XDG_RUNTIME_DIR", "relative/dir"}};
    PtyProcess server;
    ASSERT_TRUE(server.Start(serve));
    ASSERT_TRUE(server.WaitForText("vornic: serving unix:/tmp/vornic-0/vornic.sock")) << server.Output();

    PtyOptions join = JoinOptionsAt("", 60, 20);
    join.program = "/usr/bin/nsenter";
    join.args = {"--target", std::to_string(server.Pid()), "--user", "--mount", VORNIC_BIN, "-join", "-term"};
    join.env.push_back({"XDG_RUNTIME_DIR", "relative/dir"});
    PtyProcess client;
    ASSERT_TRUE(client.Start(join));
    EXPECT_TRUE(Pictures(client)) << client.Output().substr(0, 300);
    EXPECT_TRUE(server.WaitForText("player 1 joined"));
    client.Send("\003");
    ExpectRestored(client, join);
    server.Signal(SIGTERM);
    int status = -1;
    EXPECT_TRUE(server.WaitExit(&status));
    EXPECT_EQ(status, 0) << server.Output();
}
}  // namespace
