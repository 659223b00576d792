// The default content and the names of its fields.
#include "core/game.h"

namespace {
// The references further down bind to fields of this one object, so a write through any of them
// changes it.
Content default_content;
}  // namespace

Content& DefaultContent()
{
    return default_content;
}

Material (&mat)[256] = default_content.materials;

Material* GetMaterialArr()
{
    return default_content.materials;
}

Terrain*& terrain = default_content.terrain;
World*& world = default_content.world;
Sprite*& player_sprite = default_content.sprite;

WaterLevel::operator int() const
{
    // Drops the fraction: water at 55.9 reads as 55.
    return (int)default_content.water;
}

WaterLevel& WaterLevel::operator=(int z)
{
    default_content.water = (float)z;
    return *this;
}

float& pos_x = default_content.start_pos[0];
float& pos_y = default_content.start_pos[1];
float& pos_z = default_content.start_pos[2];
float& rot_yaw = default_content.start_yaw;
// Stores no level itself; its operators read and write default_content.water.
WaterLevel probe_z;
float (&global_lt)[4] = default_content.window_light;
