// Whole pictures of small scenes compared cell by cell with fixtures in
// golden/. Any change to the picture fails here; look at the new picture
// (the test prints it) and, when it is right, renew the fixtures with
// VORNIC_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene.h"

namespace {
struct Pose
{
    float pos[3];
    float yaw;
    float player_dir;
    int anim;
};

// A readable stand-in for a code page 437 glyph in the picture block.
std::string Glyph(uint8_t g)
{
    if (g >= 32 && g < 127)
        return std::string(1, (char)g);
    switch (g)
    {
    case 0: return " ";
    case 176: return "\u2591";
    case 196: return "\u2500";
    case 220: return "\u2584";
    case 221: return "\u258C";
    case 222: return "\u2590";
    case 223: return "\u2580";
    default: return "?";
    }
}

// The picture (top row first) and then every cell as glyph, foreground,
// background and spare byte in hex.
std::string Describe(const char* name, const Pose& p, int w, int h, const std::vector<AnsiCell>& out)
{
    std::ostringstream s;
    char head[200];
    std::snprintf(head, sizeof(head), "%s %dx%d pos %g %g %g yaw %g dir %g anim %d\n", name, w, h, p.pos[0], p.pos[1],
                  p.pos[2], p.yaw, p.player_dir, p.anim);
    s << head << "picture:\n";
    for (int y = h - 1; y >= 0; y--)
    {
        for (int x = 0; x < w; x++)
            s << Glyph(out[y * w + x].gl);
        s << "\n";
    }
    s << "cells (glyph fg bg spare):\n";
    for (int y = h - 1; y >= 0; y--)
    {
        for (int x = 0; x < w; x++)
        {
            const AnsiCell& c = out[y * w + x];
            char cell[16];
            std::snprintf(cell, sizeof(cell), "%s%02x%02x%02x%02x", x ? " " : "", c.gl, c.fg, c.bg, c.spare);
            s << cell;
        }
        s << "\n";
    }
    return s.str();
}

// With other players the picture is drawn by a renderer of its own.
void CheckGolden(const char* name, Terrain* t, World* world, const Pose& p, int w, int h, Sprite* sprite,
                 const std::vector<OtherPlayer>& others = {})
{
    scene::FillMaterials();
    player_sprite = sprite;
    std::vector<AnsiCell> out((w + 1) * h);
    Renderer* r = others.empty() ? nullptr : CreateRenderer();
    const auto content = scene::SceneContent(t, world, sprite);
    const auto draw = [&](int width) {
        if (!r)
            Render(t, world, scene::kWater, 1, p.yaw, p.pos, scene::kLight, width, h, out.data(), p.player_dir, p.anim,
                   0, nullptr);
        else
            RenderView(r, *content, scene::SceneCamera(p.pos, p.yaw), ViewerPose{p.player_dir, p.anim, 0},
                       others.data(), (int)others.size(), out.data(), width, h);
    };
    // A frame at another size first: the picture is then the one right
    // after the sample buffer was made, with snapping on.
    draw(w + 1);
    if (r)
        SetRendererNoiseClock(r, 1.5);
    else
        SetNoiseClock(1.5);
    out.assign(w * h, AnsiCell{});
    draw(w);
    DestroyRenderer(r);
    player_sprite = nullptr;

    const std::string got = Describe(name, p, w, h, out);
    const std::string path = std::string(VORNIC_SOURCE_DIR) + "/tests/render/golden/" + name + ".txt";
    const char* update = std::getenv("VORNIC_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        std::ofstream(path, std::ios::binary) << got;
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no fixture " << path << "; the picture is:\n"
                           << got << "write it with VORNIC_UPDATE_GOLDEN=1 after checking it";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << "the picture changed; if it is right, renew " << path
                               << " with VORNIC_UPDATE_GOLDEN=1";
}

int Ground(int x, int y, int base, int slope)
{
    const int bump = ((x * 7 + y * 13) % 5 + 5) % 5 * 3;
    return base - slope * x + bump;
}
}  // namespace

TEST(Golden, SlopeIntoWaterWithThePlayer)
{
    // Ground falling from about 180 to 20 across 32 units, the player
    // walking on the shore.
    Terrain* t = scene::MakeTerrain(-2, -2, 4, 3, [](int x, int y) { return Ground(x, y, 100, 5); });
    scene::TestSprite sprite;
    const Pose p = {{2, -1, 95}, 45, 100, 3000};
    CheckGolden("slope_into_water", t, nullptr, p, 48, 18, &sprite.sprite);
    DeleteTerrain(t);
}

TEST(Golden, RidgeFromTwoSides)
{
    // A ridge along y with a steep drop on one flank, seen from opposite
    // yaws.
    auto ridge = [](int x, int y) {
        const int d = x < 0 ? -x * 14 : x * 7;
        const int h = 190 - d + (y % 3) * 2;
        return h < 25 ? 25 : h;
    };
    Terrain* t = scene::MakeTerrain(-3, -1, 6, 2, ridge);
    const Pose a = {{0, 4, 190}, 30, 0, -1};
    const Pose b = {{0, 4, 190}, 210, 0, -1};
    CheckGolden("ridge_yaw_30", t, nullptr, a, 40, 16, nullptr);
    CheckGolden("ridge_yaw_210", t, nullptr, b, 40, 16, nullptr);
    DeleteTerrain(t);
}

TEST(Golden, MeshOnTheShore)
{
    // Land at 75 on the left, sea floor at 30 on the right, and a pyramid
    // with coloured corners standing at the water's edge.
    Terrain* t = scene::MakeTerrain(-2, -2, 4, 4, [](int x, int) { return x < 2 ? 75 : 30; });
    World* w = CreateWorld();
    scene::PlacePyramid(w, 3, 1, 70);
    const Pose p = {{-2, -4, 75}, 20, 0, -1};
    CheckGolden("mesh_on_shore", t, w, p, 44, 18, nullptr);
    DeleteWorld(w);
    DeleteTerrain(t);
}

TEST(Golden, PlayerAtTheWaterline)
{
    // Ground just above the water north of the player, sea floor south of
    // it: the upright sprite stands on the shore and its reflection hangs in
    // the water below it.
    Terrain* t = scene::MakeTerrain(-2, -2, 4, 4, [](int, int y) { return y > 0 ? 52 : 20; });
    scene::TestSprite sprite;
    const Pose p = {{0.5f, 1.2f, 52}, 0, 180, -1};
    CheckGolden("player_at_the_waterline", t, nullptr, p, 30, 16, &sprite.sprite);
    DeleteTerrain(t);
}

TEST(Golden, OtherPlayersBehindAHouseAndAtTheWaterline)
{
    // Land just above the water north of the line y = 1, sea floor south of
    // it, a house on the land. One other player stands behind the house,
    // partly hidden where the house is nearer; another stands at the
    // waterline and is mirrored in the sea, as the viewer is.
    Terrain* t = scene::MakeTerrain(-3, -2, 5, 4, [](int, int y) { return y > 0 ? 52 : 20; });
    World* world = CreateWorld();
    scene::PlaceHouse(world, 2, 6, 6, 9, 52, 132);
    scene::TestSprite sprite;
    const std::vector<OtherPlayer> others = {
        {{5.5f, 11, 52}, 90, 2048},
        {{-5, 2.5f, 52}, 270, -1},
    };
    const Pose p = {{-1, 4, 52}, 0, 180, -1};
    CheckGolden("other_players", t, world, p, 40, 20, &sprite.sprite, others);
    DeleteWorld(world);
    DeleteTerrain(t);
}
