#pragma once
// A small player sprite sheet (.xp, gzip) for tests that run the game.
#include <string>

// Writes a three-layer sheet of 18 x 8 frames of fw x fh cells to path: key
// layer on black, every cell at depth 5, the picture a white '@' on red.
void WritePlayerSprite(const std::string& path, int fw = 1, int fh = 2);
