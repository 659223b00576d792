// How far the player walks for the key input a terminal sends, through the
// terminal loop's own frames (decoding, physics, rendering, printing) on a
// clock the test sets: 5 ms frames, 2 s of input, then time to stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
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
    // query before the first frame; learn: input of 2 s before, the
    // distance it walks not counted.
    static double Walk(const Keys& keys, bool answered, const Keys& learn = nullptr)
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
        const int before = learn ? kInput : 0;
        for (int i = -before; i < kSettle + kInput + kSettle; i++)
        {
            now += kFrame;
            std::string k = i < 0 ? learn(i + before) : i >= kSettle && i < kSettle + kInput ? keys(i - kSettle) : "";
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

// Up held for hold_ms as a terminal without releases reports it: at once,
// after the repeat delay, then `rate` times a second.
Keys Held(int delay_ms, int hold_ms, int rate = 30, const std::string& key = "\033[A")
{
    return [=](int i) {
        const double from = (i - 1) * kFrame / 1000.0, to = i * kFrame / 1000.0;  // ms, (from, to]
        if (i == 0)
            return key;
        for (double at = delay_ms; at < hold_ms && at <= to; at += 1000.0 / rate)
            if (at > from)
                return key;
        return std::string();
    };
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

// Once a key's repeat delay is known its hold walks from the first report:
// as far as a press as long with releases, and a tap no farther than a
// press of the delay (and half an interval for a late report).
TEST_F(Hold, AHoldWalksFromItsStartOnceTheRepeatDelayIsKnown)
{
    const int ms = (int)(kFrame / 1000);
    for (int delay : {250, 660})
    {
        SCOPED_TRACE(std::to_string(delay) + " ms delay");
        const Keys learn = Held(delay, delay + 100);
        for (int hold : {500, 1000})
            EXPECT_GE(Walk(Held(delay, hold), false, learn), Walk(PressRelease(hold / ms), true) * 0.97) << hold;
        EXPECT_LE(Walk(Held(delay, 1), false, learn), Walk(PressRelease((delay + 17) / ms + 1), true) * 1.03);
        // Before the delay is known, the first report holds for a moment.
        EXPECT_LT(Walk(Held(delay, 1), false), Walk(PressRelease(delay / ms), true) * 0.2);
    }
}

// The figures of the README's keys section: the distance of a tap and of
// holds at two repeat delays, and Shift's speed beside full speed. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*Figures*'.
TEST_F(Hold, DISABLED_Figures)
{
    const int ms = (int)(kFrame / 1000);
    for (int delay : {250, 660})
    {
        const Keys learn = Held(delay, delay + 100);
        std::printf("delay %d ms, 30/s: tap %.1f, 0.5 s %.1f, 1 s %.1f; before the delay is known: tap %.1f, 0.5 s "
                    "%.1f, 1 s %.1f\n",
                    delay, Walk(Held(delay, 1), false, learn), Walk(Held(delay, 500), false, learn),
                    Walk(Held(delay, 1000), false, learn), Walk(Held(delay, 1), false), Walk(Held(delay, 500), false),
                    Walk(Held(delay, 1000), false));
    }
    std::printf("with releases: 0.5 s %.1f, 1 s %.1f\n", Walk(PressRelease(500 / ms), true),
                Walk(PressRelease(1000 / ms), true));
    // The speed once walking: the second second of a hold.
    auto speed = [&](const std::string& key) {
        const Keys learn = Held(250, 350, 30, key);
        return Walk(Held(250, 2000, 30, key), false, learn) - Walk(Held(250, 1000, 30, key), false, learn);
    };
    auto kitty = [&](const std::string& press, const std::string& up) {
        // Released in the input's last frame: 2 s.
        return Walk(PressRelease(kInput - 1, press, up), true) - Walk(PressRelease(1000 / ms, press, up), true);
    };
    std::printf("units a second: Up %.1f, Shift+Up %.1f, W %.1f, Shift+W %.1f; with releases: Up %.1f, Shift+Up %.1f\n",
                speed("\033[A"), speed("\033[1;2A"), speed("w"), speed("W"), kitty("\033[A", "\033[1;1:3A"),
                kitty("\033[57441;2u\033[1;2A", "\033[1;2:3A"));
}
