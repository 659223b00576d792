#pragma once
// Shared pieces of the world tests: PLY files written on the spot, the
// structural invariants of a world, and walks that name instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "world/mesh.h"

// "ply" header for position-only (3) or coloured (7) vertices.
std::string PlyHeader(int props, int verts, int faces);

// An axis-aligned box mesh from (x0, y0, z0) to (x1, y1, z1): 8 corners,
// 6 quads (12 triangles).
std::string BoxPly(float x0, float y0, float z0, float x1, float y1, float z1);

// A flat square at height z over [x0, x1] x [y0, y1], corners counter-clockwise
// seen from above.
std::string SquarePly(float x0, float y0, float x1, float y1, float z);

// Translation by (x, y, z).
std::vector<double> Translation(double x, double y, double z);

// Every invariant of the world records: each instance in exactly one place,
// counts, share lists, list links, boxes of nodes and leaves holding what is
// below them, faces referring to their mesh's vertices.
testing::AssertionResult WorldIsSound(World* w);

// The instance is the tree's root: no parent, no list links.
testing::AssertionResult IsLoneRoot(World* w, Inst* i);

// Every instance of the world (through the mesh share lists).
std::vector<Inst*> AllInsts(World* w);

// The instances QueryWorld reports, in order.
std::vector<Inst*> Query(World* w, int count, const double (*planes)[4]);

// The loose list in order.
std::vector<Inst*> LooseList(World* w);

// The tree's instances depth first.
std::vector<Inst*> TreeInsts(World* w);

// What QueryWorld must report: the instances (tree first, then loose) whose
// own box has a corner strictly inside every plane.
std::vector<Inst*> InsideAllPlanes(World* w, int count, const double (*planes)[4]);

// A world with a unit cube mesh "cube" loaded from a file.
class CubeWorld : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An instance translated to (x, y, z), of the cube unless m is given.
    Inst* At(double x, double y, double z, int flags = INST_USE_TREE, Mesh* m = nullptr);

    TempDir dir;
    World* w = nullptr;
    Mesh* cube = nullptr;
};

// One report of QueryWorldBSP.
struct BspReport
{
    int level;
    float bbox[6];
};
std::vector<BspReport> QueryTree(World* w);
