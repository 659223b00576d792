// What the served game refuses at its start, saying why: a frame rate above
// its bound, a socket group that is unknown, a client in the terminal whose
// output is not a terminal, a name the server would refuse, and a client
// whose window cannot open.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <string>

#include "play.h"
#include "tests/support/run_program.h"

namespace {
// Runs the program once per bad value and expects exit status 2, the status for a bad argument;
// the tests below expect 1 when a start fails and 3 when the window cannot open.
TEST(Refusals, TheFrameRateHasABoundAndTheHelpSaysIt)
{
    TempDir dir;
    const std::string address = "unix:" + dir.Path() + "/game.sock";
    // 0 and 241 sit just outside the range on either side. 30x begins with a number in range, so
    // reading digits and ignoring the rest would let it through.
    for (const char* fps : {"0", "241", "1000", "30x"})
    {
        std::string err;
        EXPECT_EQ(RunProgram({VORNIC_BIN, "-serve", address, "--fps", fps}, dir.Path(), nullptr, &err, 10000), 2)
            << fps;
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // message must come first, and more text may follow it.
        EXPECT_EQ(err.rfind("vornic: --fps needs a number from 1 to 240\n", 0), 0u) << fps << ": " << err;
    }
    std::string out;
    EXPECT_EQ(RunProgram({VORNIC_BIN, "--help"}, dir.Path(), &out, nullptr, 10000), 0);
    EXPECT_NE(out.find("--fps N        with -serve: frames a second per player at most, 1 to 240"), std::string::npos)
        << out;
}

TEST(Refusals, AnUnknownSocketGroupStopsTheStartAndLeavesNoSocket)
{
    TempDir dir;
    const std::string path = dir.Path() + "/game.sock";
    std::string err;
    EXPECT_EQ(RunProgram({VORNIC_BIN, "-serve", "unix:" + path, "--socket-group", "no-such-group-here", "--world",
                          dir.Path() + "/world.db"},
                         dir.Path(), nullptr, &err, 20000),
              1);
    EXPECT_EQ(err, "vornic: no group is named no-such-group-here\n");
    // Looked at once the program has ended; a nonzero result from access means that no file can be
    // found at the path.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket file was left behind";
}

TEST(Refusals, JoiningInTheTerminalIntoAFileIsRefusedAsTheLocalGameIs)
{
    // A server there to be reached: the client must not even connect.
    TempDir dir;
    NetAddress address;
    NetListener listener;
    std::string error;
    ASSERT_TRUE(ParseAddress(("unix:" + dir.Path() + "/game.sock").c_str(), &address, &error));
    // The listener must be up before the client runs: with nothing listening, an attempt to
    // connect would leave no trace for the poll at the end to find.
    ASSERT_TRUE(ListenAt(address, &listener, &error)) << error;
    // RunProgram gives both their standard output as a file.
    std::string game_out, game_err, join_out, join_err;
    EXPECT_EQ(RunProgram({VORNIC_BIN, "-term"}, dir.Path(), &game_out, &game_err, 10000), 1);
    EXPECT_EQ(RunProgram({VORNIC_BIN, "-join", address.Text(), "-term"}, dir.Path(), &join_out, &join_err, 10000), 1);
    EXPECT_EQ(join_err, game_err);
    // The equality above would also hold if both programs said nothing, so the text itself is
    // pinned too.
    EXPECT_EQ(join_err, "vornic: -term needs a terminal on standard output\n");
    EXPECT_EQ(join_out, "") << "written into the file";
    pollfd p = {listener.fd, POLLIN, 0};
    // A timeout of 0 asks without waiting. Nothing here accepts connections, so one made by the
    // client would still be queued after its exit and make poll return 1.
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the client connected";
    CloseListener(&listener);
}

// A name the server would refuse ends the client before it connects.
TEST(Refusals, ANameTheServerWouldRefuseIsRefusedBeforeConnecting)
{
    TempDir dir;
    NetAddress address;
    NetListener listener;
    std::string error;
    ASSERT_TRUE(ParseAddress(("unix:" + dir.Path() + "/game.sock").c_str(), &address, &error));
    ASSERT_TRUE(ListenAt(address, &listener, &error)) << error;
    struct Case
    {
        std::vector<std::string> name;  // the arguments after the address
        const char* said;
    };
    // In turn: an escape sequence, the right-to-left override U+202E (bytes e2 80 ae), a byte that
    // never occurs in UTF-8, and the option without its value.
    const Case cases[] = {
        {{"--name", "ann\x1b[2J"}, "vornic: --name: the name holds a control character\n"},
        {{"--name", "ann\xe2\x80\xae"}, "vornic: --name: the name holds a control character\n"},
        {{"--name", "\xff"}, "vornic: --name: the name is not UTF-8\n"},
        {{"--name"}, "vornic: --name needs the name others see\n"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {VORNIC_BIN, "-join", address.Text()};
        // Appended last, so that in the fourth case nothing follows --name that could be taken for
        // its value.
        args.insert(args.end(), c.name.begin(), c.name.end());
        std::string err;
        EXPECT_EQ(RunProgram(args, dir.Path(), nullptr, &err, 10000), 2) << c.said;
        EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
    }
    // One look after the loop covers all four runs, since a connection from any of them would
    // still be waiting.
    pollfd p = {listener.fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the client connected";
    CloseListener(&listener);
}

TEST(Refusals, AWindowThatCannotOpenIsSaidOnStandardErrorAsTheLocalGameSaysIt)
{
    TempDir dir;
    NetAddress address;
    NetListener listener;
    std::string error;
    ASSERT_TRUE(ParseAddress(("unix:" + dir.Path() + "/game.sock").c_str(), &address, &error));
    ASSERT_TRUE(ListenAt(address, &listener, &error)) << error;
    std::string out, err;
    // env removes SSH_TTY because a client in an SSH login plays in its terminal instead of
    // opening a window, and names a display that cannot be reached.
    EXPECT_EQ(RunProgram({"/usr/bin/env", "-u", "SSH_TTY", "DISPLAY=:none", VORNIC_BIN, "-join", address.Text()},
                         dir.Path(), &out, &err, 20000),
              3);
    EXPECT_EQ(err, "vornic: the window cannot open: cannot connect to the X display \":none\"; -join -term plays in "
                   "the terminal instead\n");
    EXPECT_EQ(out, "");
    CloseListener(&listener);
}
}  // namespace
