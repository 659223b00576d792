// A walk and a turn over a small scene with water, reflections, a mesh and
// the player, rendered frame by frame at several sizes: the hash of every
// cell of every frame must stay as recorded. Guards the whole pipeline's
// arithmetic against changes that look the same on a single picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scene.h"

namespace {
uint64_t Hash(uint64_t h, const void* data, size_t n)
{
    const uint8_t* b = (const uint8_t*)data;
    for (size_t i = 0; i < n; i++)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Hills falling into the sea toward +x, with a coloured pyramid on the
// shore.
struct Shore
{
    Terrain* terrain;
    World* world;
    scene::TestSprite sprite;

    Shore()
    {
        terrain = scene::MakeTerrain(-4, -4, 8, 8, [](int x, int y) {
            const int bump = ((x * 7 + y * 13) % 5 + 5) % 5 * 3 + (y % 4) * 4;
            const int h = 120 - 4 * x + bump;
            return h < 10 ? 10 : h;
        });
        world = CreateWorld();
        scene::PlacePyramid(world, 12, 2, 60);
    }
    ~Shore()
    {
        DeleteWorld(world);
        DeleteTerrain(terrain);
    }
};

// The hash of every frame of the walk and the turn at three sizes.
uint64_t HashWalk()
{
    scene::FillMaterials();
    Shore shore;
    player_sprite = &shore.sprite.sprite;
    const int sizes[3][2] = {{40, 16}, {57, 23}, {80, 24}};
    uint64_t h = 1469598103934665603ull;
    for (const auto& size : sizes)
    {
        std::vector<AnsiCell> out((size_t)size[0] * size[1]);
        SetNoiseClock(0.25);
        for (int i = 0; i < 32; i++)
        {
            // Moves without turning, turns, rests, then moves and turns.
            float pos[3] = {4.0f, -2.0f, 70.0f};
            float yaw = 30;
            switch (i / 8)
            {
            case 0: pos[0] += 0.37f * i, pos[1] -= 0.21f * i; break;
            case 1: yaw += 11.5f * i; break;
            case 2: yaw = 300; break;
            default: yaw += 3.3f * i, pos[0] -= 0.29f * i, pos[2] += (float)(i % 5); break;
            }
            Render(shore.terrain, shore.world, scene::kWater, 1, yaw, pos, scene::kLight, size[0], size[1], out.data(),
                   45.0f * i, (i & 1) ? -1 : 700 * i, 15000, nullptr);
            h = Hash(h, out.data(), out.size() * sizeof(AnsiCell));
        }
    }
    player_sprite = nullptr;
    return h;
}

constexpr uint64_t kRecordedWalk = 0x4c88383116b24ec5ull;
}  // namespace

TEST(Sequence, WalkAndTurnOverTheShoreDrawsTheRecordedFrames)
{
    const uint64_t h = HashWalk();
    EXPECT_EQ(h, kRecordedWalk) << std::hex << "frames hash to 0x" << h;
}

TEST(Sequence, PlainPathsDrawTheRecordedFrames)
{
    // Without the AVX2 paths, which this machine would otherwise always take.
    render_allow_avx2 = false;
    const uint64_t h = HashWalk();
    render_allow_avx2 = true;
    EXPECT_EQ(h, kRecordedWalk) << std::hex << "frames hash to 0x" << h;
}
