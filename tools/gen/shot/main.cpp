// vornic-shot: renders one picture of a content directory to a PNG, the way
// the game shows it after the player has landed at the start.
//   vornic-shot CONTENT OUT.png [COLUMNS ROWS [X Y [YAW [FACING [ANIM]]]]]
// Environment: SHOT_CELL=N draws cells of N pixels (8 by default);
// SHOT_SPRITE=1 draws the 144 sprite images instead of the scene;
// SHOT_DUMP=1 prints the cells around the picture's centre;
// SHOT_WALK="X Y STEPS" walks with that input before the picture.
#include "app/app.h"
#include "core/game.h"
#include "physics/physics.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "tools/gen/gen.h"
#include "world/mesh.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Loads the content, steps the physics until the player has settled, renders the scene into
// character cells and then paints each cell with font pixels. The sprite view replaces the cells
// after the scene is rendered, so both share the painting code at the end.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: vornic-shot CONTENT OUT.png [COLUMNS ROWS [X Y [YAW [FACING [ANIM]]]]]\n");
        return 2;
    }
    std::string out = argv[2];
    // A relative output path is made absolute now, because the chdir below would otherwise send
    // the picture into the content directory.
    if (out[0] != '/')
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            out = std::string(cwd) + "/" + out;
    }
    // Columns and rows count only as a pair: with COLUMNS alone both defaults stay. X and Y work
    // the same way.
    int w = argc > 4 ? atoi(argv[3]) : 160, h = argc > 4 ? atoi(argv[4]) : 90;
    float start[3] = {argc > 6 ? (float)atof(argv[5]) : 0.0f, argc > 6 ? (float)atof(argv[6]) : 15.0f, 0};
    float yaw = argc > 7 ? (float)atof(argv[7]) : 45.0f;
    // Values of -999 or less mean no facing was given, and the direction the physics reports is
    // used instead.
    float facing = argc > 8 ? (float)atof(argv[8]) : -1000.0f;
    int anim = argc > 9 ? atoi(argv[9]) : -1;
    if (chdir(argv[1]) != 0)
    {
        perror(argv[1]);
        return 1;
    }
    player_sprite = LoadPlayer("./sprites/player.xp");
    if (!player_sprite || !LoadGameData("vrn/game.vrn", "./"))
    {
        fprintf(stderr, "vornic-shot: content does not load\n");
        return 1;
    }
    RebuildWorld(world, true);
    uint64_t t = 1000000;
    Physics* ph = CreatePhysics(terrain, world, start, 0.0f, yaw, t);
    PhysicsIO io{};
    // SHOT_WALK="X Y STEPS": walk with that input after landing.
    float wx = 0, wy = 0;
    int walk = 0;
    if (const char* w = getenv("SHOT_WALK"))
        sscanf(w, "%f %f %d", &wx, &wy, &walk);
    // The first 400 steps carry no push, so the player can land; the SHOT_WALK steps follow with
    // the given force.
    for (int i = 0; i < 400 + walk; i++)
    {
        t += 15000;
        // The block is cleared on every step so no input carries over; after the loop it holds the
        // last step's position, yaw and direction for the render.
        io = PhysicsIO{};
        io.water = 55.0f;
        if (i >= 400)
            io.x_force = wx, io.y_force = wy;
        Animate(ph, t, &io);
        if (i >= 400 && (i - 400) % (getenv("SHOT_VERBOSE") ? 2 : 50) == 0)
            printf("walk %d: %.2f %.2f %.2f\n", i - 400, io.pos[0], io.pos[1], io.pos[2]);
    }
    float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    std::vector<AnsiCell> cells((size_t)w * h);
    float dir = facing > -999 ? facing : io.player_dir;
    Render(terrain, world, 55.0f, 1.0f, io.yaw, io.pos, light, w, h, cells.data(), dir, anim, 0, nullptr);
    if (getenv("SHOT_DUMP"))
        for (int y = h / 2 + 10; y >= h / 2 - 6; y--)
        {
            // Row 0 of the cells is the bottom of the picture, so the outer loop counts down to
            // print the top row first.
            for (int x = w / 2 - 6; x <= w / 2 + 6; x++)
            {
                const AnsiCell& c = cells[(size_t)y * w + x];
                printf("%3d/%3d/%3d/%3d ", c.fg, c.bg, c.gl, c.spare);
            }
            printf("\n");
        }
    if (getenv("SHOT_SPRITE"))
    {
        // The sheet's 144 images as loaded, on a grey ground.
        const SpriteImage& i0 = player_sprite->images[0];
        // From here w and h describe the sheet: 18 by 8 images, each with one spare cell as a gap.
        // The pixel buffer below is sized from these new values.
        w = 18 * (i0.width + 1), h = 8 * (i0.height + 1);
        cells.assign((size_t)w * h, AnsiCell{59, 59, ' ', 0});
        for (int n = 0; n < player_sprite->image_count; n++)
        {
            const SpriteImage& im = player_sprite->images[n];
            // Image 0 goes to the top left. Image 20 lands in column 2 and row 6 counted from the
            // bottom, which is the second row from the top.
            int ox = (n % 18) * (im.width + 1), oy = (7 - n / 18) * (im.height + 1);
            for (int y = 0; y < im.height; y++)
                for (int x = 0; x < im.width; x++)
                {
                    const SpriteCell& c = im.cells[y * im.width + x];
                    AnsiCell& o = cells[(size_t)(oy + y) * w + ox + x];
                    // Colour 255 is transparent. With both colours transparent the ground cell
                    // stays whole; with one, the glyph is drawn and the ground shows through that
                    // part.
                    if (c.fg == 255 && c.bg == 255)
                        continue;
                    o.gl = c.gl;
                    if (c.fg != 255)
                        o.fg = c.fg;
                    if (c.bg != 255)
                        o.bg = c.bg;
                }
        }
    }
    printf("player at %.2f %.2f %.2f\n", io.pos[0], io.pos[1], io.pos[2]);

    const int S = getenv("SHOT_CELL") ? atoi(getenv("SHOT_CELL")) : 8;
    std::vector<uint8_t> font = RenderFontSheet(kDefaultFontPath, S);
    std::vector<uint8_t> px((size_t)w * S * h * S * 4);
    // Gives one channel of a palette index in the 6 x 6 x 6 colour cube; indices outside 16 to 231
    // come out black. Index 59 gives k = 43, levels 1, 1, 1 and so 51 in each channel, the dark
    // grey used above.
    auto rgb = [](int i, int c) {
        if (i < 16 || i > 231)
            return 0;
        int k = i - 16;
        int level = c == 0 ? k / 36 : (c == 1 ? (k / 6) % 6 : k % 6);
        return level * 51;
    };
    for (int cy = 0; cy < h; cy++)
        for (int cx = 0; cx < w; cx++)
        {
            const AnsiCell& c = cells[(size_t)cy * w + cx];
            for (int y = 0; y < S; y++)
                for (int x = 0; x < S; x++)
                {
                    // The font sheet holds 16 glyphs per row, each S pixels square, with one
                    // coverage byte per pixel: glyph 219 is at row 13, column 11.
                    int a = font[(size_t)((c.gl / 16) * S + y) * 16 * S + (c.gl % 16) * S + x];
                    // Cell rows count upwards but PNG rows count downwards, so the cell row is
                    // flipped while y inside the glyph is not.
                    uint8_t* p = &px[(((size_t)(h - 1 - cy) * S + y) * w * S + cx * S + x) * 4];
                    for (int ch = 0; ch < 3; ch++)
                        p[ch] = (uint8_t)((rgb(c.fg, ch) * a + rgb(c.bg, ch) * (255 - a)) / 255);
                    p[3] = 255;
                }
        }
    bool ok = WritePng(out, w * S, h * S, 4, px.data());
    // The physics was created from the world and the terrain, so it is released before them.
    DeletePhysics(ph);
    FreeSprite(player_sprite);
    DeleteWorld(world);
    DeleteTerrain(terrain);
    return ok ? 0 : 1;
}
