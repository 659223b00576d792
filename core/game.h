#pragma once
// The default content and the names by which the terminal loop, the window
// view and the renderer's Render have always read it: the material table,
// the loaded scene and the start values. Each name is the default content's
// field itself, so writing one changes that record.
#include "core/content.h"

// The content that Render, LoadGameData, FreeGameContent and the window's
// TermOpen use. Main thread only.
Content& DefaultContent();

extern Material (&mat)[256];

// The 256 material records.
Material* GetMaterialArr();

extern Terrain*& terrain;
extern World*& world;
extern Sprite*& player_sprite;

// The window view's water level as a whole number of height units: reads and
// sets the default content's water.
struct WaterLevel
{
    operator int() const;
    WaterLevel& operator=(int z);
};

// Start values taken over by the window view.
extern float &pos_x, &pos_y, &pos_z;
extern float& rot_yaw;
extern WaterLevel probe_z;
extern float (&global_lt)[4];
