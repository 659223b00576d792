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

// Every instance of the world (through the mesh share lists).
std::vector<Inst*> AllInsts(World* w);

// The instances QueryWorld reports, in order.
std::vector<Inst*> Query(World* w, int count, const double (*planes)[4]);

// The loose list in order.
std::vector<Inst*> LooseList(World* w);

// The tree's instances depth first.
std::vector<Inst*> TreeInsts(World* w);

// One report of QueryWorldBSP.
struct BspReport
{
    int level;
    float bbox[6];
};
std::vector<BspReport> QueryTree(World* w);
