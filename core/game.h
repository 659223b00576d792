#pragma once
// Process-wide game content, loaded by main and read by the renderer and the
// window view: the material table, the loaded scene and the start values.
#include <cstdint>

struct Terrain;
struct World;
struct Sprite;

// One shade entry of a material: the glyph and colours of a cell of that
// material at one light level and edge class.
struct MatCell
{
    uint8_t fg[3];  // foreground red, green, blue
    uint8_t gl;     // glyph, a code page 437 code
    uint8_t bg[3];  // background red, green, blue
    uint8_t spare;
};

// 64 entries: index edge class * 16 + light level. Stored in the game data
// file exactly as held in memory.
struct Material
{
    MatCell shade[4][16];
};
static_assert(sizeof(Material) == 512, "material records are 512 bytes on disk");

extern Material mat[256];

// The 256 material records.
Material* GetMaterialArr();

extern Terrain* terrain;
extern World* world;
extern Sprite* player_sprite;

// Start values taken over by the window view.
extern float pos_x, pos_y, pos_z;
extern float rot_yaw;
extern int probe_z;
extern float global_lt[4];
