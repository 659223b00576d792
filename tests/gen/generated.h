#pragma once
// Content generated once per test program into a temporary directory
// (seed 7, 128 x 128 patches, the default size), removed when the program ends.
#include "core/game.h"

#include <string>
#include <vector>

struct Terrain;
struct World;

constexpr unsigned kTestSeed = 7;
constexpr int kTestSize = 128;

const std::string& GeneratedDir();

// A fresh empty temporary directory, removed when the program ends.
std::string MakeTempDir();

std::vector<unsigned char> ReadBytes(const std::string& path);

// The game data file of GeneratedDir(), read with the game's section loaders
// in the game's order, every mesh filled from its PLY file.
struct GameData
{
    Terrain* terrain = nullptr;
    Material mats[256];
    size_t material_bytes = 0;
    World* world = nullptr;
    bool at_end = false;  // nothing follows the world section

    GameData();
    ~GameData();
};
const GameData& LoadedGameData();
