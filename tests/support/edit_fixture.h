#pragma once
// A small land with models for the edit and journal tests, its game data
// as bytes and as files, terrains and worlds compared whatever their trees'
// shapes, and random edits.
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "edit/edit.h"
#include "tests/support/temp_dir.h"

struct Terrain;
struct World;

// A game as loaded from a game data file: terrain, material table and world
// with its meshes read from a mesh directory, and its edit state.
struct LoadedGame
{
    Terrain* terrain = nullptr;
    World* world = nullptr;
    EditState* state = nullptr;
    std::string materials;

    LoadedGame() = default;
    ~LoadedGame();
    LoadedGame(const LoadedGame&) = delete;
    LoadedGame& operator=(const LoadedGame&) = delete;

    // Reads path's sections with the game's section loaders and the meshes
    // from mesh_dir; false (with the reason in why) when a section is refused.
    bool Load(const std::string& path, const std::string& mesh_dir, std::string* why);
};

// size x size patches from (-size/2, -size/2): heights a slope with a hill,
// visual values a checkerboard of materials 1 and 2; meshes box.ply and
// tall.ply in dir/meshes; three instances (two boxes, one tall). Written to
// dir/vrn/game.vrn and loaded from there, as the game loads it.
class EditScene
{
public:
    explicit EditScene(int size = 4);

    std::string GamePath() const { return dir_.File("vrn/game.vrn"); }
    std::string MeshDir() const { return dir_.Path() + "/meshes"; }
    const TempDir& Dir() const { return dir_; }

    TempDir dir_;
    LoadedGame game;
    int size;
};

// The game data the state would save now.
std::string GameDataBytes(EditState* state, const std::string& materials);

// Every patch by coordinates (heights, visual values, diagonals), and every
// instance in number order (mesh, transform, flags, name): equal for equal
// lands and worlds whatever the shapes of their trees.
std::string DescribeTerrain(Terrain* t);
std::string DescribeWorld(EditState* state);

// Equal bytes, or where they first differ (without printing them whole).
testing::AssertionResult SameBytes(const std::string& a, const std::string& b);

// An edit of the kind with every field as a default record has it.
inline Edit EditOf(EditKind kind)
{
    Edit e;
    e.kind = kind;
    return e;
}

// A random edit for a land like EditScene's of the given size: brushes of
// every kind, patches added and deleted at and beside the land, models
// placed (box, tall, or a name no mesh has), turned, scaled, moved and
// deleted by numbers up to next id + 1, and undo and redo when undo is set.
Edit RandomEdit(std::mt19937& rng, EditState* state, int size, bool undo);
