// Frames paced by the terminal, on real pseudo-terminals: a terminal that
// holds its answers to the status request gets no more than the requests
// the client may have unanswered, however many frames the server sends;
// answered again, it gets the pictures again; Ctrl-C ends the game while
// the answers are held; a terminal that answers nothing gets its frames as
// it always did. And the local game's frame cap: a key pressed while the
// loop waits for the next frame is in the frames after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "play.h"
#include "term/term.h"
#include "tests/soak/game_terminal.h"
#include "tests/support/scene_fixture.h"

namespace {
const std::string REQUEST = "\033[5n";
const std::string REPORT = "\033[0n";
const std::string TURN = "\033[5~";  // Page Up

size_t Count(const std::string& out, const std::string& what)
{
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + what.size()))
        n++;
    return n;
}

// A terminal that answers the status requests it has read, up to a count.
struct Answering
{
    PtyProcess& p;
    size_t answered = 0;

    // Answers every request read so far; true once want are answered.
    bool Answer(const std::string& out, size_t want)
    {
        for (const size_t seen = Count(out, REQUEST); answered < seen; answered++)
            p.Send(REPORT);
        return answered >= want;
    }
};

// The whole frames in out, each from its start to the next one's.
std::vector<std::string> Frames(const std::string& out)
{
    std::vector<std::string> frames;
    size_t at = out.find(FRAME);
    for (size_t next; at != std::string::npos && (next = out.find(FRAME, at + 1)) != std::string::npos; at = next)
        frames.push_back(out.substr(at, next - at));
    return frames;
}

// The rate of the client's closing line.
double SaidRate(const std::string& out)
{
    const size_t at = out.rfind("FPS: ");
    double fps = -1;
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at, "FPS: %lf", &fps);
    return fps;
}

TEST(Pacing, HeldAnswersHoldTheFramesAndAnsweredTheyComeAgain)
{
    Served game;
    auto p = game.Join(60, 20);
    Answering terminal{*p};
    // Turning, so that every frame the server draws is new.
    p->Send(TURN);
    ASSERT_TRUE(p->WaitFor([&](const std::string& out) { return terminal.Answer(out, 12); }))
        << "the client asked for no status: " << p->Output().substr(0, 200);

    // The answers held while the picture keeps changing: the server draws
    // frame after frame, and the client keeps them rather than send them on.
    p->Send(TURN + TURN);
    const size_t answered = terminal.answered;
    EXPECT_FALSE(p->WaitFor(
        [&](const std::string& out) { return Count(out, REQUEST) - answered > (size_t)PACE_REQUESTS; }, 3000))
        << Count(p->Output(), REQUEST) - answered << " requests unanswered";

    // Answered again, the pictures come again.
    p->Send(TURN);
    EXPECT_TRUE(p->WaitFor([&](const std::string& out) { return terminal.Answer(out, answered + 12); }))
        << "no frames once the answers came";

    // Ctrl-C while the answers are held again ends the game, the terminal
    // as it was.
    p->Send(TURN);
    ASSERT_TRUE(p->WaitFor([&](const std::string& out) { return Count(out, REQUEST) > terminal.answered; }));
    p->Send("\003");
    ExpectRestored(*p, game.JoinOptions(60, 20, "xterm-256color"));
}

TEST(Pacing, ATerminalThatAnswersNothingGetsItsFramesAsBefore)
{
    Served game;
    auto p = game.Join(60, 20);
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(Pictures(*p)) << "pictures " << i;
    p->Send("\003");
    ExpectRestored(*p, game.JoinOptions(60, 20, "xterm-256color"));
}

// The test scene's ground stands above the water: standing still, every
// frame is the same, and the first one that differs shows the key.
TEST(FrameCap, AKeyPressedWhileTheLoopWaitsShowsInTheFramesAfterIt)
{
    const int cap = 4;
    TempDir dir;
    WriteScene(dir.Path());
    PtyOptions o = GameOptions(dir.Path(), 40, 12);
    o.args.insert(o.args.end(), {"--fps", std::to_string(cap)});
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    // The player lands, then stands: two frames alike.
    ASSERT_TRUE(p.WaitFor([](const std::string& out) {
        const std::vector<std::string> frames = Frames(out);
        return frames.size() >= 2 && frames[frames.size() - 2] == frames.back();
    })) << "the frames of a player standing still differ";
    const std::vector<std::string> before = Frames(p.Output());
    const std::string standing = before.back();
    p.Send(TURN);
    ASSERT_TRUE(MoreFrames(p, 4));
    // A frame or two may have been on their way as the key came; one of
    // the next ones shows it.
    const std::vector<std::string> after = Frames(p.Output());
    bool turned = false;
    for (size_t i = before.size(); i < after.size(); i++)
        turned |= after[i] != standing;
    EXPECT_TRUE(turned) << "the turn is not in the frames after the key";
    p.Send("\003");
    ExpectRestored(p, o);
    // Never more frames than the cap allows, however slow the machine.
    const double fps = SaidRate(p.Output());
    EXPECT_GT(fps, 0.0);
    EXPECT_LE(fps, cap * 1.25 + 1) << "the cap did not hold";
}
}  // namespace
