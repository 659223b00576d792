// Two contents loaded side by side, each into its own record: players walk
// and views are drawn in each exactly as in that content loaded alone,
// whatever the default content holds, and loading leaves the default
// content as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A second scene unlike WriteScene's: higher ground, its two materials
// swapped, the box elsewhere, a larger player.
void WriteOtherScene(const std::string& dir)
{
    std::string table = MaterialTable();
    std::swap_ranges(table.begin() + 512, table.begin() + 1024, table.begin() + 1024);
    WritePlayerSprite(dir + "/sprites/player.xp", 2, 3);
    WriteFile(dir + "/vrn/game.vrn", TerrainSection(10, 180) + table + WorldSection(-4, 18, 180));
    WriteFile(dir + "/meshes/box.ply", BoxPly());
}

struct Deleter
{
    void operator()(Content* c) const { FreeContent(c); }
    void operator()(Renderer* r) const { DestroyRenderer(r); }
    void operator()(Physics* p) const { DeletePhysics(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

using Frame = std::vector<AnsiCell>;

// One player of a content walking and turning from the content's start,
// drawn by a renderer of its own at 40 x 20.
struct Player
{
    uint64_t clock = 1000000;
    const Content* content;
    Owned<Physics> physics;
    Owned<Renderer> renderer;

    explicit Player(const Content* c)
        : content(c), physics(CreatePhysics(*c, c->start_pos, c->start_dir, c->start_yaw, clock)),
          renderer(CreateRenderer())
    {
    }

    Frame Next(int i)
    {
        clock += 45000;
        PhysicsIO io = {};
        io.y_force = 1;
        io.torque = i % 3 == 0 ? 1.0f : 0.0f;
        Animate(physics.get(), *content, clock, &io);
        const float* l = content->light;
        const Camera camera = {{io.pos[0], io.pos[1], io.pos[2]}, io.yaw, 1.0f, {l[0], l[1], l[2], l[3]}};
        Frame f(40 * 20);
        RenderView(renderer.get(), *content, camera, ViewerPose{io.player_dir, io.anim, io.dt}, nullptr, 0, f.data(),
                   40, 20);
        return f;
    }
};

constexpr int kFrames = 12;

std::vector<Frame> Alone(const std::string& dir)
{
    Owned<Content> c(LoadContent(dir.c_str(), nullptr));
    EXPECT_TRUE(c && c->sprite && c->terrain && c->world);
    Player p(c.get());
    std::vector<Frame> frames;
    for (int i = 0; i < kFrames; i++)
        frames.push_back(p.Next(i));
    return frames;
}

bool Same(const Frame& a, const Frame& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(AnsiCell)) == 0;
}

}  // namespace

TEST(Contents, TwoSideBySideWalkAndDrawAsEachAlone)
{
    TempDir a, b;
    WriteScene(a.Path());
    WriteOtherScene(b.Path());
    const std::vector<Frame> alone_a = Alone(a.Path()), alone_b = Alone(b.Path());
    ASSERT_FALSE(Same(alone_a.back(), alone_b.back())) << "the two scenes look alike";

    const std::vector<uint8_t> default_materials((uint8_t*)mat, (uint8_t*)mat + sizeof mat);
    const Terrain* default_terrain = terrain;
    const World* default_world = world;
    const Sprite* default_sprite = player_sprite;
    Owned<Content> ca(LoadContent(a.Path().c_str(), nullptr)), cb(LoadContent(b.Path().c_str(), nullptr));
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(terrain, default_terrain);
    EXPECT_EQ(world, default_world);
    EXPECT_EQ(player_sprite, default_sprite);
    EXPECT_EQ(std::memcmp(default_materials.data(), mat, sizeof mat), 0) << "loading changed the default materials";

    // Whatever the default content holds meanwhile does not show.
    std::memset(mat, 0x5A, sizeof mat);
    Player pa(ca.get()), pb(cb.get());
    for (int i = 0; i < kFrames; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Same(pa.Next(i), alone_a[i]));
        EXPECT_TRUE(Same(pb.Next(i), alone_b[i]));
    }
    std::memcpy(mat, default_materials.data(), sizeof mat);
}
