#pragma once
// Small scenes for the physics tests: terrains shaped by a height function,
// meshes written as PLY files and placed in a world, and stepping helpers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "physics/physics.h"

struct Terrain;
struct World;

constexpr uint64_t kStep = 15000;
constexpr uint64_t kStart = 1000000;

// Patches px0..px1 x py0..py1 with every sample at height h(x, y) of its
// world position, so neighbouring patches agree on their borders.
Terrain* MakeTerrain(int px0, int py0, int px1, int py1, const std::function<int(int x, int y)>& h);

// One quad v0 v1 v2 v3 (counter-clockwise seen from the side it faces),
// every corner with the given alpha.
struct Quad
{
    float v[4][3];
};

// Writes the quads as an ASCII PLY file and loads it into a new world as one
// instance with the identity transform, in the tree. Returns the world.
World* MakeWorld(const std::string& dir, const std::vector<Quad>& quads, int alpha);

// A fresh temporary directory, removed by the destructor.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Inputs of one frame; outputs are left as the previous frame wrote them.
struct Input
{
    float x = 0, y = 0, torque = 0, water = 55;
    bool jump = false;
};

// A player dropped at (x, y) that has stood still for 200 steps (3 s): it
// has landed and come to rest.
Physics* Land(Terrain* t, World* w, float x, float y, float yaw, PhysicsIO* io);

// Runs n single steps with the same input; io keeps its outputs.
void RunSteps(Physics* phys, PhysicsIO* io, int n, const Input& in);
