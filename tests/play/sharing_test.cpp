// The views of one tick share the water's shimmer (--share-views) and the
// views a thread draws share its scratch: two players side by side at the
// start, looking over the bay's water, stand, walk and turn while the
// server draws every view a second time alone (--check-views), in memory
// of its own and without the share, and drops a player whose two pictures
// differ.
#include <gtest/gtest.h>

#include <poll.h>
#include <time.h>

#include <string>

#include "play.h"

namespace {
uint64_t Micros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
}

// What the two players do for a number of frames each.
struct Phase
{
    const char* what;
    NetInput input[2];
    int frames;
};

TEST(SharedWork, EveryViewDrawnWithTheSharedWorkIsTheViewDrawnAlone)
{
    Served game({"--share-views", "--check-views"});
    NetAddress address;
    std::string error;
    ASSERT_TRUE(ParseAddress(game.Address().c_str(), &address, &error)) << error;
    JoinSession players[2];
    for (JoinSession& s : players)
    {
        ASSERT_TRUE(ConnectSession(&s, address, &error)) << error;
        SayHello(&s, 100, 40, Micros());
    }

    const NetInput still = {}, walk = {0, 0.0f, 1.0f, 0.0f, false}, left = {0, 0.0f, 0.0f, 1.0f, false},
                   right = {0, 0.0f, 0.0f, -1.0f, false};
    const Phase phases[] = {
        {"both standing", {still, still}, 15},     {"one walking", {walk, still}, 15},
        {"both turning", {left, left}, 15},        {"turning apart", {left, right}, 15},
        {"walking and turning", {walk, left}, 15}, {"both standing again", {still, still}, 15},
    };
    const uint64_t give_up = Micros() + 120 * 1000000ull;  // against hanging only
    for (const Phase& phase : phases)
    {
        SCOPED_TRACE(phase.what);
        uint64_t until[2];
        for (int i = 0; i < 2; i++)
        {
            SendInput(&players[i], phase.input[i]);
            until[i] = players[i].frames + (uint64_t)phase.frames;
        }
        while (players[0].frames < until[0] || players[1].frames < until[1])
        {
            ASSERT_LT(Micros(), give_up) << "frames stopped coming";
            pollfd fds[2];
            for (int i = 0; i < 2; i++)
            {
                ASSERT_TRUE(FlushSession(&players[i])) << players[i].ended;
                fds[i] = {players[i].fd, (short)(POLLIN | (players[i].out.empty() ? 0 : POLLOUT)), 0};
            }
            poll(fds, 2, 100);
            for (int i = 0; i < 2; i++)
            {
                JoinEvent e;
                while ((e = ReceiveSession(&players[i], Micros())) == JoinEvent::frame)
                    AcknowledgeFrame(&players[i], players[i].frame_seq);
                ASSERT_NE(e, JoinEvent::ended) << "player " << i + 1 << ": " << players[i].ended;
            }
        }
    }
    for (JoinSession& s : players)
    {
        SayBye(&s, "seen enough");
        CloseSession(&s);
    }
    EXPECT_TRUE(game.Logged("player 1 left: seen enough"));
    EXPECT_TRUE(game.Logged("player 2 left: seen enough"));
}
}  // namespace
