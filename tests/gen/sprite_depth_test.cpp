// The sprite's depth layer against the real renderer: open ground behind the
// player never hides it, a house in front of it does.
#include "generated.h"

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "render/render.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "tools/gen/gen.h"
#include "world/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int kW = 80, kH = 50;

struct Game
{
    Game()
    {
        std::string dir = GeneratedDir() + "/";
        player_sprite = LoadPlayer((dir + "sprites/player.xp").c_str());
        LoadGameData((dir + "vrn/game.vrn").c_str(), dir.c_str());
        RebuildWorld(world, true);
    }
    ~Game()
    {
        FreeSprite(player_sprite);
        DeleteTerrain(terrain);
        DeleteWorld(world);
        player_sprite = nullptr, terrain = nullptr, world = nullptr;
    }

    // Sprite cells drawn in full (those carry their depth digit) with the
    // player standing at (x, y), facing away from the camera.
    int SpriteCells(double x, double y)
    {
        float pos[3] = {(float)x, (float)y, (float)SurfaceAt(terrain, x, y)};
        const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
        std::vector<AnsiCell> cells((size_t)kW * kH);
        Render(terrain, world, 55.0f, 1.0f, 45.0f, pos, light, kW, kH, cells.data(), 225.0f, -1, 0, nullptr);
        int n = 0;
        for (const AnsiCell& c : cells)
            n += c.spare >= 1 && c.spare < 36;  // 0 marks split cells
        return n;
    }
};

// Full cells of the standing image facing away (direction 4).
int ImageCells()
{
    const SpriteImage& im = player_sprite->images[4 * 18];
    int n = 0;
    for (int k = 0; k < im.width * im.height; k++)
        n += im.cells[k].fg != 255 && im.cells[k].bg != 255;
    return n;
}

}  // namespace

TEST(SpriteDepth, OpenGroundShowsTheWholeFigureAndAHouseInFrontHidesIt)
{
    Game g;
    ASSERT_TRUE(player_sprite && terrain && world);
    int whole = ImageCells();
    ASSERT_GT(whole, 0);
    // At the start nothing stands between the player and the camera.
    EXPECT_EQ(g.SpriteCells(0, 15), whole);

    // A cottage; the camera looks along (-1, 1), so (1, -1) points towards it.
    struct Find
    {
        static void Cb(Mesh* m, double* tm, void* cookie)
        {
            auto* at = (std::pair<double, double>*)cookie;
            if (!strcmp(m->name, "cottage.ply"))
                *at = {tm[12], tm[13]};
        }
    };
    std::pair<double, double> at{1e9, 1e9};
    QueryWorld(world, 0, nullptr, Find::Cb, &at);
    ASSERT_LT(at.first, 1e8);
    double s = 7.0 / std::sqrt(2.0);
    EXPECT_EQ(g.SpriteCells(at.first + s, at.second - s), whole);      // in front of the house
    EXPECT_LT(g.SpriteCells(at.first - s, at.second + s), whole / 2);  // behind it
}
