// Building the physics tests' small scenes and stepping the player in them.
#include "scene.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "terrain/terrain.h"
#include "world/mesh.h"

Terrain* MakeTerrain(int px0, int py0, int px1, int py1, const std::function<int(int, int)>& h)
{
    Terrain* t = CreateTerrain(-1);
    for (int py = py0; py <= py1; py++)
        for (int px = px0; px <= px1; px++)
            AddTerrainPatch(t, px, py, 0);
    for (int py = py0; py <= py1; py++)
        for (int px = px0; px <= px1; px++)
        {
            Patch* p = GetTerrainPatch(t, px, py);
            uint16_t* hm = GetTerrainHeightMap(p);
            // A patch is 8 units wide with 5 samples per side, 2 units apart. Sample 4 of patch 0
            // and sample 0 of patch 1 both lie at x = 8 and get the same height. Heights must fit
            // in 16 bits, or the cast wraps them.
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 5; i++)
                    hm[i + 5 * j] = (uint16_t)h(8 * px + 2 * i, 8 * py + 2 * j);
        }
    // Diagonals depend on the neighbours' heights: refresh after all are set.
    for (int py = py0; py <= py1; py++)
        for (int px = px0; px <= px1; px++)
            UpdateTerrainHeightMap(GetTerrainPatch(t, px, py));
    return t;
}

World* MakeWorld(const std::string& dir, const std::vector<Quad>& quads, int alpha)
{
    // The name is fixed, so another call with the same directory overwrites the file.
    std::string path = dir + "/wall.ply";
    FILE* f = fopen(path.c_str(), "w");
    if (!f)
        return nullptr;
    fprintf(f, "ply\nformat ascii 1.0\nelement vertex %zu\n", quads.size() * 4);
    fprintf(f, "property float x\nproperty float y\nproperty float z\n");
    fprintf(f, "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n");
    fprintf(f, "element face %zu\nproperty list uchar uint vertex_indices\nend_header\n", quads.size());
    // Quads share no vertices: each writes its own four, matching the count in the header. Nine
    // digits are enough to read a float back exactly.
    for (const Quad& q : quads)
        for (const auto& v : q.v)
            fprintf(f, "%.9g %.9g %.9g 200 100 50 %d\n", v[0], v[1], v[2], alpha);
    // Quad 1, for example, uses vertices 4 5 6 7.
    for (size_t i = 0; i < quads.size(); i++)
        fprintf(f, "4 %zu %zu %zu %zu\n", 4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3);
    // Closing flushes the buffered text, so this must come before LoadMesh reads the file.
    fclose(f);

    World* w = CreateWorld();
    Mesh* m = LoadMesh(w, path.c_str(), "wall");
    if (!m)
    {
        DeleteWorld(w);
        return nullptr;
    }
    CreateInst(m, INST_USE_TREE, nullptr, "wall");
    RebuildWorld(w, true);
    return w;
}

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array. If it fails,
    // the path stays empty and the destructor removes nothing.
    char templ[] = "/tmp/vornic_physics_XXXXXX";
    const char* p = mkdtemp(templ);
    path_ = p ? p : "";
}

TempDir::~TempDir()
{
    if (!path_.empty())
        std::filesystem::remove_all(path_);
}

// Each target time is one kStep past the record's own clock, so a call to Animate advances a
// single step. The inputs are set again every time because Animate clears jump once it is taken; a
// held jump is thus requested anew each step.
void RunSteps(Physics* phys, PhysicsIO* io, int n, const Input& in)
{
    for (int i = 0; i < n; i++)
    {
        io->x_force = in.x;
        io->y_force = in.y;
        io->torque = in.torque;
        io->water = in.water;
        io->jump = in.jump;
        Animate(phys, phys->time + kStep, io);
    }
}

// The caller owns the returned record and frees it with DeletePhysics before deleting the terrain
// and world.
Physics* Land(Terrain* t, World* w, float x, float y, float yaw, PhysicsIO* io)
{
    const float at[3] = {x, y, 0};
    Physics* phys = CreatePhysics(t, w, at, 0, yaw, kStart);
    *io = PhysicsIO{};
    RunSteps(phys, io, 200, Input{});
    return phys;
}
