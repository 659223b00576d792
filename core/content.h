#pragma once
// A game's content as one record: what its world is made of (the terrain,
// the placed models, the materials that colour the ground, the player
// sprite) and the values a game starts from (the water level, the player's
// start pose, the lights). LoadContent (app/app.h) makes one from a
// directory; any number of them live side by side, each handed to the
// physics, the renderer and the server that use it.
#include <cstdint>
#include <string>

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

// The record owns its terrain, world and sprite (FreeContent in app/app.h
// frees them); a null one was not loaded. It is never copied: the parts
// would then have two owners.
struct Content
{
    Content() = default;
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    // Where the files came from; empty for the working directory.
    std::string dir;

    Terrain* terrain = nullptr;
    World* world = nullptr;
    Sprite* sprite = nullptr;
    Material materials[256] = {};

    float water = 55.0f;                    // water level, height units
    float start_pos[3] = {0.0f, 15.0f, 0};  // x, y in world units, z in height units
    float start_dir = 0.0f;                 // the player's facing, degrees
    float start_yaw = 45.0f;                // the camera's yaw, degrees
    // The terminal game's light: a unit direction and the ambient weight.
    float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    // The window's: its direction is made unit length where it is drawn.
    float window_light[4] = {1.0f, 0.0f, 1.0f, 0.5f};
};

// The path of the content file rel ("fonts", "icons/app.png") in the
// content directory dir; in the working directory (dir "") "./" followed by
// rel.
std::string ContentFile(const std::string& dir, const char* rel);
std::string ContentFile(const Content& content, const char* rel);  // in content.dir
