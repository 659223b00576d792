// The content as the game itself loads and draws it at the start.
#include "generated.h"

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "physics/physics.h"
#include "render/render.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Picture
{
    int w = 80, h = 50;
    std::vector<AnsiCell> with_models, without_models;
    float pos[3] = {0, 0, 0};
};

int Level(int index, int channel)
{
    int k = index - 16;
    return channel == 0 ? k / 36 : (channel == 1 ? (k / 6) % 6 : k % 6);
}

// Loads the game data the way the game does, lets the player land at the
// start and draws the first frame of an 80 x 50 terminal, once with the
// models and once without them.
Picture Draw()
{
    Picture p;
    std::string dir = GeneratedDir() + "/";
    player_sprite = LoadPlayer((dir + "sprites/player.xp").c_str());
    EXPECT_TRUE(player_sprite);
    EXPECT_TRUE(LoadGameData((dir + "vrn/game.vrn").c_str(), dir.c_str()));
    if (!player_sprite || !terrain || !world)
        return p;
    RebuildWorld(world, true);
    float start[3] = {0, 15, 0};
    uint64_t t = 1000000;
    Physics* phys = CreatePhysics(terrain, world, start, 0.0f, 45.0f, t);
    PhysicsIO io{};
    // Two seconds of falling and settling.
    for (int i = 0; i < 140; i++)
    {
        t += 15000;
        io = PhysicsIO{};
        io.water = 55.0f;
        Animate(phys, t, &io);
    }
    for (int k = 0; k < 3; k++)
        p.pos[k] = io.pos[k];
    const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    p.with_models.resize((size_t)p.w * p.h);
    p.without_models.resize((size_t)p.w * p.h);
    Render(terrain, world, 55.0f, 1.0f, io.yaw, io.pos, light, p.w, p.h, p.with_models.data(), io.player_dir, io.anim,
           0, nullptr);
    Render(terrain, nullptr, 55.0f, 1.0f, io.yaw, io.pos, light, p.w, p.h, p.without_models.data(), io.player_dir,
           io.anim, 0, nullptr);
    DeletePhysics(phys);
    FreeSprite(player_sprite);
    DeleteTerrain(terrain);
    DeleteWorld(world);
    player_sprite = nullptr, terrain = nullptr, world = nullptr;
    return p;
}

}  // namespace

TEST(FirstPicture, ShowsThePlayerOnDryLandWithWaterAndModelsAround)
{
    Picture p = Draw();
    ASSERT_EQ(p.with_models.size(), (size_t)p.w * p.h);
    // The player landed on the ground, above the water.
    EXPECT_GT(p.pos[2], 60.0f);
    EXPECT_NEAR(p.pos[0], 0.0f, 0.5f);
    EXPECT_NEAR(p.pos[1], 15.0f, 0.5f);

    // Sprite cells carry their depth digit; the figure stands at the centre.
    int sprite = 0;
    for (int y = p.h / 2 - 1; y < p.h / 2 + 8; y++)
        for (int x = p.w / 2 - 4; x < p.w / 2 + 4; x++)
        {
            uint8_t spare = p.with_models[(size_t)y * p.w + x].spare;
            sprite += spare >= 1 && spare < 36;  // 0 marks split cells
        }
    EXPECT_GE(sprite, 6);

    // Open water: cells clearly bluer than they are red or green.
    int water = 0, models = 0;
    for (size_t i = 0; i < p.with_models.size(); i++)
    {
        const AnsiCell& c = p.without_models[i];
        if (c.bg >= 16 && c.bg < 232 && Level(c.bg, 2) > Level(c.bg, 0) + 1 && Level(c.bg, 2) > Level(c.bg, 1) + 1)
            water++;
        const AnsiCell& m = p.with_models[i];
        models += m.fg != c.fg || m.bg != c.bg || m.gl != c.gl;
    }
    // Both cover a good part of the picture, not a stray cell or two.
    EXPECT_GE(water, 300);
    EXPECT_GE(models, 300);
}
