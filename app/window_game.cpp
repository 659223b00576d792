#include <cstdio>
#include <string>

#include "app/app.h"
#include "core/game.h"
#include "platform/platform.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "view/term_view.h"
#include "world/mesh.h"

int RunWindowGame()
{
    const char* sprite = "./sprites/player.xp";
    player_sprite = LoadPlayer(sprite);
    if (!player_sprite)
    {
        std::fprintf(stderr, "vornic: %s: %s\n", sprite, DescribeSpriteProblem(sprite).c_str());
        return -1;
    }

    pos_x = 0;
    pos_y = 15;
    pos_z = 0;
    rot_yaw = 45.0f;
    probe_z = 55;
    global_lt[0] = 1;
    global_lt[1] = 0;
    global_lt[2] = 1;
    global_lt[3] = 0.5f;

    // The window still opens without the game data (open water), but the
    // run counts as failed.
    std::string problems;
    bool loaded = LoadGameData("vrn/game.vrn", "./", &problems);
    std::fputs(problems.c_str(), stderr);
    if (world)
        RebuildWorld(world, true);

    float pos[3] = {0, 15, 0};
    if (!TermOpen(nullptr, 45.0f, pos))
    {
        std::fprintf(stderr, "vornic: the window cannot open: %s; -term plays in the terminal instead\n",
                     vrnGetOpenFailure());
        FreeGameContent();
        return EXIT_NO_WINDOW;
    }
    // Fonts become textures of the window's context, so they are read once
    // the window exists.
    fonts_loaded = 0;
    vrnListDir("./fonts", MyFont::Scan, (void*)"./fonts");
    vrnLoop();

    FreeGameContent();
    return loaded ? 0 : 1;
}
