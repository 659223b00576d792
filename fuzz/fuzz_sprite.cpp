// The player sprite: gzip around a layered cell image; a sprite that loads
// is drawn in every direction and frame, upright and in the water.
#include "core/game.h"
#include "exercise.h"
#include "memfile.h"
#include "sprite/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    Sprite* s = LoadPlayer(file.path());
    if (s)
    {
        player_sprite = s;
        Terrain* t = CreateTerrain(40);
        static const float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
        static const int anims[] = {-1, 0, 37, 1000, 0x7FFFFFFF};
        AnsiCell cells[24 * 16];
        for (int dir = 0; dir < 8; dir++)
        {
            // Standing in the water (a reflection) and above the ground.
            const float pos[3] = {4, 4, dir & 1 ? 50.0f : 300.0f};
            Render(t, nullptr, 55.0f, 1.0f, 45.0f, pos, light, 24, 16, cells, 45.0f * (float)dir + 10.0f,
                   anims[dir % 5], 3000, nullptr);
        }
        // A picture narrower than the sprite.
        const float pos[3] = {4, 4, 100};
        Render(t, nullptr, 55.0f, 1.0f, 0.0f, pos, light, 2, 1, cells, 0.0f, -1, 0, nullptr);
        DeleteTerrain(t);
        player_sprite = nullptr;
    }
    FreeSprite(s);
    return 0;
}
