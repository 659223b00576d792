// The unpacked package run from another directory: the tool draws the
// packaged content as this build draws it, the game plays on a real
// pseudo-terminal, and the server starts as its unit says, without a
// terminal, for a packaged client that joins it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/package/package.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PackageRun, ShotDrawsThePackagedContentAsTheTestedBuildDoes)
{
    UnpackedPackage root;
    TempDir elsewhere;
    const std::string content = root / "usr/share/vornic";
    std::string err;
    ASSERT_EQ(RunProgram({root / "usr/bin/vornic-shot", "--content", content, "--ansi", "packaged.ans", "--png",
                          "packaged.png", "--size", "80x30"},
                         elsewhere.Path(), nullptr, &err, 120000),
              0)
        << err;
    ASSERT_EQ(RunProgram({VORNIC_SHOT, "--content", content, "--ansi", "tested.ans", "--size", "80x30"},
                         elsewhere.Path(), nullptr, &err, 120000),
              0)
        << err;
    const std::string packaged = ReadFile(elsewhere.File("packaged.ans"));
    EXPECT_GT(packaged.size(), 80u * 30u);
    EXPECT_EQ(packaged, ReadFile(elsewhere.File("tested.ans")));
    EXPECT_EQ(ReadFile(elsewhere.File("packaged.png")).substr(1, 3), "PNG");
}

// The game started from elsewhere finds the content packaged beside it:
// no other place it looks holds any.
TEST(PackageRun, TerminalGamePlaysOnAPseudoTerminal)
{
    UnpackedPackage root;
    TempDir elsewhere;
    PtyOptions o;
    o.program = root / "usr/games/vornic";
    o.args = {"-term"};
    o.dir = elsewhere.Path();
    o.env = {{"DISPLAY", ""},
             {"TERM", "xterm-256color"},
             {"VORNIC_CONTENT", ""},
             {"XDG_DATA_HOME", elsewhere.Path()},
             {"XDG_DATA_DIRS", elsewhere.Path()}};
    o.attributes = DefaultPtyAttributes();
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    // Two whole frames: the game draws on.
    const std::string frame = "\033[H\033[38;2;";
    ASSERT_TRUE(p.WaitFor([&](const std::string& out) {
        const size_t first = out.find(frame);
        return first != std::string::npos && out.find(frame, first + 1) != std::string::npos;
    })) << p.Output().substr(0, 400);
    p.Send("\003");
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    EXPECT_NE(p.Output().find("FPS: "), std::string::npos);
    EXPECT_TRUE(SameAttributes(p.Attributes(), DefaultPtyAttributes())) << "the terminal is restored";
}

// The packaged unit's command in its working directory, both taken from
// the unit and found in the package; the socket, which the service manager
// would put under /run/vornic, and the world's journal, under
// /var/lib/vornic, in a directory of the test's. The installed content is
// left as it was.
TEST(PackageRun, ServerStartsAsItsUnitSaysAndAPackagedClientJoins)
{
    UnpackedPackage root;
    const std::string unit = ReadFile(root / "usr/lib/systemd/system/vornic-server.service");
    const std::string exec = UnitValue(unit, "ExecStart"), cwd = UnitValue(unit, "WorkingDirectory");
    const std::string socket_arg = " -serve unix:/run/vornic/vornic.sock";
    const std::string world_arg = " --world /var/lib/vornic/world.db";
    ASSERT_EQ(UnitValue(unit, "RuntimeDirectory"), "vornic");
    ASSERT_EQ(UnitValue(unit, "StateDirectory"), "vornic");
    ASSERT_NE(exec.find(socket_arg), std::string::npos) << exec;
    ASSERT_NE(exec.find(world_arg), std::string::npos) << exec;
    // The guests' accounts reach the socket through the service's group.
    ASSERT_NE(exec.find(" --socket-group vornic"), std::string::npos) << exec;
    ASSERT_EQ(UnitValue(unit, "Group"), "vornic");
    const std::string program = root / exec.substr(0, exec.find(' '));
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program;
    ASSERT_EQ(stat((root / cwd + "/vrn/game.vrn").c_str(), &st), 0) << cwd << " holds no content";

    TempDir run;
    const std::string address = "unix:" + run.Path() + "/vornic.sock";
    PipedProcess server({program, "-serve", address, "--threads", "2", "--world", run.Path() + "/world.db"},
                        root / cwd);
    ASSERT_TRUE(server.WaitForText("vornic: serving " + address)) << server.Output();

    PtyOptions o;
    o.program = program;
    o.args = {"-join", address, "-term"};
    o.dir = run.Path();
    o.env = {{"DISPLAY", ""}, {"TERM", "xterm-256color"}};
    o.attributes = DefaultPtyAttributes();
    PtyProcess client;
    ASSERT_TRUE(client.Start(o));
    ASSERT_TRUE(server.WaitForText("vornic: player 1 joined")) << server.Output();
    ASSERT_TRUE(client.WaitFor([](const std::string& out) { return out.size() > 2000; })) << client.Output();
    client.Send("\003");
    int status = -1;
    ASSERT_TRUE(client.WaitExit(&status));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(server.WaitForText("vornic: player 1 left")) << server.Output();

    server.Signal(SIGTERM);
    ASSERT_TRUE(server.WaitExit(&status)) << server.Output();
    EXPECT_EQ(status, 0) << server.Output();
    EXPECT_NE(server.Output().find("vornic: server stopped"), std::string::npos) << server.Output();
    EXPECT_EQ(stat((run.Path() + "/world.db").c_str(), &st), 0) << "no journal in the state directory";
    EXPECT_NE(stat((root / cwd + "/vrn/world.db").c_str(), &st), 0) << "a journal in the installed content";
}

// systemd-analyze checks the unit in the unpacked root: its keys, its
// command (there, executable), its manual page, its dependencies (the
// system's own targets, copied beside it as an installed system has them).
TEST(PackageUnit, SystemdAnalyzeVerifiesIt)
{
    const std::string analyze = Which("systemd-analyze");
    if (analyze.empty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    const std::string targets = "/usr/lib/systemd/system";
    struct stat st;
    if (stat((targets + "/multi-user.target").c_str(), &st) != 0)
        GTEST_SKIP() << "this system has no systemd units in " << targets;
    UnpackedPackage root;
    for (const char* t : {"sysinit.target", "basic.target", "shutdown.target", "multi-user.target"})
        std::filesystem::copy_file(targets + "/" + t, root / ("usr/lib/systemd/system/" + std::string(t)));
    std::string out, err;
    const int status = RunProgram({Which("env"), "MANPATH=" + (root / "usr/share/man"), analyze, "verify",
                                   "--root=" + root.Root(), "/usr/lib/systemd/system/vornic-server.service"},
                                  "/", &out, &err, 120000);
    EXPECT_EQ(status, 0) << out << err;
    EXPECT_EQ(err, "") << err;
}

}  // namespace
