#pragma once
// The renderer: draws terrain, world, water and the player sprite into a grid
// of character cells through a sample buffer of 2x2 samples per cell plus a
// border of two samples on each side.
#include <cstdint>


struct Terrain;
struct World;

// One output cell: foreground and background palette indices, a code page
// 437 glyph and a spare byte (255 for cells of one material or one colour,
// 0 for cells split into two colours, a depth digit under the sprite).
struct AnsiCell
{
    uint8_t fg;
    uint8_t bg;
    uint8_t gl;
    uint8_t spare;
};
static_assert(sizeof(AnsiCell) == 4, "cells are uploaded as 4-byte texels");

// Draws one frame into out (width * height cells, row by row, first row at
// the bottom), fully overwriting it. water is in height units, yaw and
// player_dir in degrees, pos is x, y in world units and z in height units,
// light is a unit direction followed by the ambient weight. anim is negative
// while standing; dt is microseconds since the previous frame. trail is not
// used and may be null. Null terrain or world draw nothing of theirs; a null
// player_sprite draws no player. Always returns 1.
int Render(Terrain* terrain, World* world, float water, float zoom, float yaw, const float* pos, const float* light,
           int width, int height, AnsiCell* out, float player_dir, int anim, int dt, float (*trail)[3]);

// Sets the water shimmer's clock (advanced by every Render call by its dt),
// so that a picture can be reproduced.
void SetNoiseClock(double t);
