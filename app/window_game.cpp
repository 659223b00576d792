#include "app/app.h"
#include "core/game.h"
#include "platform/platform.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "view/term_view.h"
#include "world/mesh.h"

int RunWindowGame()
{
    player_sprite = LoadPlayer("./sprites/player.xp");
    if (!player_sprite)
        return -1;

    pos_x = 0;
    pos_y = 15;
    pos_z = 0;
    rot_yaw = 45.0f;
    probe_z = 55;
    global_lt[0] = 1;
    global_lt[1] = 0;
    global_lt[2] = 1;
    global_lt[3] = 0.5f;

    LoadGameData("vrn/game.vrn", "./");
    if (world)
        RebuildWorld(world, true);

    float pos[3] = {0, 15, 0};
    if (TermOpen(nullptr, 45.0f, pos))
    {
        // Fonts become textures of the window's context, so they are read
        // once the window exists.
        fonts_loaded = 0;
        vrnListDir("./fonts", MyFont::Scan, (void*)"./fonts");
        vrnLoop();
    }

    FreeGameContent();
    return 0;
}
