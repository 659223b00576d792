#pragma once
// Game content for tests that run the game: written through the subsystems'
// own save functions, so the files are what the game itself reads.
#include <cstdint>
#include <string>

#include "core/game.h"

// The bytes of a terrain section: size x size patches centred on the
// player's start, at height z, their visual cells a checkerboard of
// materials 1 and 2 (patch cells at even u + v get material 1).
std::string TerrainSection(int size, int z);

// The bytes of a world section: one instance of the mesh "box.ply" (in the
// tree) standing at x, y, z, and one of "missing.ply", which has no file.
std::string WorldSection(double x, double y, double z);

// 256 material records: material 1 a red '#' on blue, material 2 a green
// '+' on yellow, the rest filled with the byte of their index.
std::string MaterialTable();

// An ASCII PLY cube of edge 2 units (32 height units high), coloured.
std::string BoxPly();

// Writes a whole playable scene into dir: sprites/player.xp,
// vrn/game.vrn (terrain, materials, world) and meshes/box.ply.
void WriteScene(const std::string& dir);
