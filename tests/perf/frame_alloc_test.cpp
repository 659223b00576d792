// The terminal loop's steady state allocates nothing: after a warm-up, the
// same few hundred frames of walking, turning and jumping (input decoding,
// physics, buffer fitting, rendering, printing) run again with every heap
// allocation counted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "physics/physics.h"
#include "sprite/sprite.h"
#include "tests/perf/alloc_counter.h"
#include "tests/support/game_content.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/mesh.h"

extern char** environ;

namespace {

constexpr int kFrames = 240;
constexpr uint64_t kFrameTime = 16667;  // microseconds, about 60 frames a second

// The demo world when the generator is built, else the small test scene.
void WriteContent(const std::string& dir)
{
#ifdef VORNIC_GEN
    const char* argv[] = {VORNIC_GEN, "--out", dir.c_str(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, VORNIC_GEN, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the content generator failed";
#else
    WriteScene(dir);
#endif
}

// Keys typed in frame i: forward throughout, a turn, a jump, a sidestep.
std::string KeysOfFrame(int i)
{
    std::string k;
    if (i % 2 == 0)
        k += "\033[A";
    if (i >= 40 && i < 100 && i % 2 == 1)
        k += "\033[5~";
    if (i == 120)
        k += " ";
    if (i >= 160 && i < 220 && i % 2 == 1)
        k += "\033[C";
    return k;
}

class FrameLoop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        WriteContent(dir_->Path());
        ASSERT_TRUE(LoadGameContentFrom(dir_->Path()));
    }

    static void TearDownTestSuite()
    {
        FreeGameContent();
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        null_ = open("/dev/null", O_WRONLY);
        ASSERT_GE(null_, 0);
        fflush(stdout);
        saved_ = dup(1);
        ASSERT_GE(saved_, 0);
        dup2(null_, 1);
        const float pos[3] = {0, 15, 0};
        physics_ = CreatePhysics(terrain, world, pos, 0.0f, 45.0f, kStart);
        ASSERT_NE(physics_, nullptr);
        start_ = *physics_;
    }

    void TearDown() override
    {
        dup2(saved_, 1);
        close(saved_);
        close(null_);
        DeletePhysics(physics_);
        StopTerminalLoop(&loop_);
    }

    // The frames of one pass from the start, through the terminal loop's own
    // frame; with a second renderer, each frame also draws another view with
    // it, showing the player as another player.
    void RunPass(int columns, int rows, Renderer* second = nullptr)
    {
        // Back to the start; the record keeps its grown triangle buffer.
        Physics::Item* items = physics_->items;
        int capacity = physics_->capacity;
        *physics_ = start_;
        physics_->items = items;
        physics_->capacity = capacity;
        StartTerminalLoop(&loop_, physics_, kStart);

        for (int i = 0; i < kFrames; i++)
        {
            uint64_t now = kStart + (uint64_t)(i + 1) * kFrameTime;
            std::string keys = KeysOfFrame(i);
            RunTerminalFrame(&loop_, now, keys.empty() ? nullptr : keys.data(), (int)keys.size(), columns, rows);
            if (second)
            {
                const PhysicsIO& io = loop_.source.io;
                const OtherPlayer me = {{io.pos[0], io.pos[1], io.pos[2]}, io.player_dir, io.anim};
                const Content& content = DefaultContent();
                const float* light = content.light;
                const Camera camera = {{io.pos[0] - 6, io.pos[1] + 4, io.pos[2]},
                                       io.yaw + 90,
                                       1.0f,
                                       {light[0], light[1], light[2], light[3]}};
                view_.resize((size_t)columns * rows);
                RenderView(second, content, camera, ViewerPose{0, -1, io.dt}, &me, 1, view_.data(), columns, rows);
            }
        }
    }

    static constexpr uint64_t kStart = 1000000;
    static TempDir* dir_;
    int null_ = -1, saved_ = -1;
    Physics* physics_ = nullptr;
    Physics start_;
    TerminalLoop loop_;
    std::vector<AnsiCell> view_;
};

TempDir* FrameLoop::dir_ = nullptr;

struct Case
{
    int columns, rows;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.columns << "x" << c.rows;
}

class SteadyState : public FrameLoop, public ::testing::WithParamInterface<Case>
{
};

TEST_P(SteadyState, FramesAllocateNothingAfterWarmUp)
{
    const Case c = GetParam();
    RunPass(c.columns, c.rows);
    const float* pos = loop_.source.io.pos;
    float walked[2] = {pos[0], pos[1]};

    StartCounting();
    RunPass(c.columns, c.rows);
    AllocCount n = StopCounting();

    EXPECT_EQ(n.blocks, 0u) << "the first allocation was of " << n.first << " bytes";
    // The same path both times, and it went somewhere.
    EXPECT_EQ(pos[0], walked[0]);
    EXPECT_EQ(pos[1], walked[1]);
    EXPECT_GT(std::hypot(pos[0], pos[1] - 15.0f), 1.0f);
}

// 160 x 90 is the whole cell budget; 200 x 100 is a larger terminal that the
// budget scales down.
INSTANTIATE_TEST_SUITE_P(Sizes, SteadyState, ::testing::Values(Case{80, 24}, Case{160, 90}, Case{200, 100}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::to_string(i.param.columns) + "x" + std::to_string(i.param.rows);
                         });

// The same with a second renderer drawing another view of the world at the
// full cell budget.
TEST_F(FrameLoop, ASecondRendererAllocatesNothingAfterWarmUp)
{
    const Case c = {160, 90};
    Renderer* second = CreateRenderer();
    ASSERT_NE(second, nullptr);
    RunPass(c.columns, c.rows, second);

    StartCounting();
    RunPass(c.columns, c.rows, second);
    AllocCount n = StopCounting();
    DestroyRenderer(second);

    EXPECT_EQ(n.blocks, 0u) << "the first allocation was of " << n.first << " bytes";
}

// The same through the frame writer: changed cells only, 256 colours,
// synchronized output.
TEST_F(FrameLoop, WriterFramesAllocateNothingAfterWarmUp)
{
    loop_.presentation.writer = CreateFrameWriter(COLOURS_256, true);
    loop_.presentation.frame_bytes = new char[FRAME_BYTES];
    loop_.presentation.in.answers.synchronized = Answer::Yes;
    RunPass(160, 90);
    StartCounting();
    RunPass(160, 90);
    AllocCount n = StopCounting();
    EXPECT_EQ(n.blocks, 0u) << "the first allocation was of " << n.first << " bytes";
    DeleteFrameWriter(loop_.presentation.writer);
    delete[] loop_.presentation.frame_bytes;
    loop_.presentation.writer = nullptr;
    loop_.presentation.frame_bytes = nullptr;
}

// The counter is live: a frame at a new terminal size grows the cell buffer
// and the renderer's sample buffer, and that is seen.
TEST_F(FrameLoop, ResizeIsCounted)
{
    RunPass(80, 24);
    StartCounting();
    RunTerminalFrame(&loop_, kStart + (uint64_t)(kFrames + 1) * kFrameTime, nullptr, 0, 120, 40);
    AllocCount n = StopCounting();
    EXPECT_GE(n.blocks, 2u);
}

}  // namespace
