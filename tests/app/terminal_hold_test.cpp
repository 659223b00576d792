// How far the player walks for the key input a terminal sends, through the
// terminal loop's own frames (decoding, physics, rendering, printing) on a
// clock the test sets: 5 ms frames, 2 s of input, then time to stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "physics/physics.h"
#include "sprite/sprite.h"
#include "tests/support/game_content.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/mesh.h"

namespace {
constexpr uint64_t kStart = 1000000;
constexpr uint64_t kFrame = 5000;
constexpr int kSettle = 200;  // frames before and after the input
constexpr int kInput = 400;   // 2 s

// The bytes a terminal sends in frame i of the input.
using Keys = std::function<std::string(int i)>;

class Hold : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        // Flat land wide enough for two seconds of walking either way.
        WritePlayerSprite(dir_->File("sprites/player.xp"));
        WriteFile(dir_->File("vrn/game.vrn"), TerrainSection(24, 100) + MaterialTable() + WorldSection(500, 500, 0));
        ASSERT_TRUE(LoadGameContentFrom(dir_->Path()));
    }

    static void TearDownTestSuite()
    {
        FreeGameContent();
        delete dir_;
    }

    // The distance walked; answered: the terminal said yes to the keyboard
    // query before the first frame.
    static double Walk(const Keys& keys, bool answered)
    {
        int null = open("/dev/null", O_WRONLY);
        fflush(stdout);
        int saved = dup(1);
        dup2(null, 1);
        const float pos[3] = {0, 15, 0};
        TerminalLoop loop;
        StartTerminalLoop(&loop, CreatePhysics(terrain, world, pos, 0.0f, 45.0f, kStart), kStart);
        if (answered)
            loop.presentation.in.answers.keyboard = Answer::Yes;
        uint64_t now = kStart;
        float from[3] = {};
        for (int i = 0; i < kSettle + kInput + kSettle; i++)
        {
            now += kFrame;
            std::string k = i >= kSettle && i < kSettle + kInput ? keys(i - kSettle) : "";
            RunTerminalFrame(&loop, now, k.empty() ? nullptr : k.data(), (int)k.size(), 8, 4);
            if (i == kSettle - 1)
                std::copy(loop.source.io.pos, loop.source.io.pos + 3, from);
        }
        double d = std::hypot(loop.source.io.pos[0] - from[0], loop.source.io.pos[1] - from[1]);
        DeletePhysics(loop.source.physics);
        StopTerminalLoop(&loop);
        dup2(saved, 1);
        close(saved);
        close(null);
        return d;
    }

    static TempDir* dir_;
};

TempDir* Hold::dir_ = nullptr;

// Up reported every `every` frames, as a terminal's key repeat does.
Keys Repeating(int every)
{
    return [every](int i) { return i % every == 0 ? std::string("\033[A") : std::string(); };
}

// Progressive events: press in frame 0, release in frame `release`.
Keys PressRelease(int release, const std::string& press = "\033[A", const std::string& up = "\033[1;1:3A")
{
    return [=](int i) { return i == 0 ? press : i == release ? up : std::string(); };
}
}  // namespace

TEST_F(Hold, HeldKeysWalkAsFarAsContinuousInputWhateverTheRepeatRate)
{
    const double held = Walk(PressRelease(kInput - 1), true);
    ASSERT_GT(held, 20.0) << "the reference walk";
    struct Case
    {
        const char* name;
        Keys keys;
    };
    const Case cases[] = {
        {"25 reports a second", Repeating(8)},
        {"33 reports a second", Repeating(6)},
        {"100 reports a second", Repeating(2)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Walk(c.keys, false), held, held * 0.03) << c.name;
}

TEST_F(Hold, ATapMovesLittleAndShiftWalksSlower)
{
    const double held = Walk(PressRelease(kInput - 1), true);
    struct Case
    {
        const char* name;
        Keys keys;
        bool answered;
    };
    const Case taps[] = {
        {"one plain report", PressRelease(-1), false},
        {"a press in a terminal that never answers", PressRelease(kInput * 2), false},
        {"a press released in the next frame", PressRelease(1), true},
    };
    for (const Case& c : taps)
        EXPECT_LT(Walk(c.keys, c.answered), held * 0.1) << c.name;

    // Shift held with Up walks as Shift+Up reported without a pause does.
    const double slow = Walk([](int i) { return i % 2 == 0 ? std::string("\033[1;2A") : std::string(); }, false);
    EXPECT_LT(slow, held * 0.6);
    EXPECT_NEAR(Walk(PressRelease(kInput - 1, "\033[57441;2u\033[1;2A", "\033[1;2:3A"), true), slow, slow * 0.03);
}
