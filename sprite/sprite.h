#pragma once
// The layered player sprite: a gzip-compressed sheet of character cells cut
// into 144 small images (8 facing directions, a standing frame and 8 walking
// frames, each once upright and once for the reflection in the water), and
// the animation tables that pick an image by pass, direction and frame.
#include <cstddef>
#include <cstdint>

// One sprite cell, in the byte order of an output cell: foreground and
// background palette index (255 = transparent), glyph (code page 437) and
// the depth digit (0..35, 255 = none).
struct SpriteCell
{
    uint8_t fg;
    uint8_t bg;
    uint8_t gl;
    uint8_t dd;
};
static_assert(sizeof(SpriteCell) == 4, "sprite cells have the layout of an output cell");

struct SpriteImage
{
    int32_t width;       // columns
    int32_t height;      // rows
    int32_t anchor_x2;   // twice the column placed at the sprite position
    int32_t anchor_y2;   // twice the row placed at the sprite position
    int32_t depth_bias;  // depth offset in half cell rows
    SpriteCell* cells;   // width * height cells, row by row, row 0 at the bottom
};

struct SpriteAnim
{
    int32_t frames;        // 1 standing, 8 walking
    int32_t* image_index;  // 2 * angles * frames image numbers at
                           // (pass * angles + direction) * frames + frame,
                           // pass 0 upright, 1 reflection
};

struct Sprite
{
    int32_t anims;        // 2
    int32_t image_count;  // 144
    int32_t angles;       // 8 facing directions
    SpriteImage* images;  // image d * 18 + k for frame row d, frame column k
    SpriteAnim anim[2];   // 0 standing, 1 walking
};

// Loads a layered cell image (.xp) as the player sprite; null when the file
// cannot be read or is not a usable sheet.
Sprite* LoadPlayer(const char* path);

// Frees a sprite from LoadPlayer; null is accepted.
void FreeSprite(Sprite* sprite);

// Inflates a raw DEFLATE stream holding a layered cell image. The header of
// the inflated data is checked before the buffer is allocated; the buffer is
// sized for the layers the header announces and its first word holds that
// size in place of the version. Null when the header is unusable, the stream
// is damaged or does not fill the buffer exactly. Free with u_inflate_free.
void* u_inflate(const void* data, size_t size);
void u_inflate_free(void* buffer);
