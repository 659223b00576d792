// The frame stream: frames of the demo world sent as changes to a real
// client in tmux give the screen the local game's full frames give there.
// The test is the server: it renders a walk, a turn and a rest, sends each
// frame as the changes since the one acknowledged, and compares the
// client's pane with a pane that shows the frame as the local game prints
// it (`tmux capture-pane -e`).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "play.h"
#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "net/net.h"
#include "sprite/sprite.h"
#include "tests/soak/demo_content.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "world/mesh.h"

namespace {
constexpr int W = 60, H = 20;

// The frame as the local game prints it, into a file.
void PrintToFile(const std::vector<AnsiCell>& frame, const std::string& path)
{
    static char glyphs[256][4];
    BuildGlyphTable(glyphs);
    std::fflush(stdout);
    int saved = dup(1);
    int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(f, 1);
    Print(frame.data(), W, H, glyphs);
    dup2(saved, 1);
    close(f);
    close(saved);
}

// Reads messages from the client until one of the wanted type comes.
bool Expect(int fd, std::vector<uint8_t>* in, NetType type, NetMessage* msg)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        size_t used;
        std::string error;
        NetTake t = TakeMessage(in->data(), in->size(), NET_MAX_CLIENT_MESSAGE, msg, &used, &error);
        if (t == NetTake::message)
        {
            const bool wanted = msg->type == type;
            in->erase(in->begin(), in->begin() + (ptrdiff_t)used);
            if (wanted)
                return true;
            continue;
        }
        if (t == NetTake::malformed || std::chrono::steady_clock::now() > end)
            return false;
        pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        uint8_t buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        in->insert(in->end(), buf, buf + n);
    }
}

TEST(Stream, ChangesShowWhatFullFramesShow)
{
    const std::string& content = DemoContent();
    ASSERT_FALSE(content.empty());
    player_sprite = LoadPlayer((content + "/sprites/player.xp").c_str());
    ASSERT_TRUE(player_sprite);
    ASSERT_TRUE(LoadGameData((content + "/vrn/game.vrn").c_str(), (content + "/").c_str()));
    RebuildWorld(world, true);

    // A walk forward (the picture scrolls), a turn, a rest with the water's
    // shimmer going on.
    struct Pose
    {
        float x, y, yaw;
        int anim;
    };
    std::vector<Pose> poses;
    for (int i = 0; i < 4; i++)
        poses.push_back({-2.0f * (float)i, 15.0f + 2.0f * (float)i, 45.0f, 64 * i});
    for (int i = 1; i <= 3; i++)
        poses.push_back({-6.0f, 21.0f, 45.0f + 7.0f * (float)i, -1});
    for (int i = 0; i < 3; i++)
        poses.push_back({-6.0f, 21.0f, 66.0f, -1});
    const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};

    TempDir dir;
    NetAddress address;
    std::string error;
    ASSERT_TRUE(ParseAddress(("unix:" + dir.Path() + "/game.sock").c_str(), &address, &error));
    NetListener listening;
    ASSERT_TRUE(ListenAt(address, &listening, &error)) << error;
    const int listener = listening.fd;

    TmuxServer tmux("vornic-play", W, H);
    tmux.Start("client", std::string("exec env DISPLAY= TERM=xterm-256color ") + VORNIC_BIN + " -join " +
                             address.Text() + " -term");
    const pid_t client = tmux.PanePid("client");
    pollfd pfd = {listener, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 30000), 1) << "the client did not connect";
    int fd = accept(listener, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> in;
    NetMessage msg;
    ASSERT_TRUE(Expect(fd, &in, NET_HELLO, &msg));
    EXPECT_EQ(msg.columns, W);
    EXPECT_EQ(msg.rows, H);

    FrameCoder* coder = CreateFrameCoder();
    KeptFrame prev;  // the frame acknowledged last
    std::vector<AnsiCell> frame((size_t)(W * H));
    size_t change_bytes = 0, full_bytes = 0;
    for (size_t k = 0; k < poses.size(); k++)
    {
        const Pose& p = poses[k];
        const float pos[3] = {p.x, p.y, 120.0f};
        Render(terrain, world, 55.0f, 1.0f, p.yaw, pos, light, W, H, frame.data(), 0.0f, p.anim, 33000, nullptr);
        std::vector<uint8_t> out;
        PutFrame(coder, &out, (uint32_t)k + 1, 0, k > 0 ? &prev : nullptr, frame.data(), W, H);
        change_bytes += out.size();
        std::vector<uint8_t> full;
        PutFrame(coder, &full, (uint32_t)k + 1, 0, nullptr, frame.data(), W, H);
        full_bytes += full.size();
        ASSERT_EQ(send(fd, out.data(), out.size(), MSG_NOSIGNAL), (ssize_t)out.size());
        ASSERT_TRUE(Expect(fd, &in, NET_ACK, &msg)) << "frame " << k + 1 << " not acknowledged";
        EXPECT_EQ(msg.seq, k + 1);
        prev = KeptFrame{(uint32_t)k + 1, W, H, frame};

        // The picture the local game's full frame gives, beside it.
        const std::string file = dir.File("frame" + std::to_string(k));
        PrintToFile(frame, file);
        const std::string ref = "ref" + std::to_string(k);
        tmux.Start(ref, "cat " + file + " && sleep 600");
        std::string want, got;
        for (int tries = 0; tries < 300; tries++)
        {
            want = tmux.Capture(ref);
            got = tmux.Capture("client");
            if (!want.empty() && want == got)
                break;
            poll(nullptr, 0, 50);
        }
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want) << "frame " << k + 1;
        tmux.Run({"kill-session", "-t", ref});
    }
    EXPECT_LT(change_bytes, full_bytes) << "the changes cost less than the full frames";

    std::vector<uint8_t> bye;
    PutBye(&bye, "the test is over");
    send(fd, bye.data(), bye.size(), MSG_NOSIGNAL);
    close(fd);
    CloseListener(&listening);
    // The client ends by itself on the bye; the pane's end must not reach it
    // while it is still ending (a hangup then can leave the sanitizers' exit
    // checks waiting for good).
    EXPECT_TRUE(WaitGone(client)) << "the client did not end on the server's bye";
    DeleteFrameCoder(coder);
    FreeGameContent();
}
}  // namespace
