// Whole pictures of small scenes compared cell by cell with fixtures in
// golden/. Any change to the picture fails here; look at the new picture
// (the test prints it) and, when it is right, renew the fixtures with
// VORNIC_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scene.h"
#include "tests/support/golden.h"

namespace {
struct Pose
{
    float pos[3];
    float yaw;
    float player_dir;
    int anim;
};

// The picture's header line and then the picture and its cells.
std::string Describe(const char* name, const Pose& p, int w, int h, const std::vector<AnsiCell>& out)
{
    char head[200];
    std::snprintf(head, sizeof(head), "%s %dx%d pos %g %g %g yaw %g dir %g anim %d\n", name, w, h, p.pos[0], p.pos[1],
                  p.pos[2], p.yaw, p.player_dir, p.anim);
    return head + DescribeCells(out.data(), w, h);
}

// How the camera draws beyond its place: the defaults draw as Render does.
struct Look
{
    float vertical = 1.0f;
    bool silhouette = false;
};

// With other players, or another look, the picture is drawn by a renderer
// of its own.
void CheckGolden(const char* name, Terrain* t, World* world, const Pose& p, int w, int h, Sprite* sprite,
                 const std::vector<OtherPlayer>& others = {}, const Look& look = {})
{
    scene::FillMaterials();
    player_sprite = sprite;
    std::vector<AnsiCell> out((w + 1) * h);
    const bool own = !others.empty() || look.vertical != 1.0f || look.silhouette;
    Renderer* r = own ? CreateRenderer() : nullptr;
    const auto content = scene::SceneContent(t, world, sprite);
    Camera camera = scene::SceneCamera(p.pos, p.yaw);
    camera.vertical = look.vertical;
    camera.silhouette = look.silhouette;
    const auto draw = [&](int width) {
        if (!r)
            Render(t, world, scene::kWater, 1, p.yaw, p.pos, scene::kLight, width, h, out.data(), p.player_dir, p.anim,
                   0, nullptr);
        else
            RenderView(r, *content, camera, ViewerPose{p.player_dir, p.anim, 0}, others.data(), (int)others.size(),
                       out.data(), width, h);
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
    ExpectGolden(std::string("tests/render/golden/") + name + ".txt", Describe(name, p, w, h, out));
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

TEST(Golden, HiddenPlayersShowTheirSilhouettes)
{
    // The viewer stands right behind a house, seen from the south, and is
    // hidden whole; another player stands half behind its corner. Their
    // hidden cells take the sprite's shape in the silhouette colour, and
    // the other's visible cells are drawn as ever.
    Terrain* t = scene::MakeTerrain(-3, -2, 5, 4, [](int, int y) { return y > 0 ? 52 : 20; });
    World* world = CreateWorld();
    scene::PlaceHouse(world, -3, 1, 3, 4, 52, 140);
    scene::TestSprite sprite;
    const std::vector<OtherPlayer> others = {{{3.2f, 5.5f, 52}, 90, 2048}};
    const Pose p = {{0, 5, 52}, 0, 180, -1};
    CheckGolden("hidden_players", t, world, p, 36, 20, &sprite.sprite, others, Look{1.0f, true});
    DeleteWorld(world);
    DeleteTerrain(t);
}

TEST(Golden, TheTerminalsAspectHalvesTheRows)
{
    // The shore with a pyramid on the land and the player at the waterline,
    // mirrored in the sea, drawn at the terminal's vertical scale: the
    // ground, the pyramid, the water's step and the reflection's anchor all
    // take half the rows they take at scale 1 (player_at_the_waterline and
    // mesh_on_shore are these at scale 1).
    Terrain* t = scene::MakeTerrain(-3, -3, 6, 6, [](int, int y) { return y > 0 ? 52 : 20; });
    World* world = CreateWorld();
    scene::PlacePyramid(world, 6, 8, 52);
    scene::TestSprite sprite;
    const Pose p = {{0.5f, 1.2f, 52}, 20, 180, -1};
    CheckGolden("aspect_shore", t, world, p, 40, 18, &sprite.sprite, {}, Look{TERMINAL_ASPECT, false});
    DeleteWorld(world);
    DeleteTerrain(t);
}
