// The game's shared content: materials, terrain, world and player sprite.
#include "core/game.h"

Material mat[256];

Material* GetMaterialArr()
{
    return mat;
}

Terrain* terrain;
World* world;
Sprite* player_sprite;

float pos_x, pos_y, pos_z;
float rot_yaw;
int probe_z;
float global_lt[4];
