// Players on real pseudo-terminals joining a real server: they play side by
// side, one leaves with Ctrl-C and the others go on, the server's end is
// told to each, and a full server turns the next one away. Every terminal
// comes back as it was.
#include <gtest/gtest.h>

#include <csignal>

#include "play.h"
#include "tests/soak/game_terminal.h"

namespace {
// The client's end after the server's: game mode left after the last
// frame, then why, then the report; the attributes as they were.
void ExpectToldAndRestored(PtyProcess& p, const PtyOptions& o, const std::string& why)
{
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status)) << "the client did not end";
    EXPECT_EQ(status, 1);
    const std::string& out = p.Output();
    const size_t leave = out.rfind(LEAVE);
    ASSERT_NE(leave, std::string::npos) << "game mode was not left";
    const size_t last_frame = out.rfind(FRAME);
    EXPECT_TRUE(last_frame == std::string::npos || last_frame < leave) << "a frame after leaving game mode";
    const std::string tail = out.substr(leave + LEAVE.size());
    EXPECT_EQ(tail.rfind("vornic: " + why, 0), 0u) << tail;
    EXPECT_NE(tail.find("FPS: "), std::string::npos) << tail;
    EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes)) << "terminal attributes not restored";
}

TEST(Session, TwoPlayersPlayAndCtrlCLeavesTheOtherPlaying)
{
    Served game;
    auto first = game.Join(60, 20);
    ASSERT_TRUE(game.Logged("player 1 joined at 60x20"));
    ASSERT_TRUE(Pictures(*first)) << first->Output().substr(0, 200);
    auto second = game.Join(40, 15);
    ASSERT_TRUE(game.Logged("player 2 joined at 40x15"));
    ASSERT_TRUE(Pictures(*second));

    // Walking and turning on the way, the keys of the local game.
    first->Send("\033[A\033[A\033[5~");
    ASSERT_TRUE(Pictures(*first));
    first->Send("\003");
    ExpectRestored(*first, game.JoinOptions(60, 20, "xterm-256color"));
    EXPECT_TRUE(game.Logged("player 1 left: the player quit"));

    EXPECT_TRUE(Pictures(*second)) << "the other player goes on";
    second->Send("\003");
    ExpectRestored(*second, game.JoinOptions(40, 15, "xterm-256color"));
}

TEST(Session, TheMouseFarOutsideThePictureSteersAsFromItsEdge)
{
    Served game;
    auto p = game.Join(30, 10);
    ASSERT_TRUE(Pictures(*p));
    // A button held at the terminal's farthest column and row: the pull
    // would be many times the wire's bound.
    p->Send("\033[M \xff\xff");
    ASSERT_TRUE(Pictures(*p));
    p->Send("\033[M#\xff\xff");
    ASSERT_TRUE(Pictures(*p)) << "the player is still in";
    p->Send("\003");
    ExpectRestored(*p, game.JoinOptions(30, 10, "xterm-256color"));
    EXPECT_TRUE(game.Logged("player 1 left: the player quit")) << "not dropped for its pull";
}

TEST(Session, KittysQuitKeyLeavesTheGame)
{
    Served game;
    auto p = game.Join(60, 20, "xterm-kitty");
    ASSERT_TRUE(Pictures(*p));
    // Up held, then Ctrl-U, as kitty's full keyboard mode reports them.
    p->Send("\033_KpA7\033\\");
    ASSERT_TRUE(Pictures(*p));
    p->Send("\033_KpEU\033\\");
    ExpectRestored(*p, game.JoinOptions(60, 20, "xterm-kitty"));
    EXPECT_NE(p->Output().find("\033[?2017l"), std::string::npos) << "kitty's keyboard mode switched off";
}

TEST(Session, TheServersEndIsToldToEveryPlayer)
{
    struct Case
    {
        int sig;
        const char* why;
    };
    const Case cases[] = {
        {SIGTERM, "the server ended the game: the server is shutting down"},
        {SIGINT, "the server ended the game: the server is shutting down"},
        {SIGKILL, "the connection to the server was lost"},
    };
    for (const Case& c : cases)
    {
        Served game;
        auto a = game.Join(60, 20);
        auto b = game.Join(30, 10);
        ASSERT_TRUE(Pictures(*a));
        ASSERT_TRUE(Pictures(*b));
        game.Server().Signal(c.sig);
        ExpectToldAndRestored(*a, game.JoinOptions(60, 20, "xterm-256color"), c.why);
        ExpectToldAndRestored(*b, game.JoinOptions(30, 10, "xterm-256color"), c.why);
        if (c.sig != SIGKILL)
        {
            int status = -1;
            EXPECT_TRUE(game.Server().WaitExit(&status));
            EXPECT_EQ(status, 0);
            EXPECT_NE(game.Server().Output().find("vornic: server stopped"), std::string::npos);
        }
    }
}

TEST(Session, AFullServerTurnsTheNextPlayerAway)
{
    Served game({"--max-players", "1"});
    auto first = game.Join();
    ASSERT_TRUE(Pictures(*first));
    auto second = game.Join();
    ExpectToldAndRestored(*second, game.JoinOptions(60, 20, "xterm-256color"),
                          "the server ended the game: server full");
    EXPECT_TRUE(game.Logged("player 2 dropped: server full"));
    EXPECT_TRUE(Pictures(*first)) << "the player in goes on";
}

TEST(Session, ALoginOverSshPlaysInItsTerminalEvenWithADisplay)
{
    Served game;
    PtyOptions o = game.JoinOptions(60, 20, "xterm-256color");
    o.args = {"-join", game.Address()};
    o.env = {{"DISPLAY", ":12345"}, {"TERM", "xterm-256color"}, {"SSH_TTY", "/dev/pts/0"}};
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(Pictures(p)) << p.Output().substr(0, 300);
    p.Send("\003");
    ExpectRestored(p, o);
}

TEST(Session, NoServerIsSaidPlainly)
{
    TempDir dir;
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = {"-join", "unix:" + dir.Path() + "/nobody.sock", "-term"};
    o.env = {{"DISPLAY", ""}};
    o.attributes = DefaultPtyAttributes();
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 1);
    EXPECT_NE(p.Output().find("cannot connect to unix:"), std::string::npos) << p.Output();
    EXPECT_EQ(p.Output().find("\033[?1049h"), std::string::npos) << "the terminal is left alone";
}
}  // namespace
