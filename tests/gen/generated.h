#pragma once
// Content generated once per test program into a temporary directory
// (seed 7, 128 x 128 patches, the default size), removed when the program ends.
#include "core/game.h"

#include <map>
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

// Every regular file below dir, by its path relative to dir, with its bytes.
std::map<std::string, std::vector<unsigned char>> ReadTree(const std::string& dir);

// Runs vornic-gen with these arguments in the current directory; its
// standard output goes to out and its errors to err (null discards them).
int RunGenerator(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr);

// The game data file of a content directory (GeneratedDir() by default),
// read with the game's section loaders in the game's order, every mesh
// filled from its PLY file.
struct GameData
{
    Terrain* terrain = nullptr;
    Material mats[256];
    size_t material_bytes = 0;
    World* world = nullptr;
    bool at_end = false;                      // nothing follows the world section
    std::vector<std::string> meshes_refused;  // the meshes whose file did not load

    GameData() : GameData(GeneratedDir()) {}
    explicit GameData(const std::string& dir);
    ~GameData();
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;
};
const GameData& LoadedGameData();
