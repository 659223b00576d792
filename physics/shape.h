#pragma once
// The player's collision shape and the step's constants, shared by the step
// and the gathering.

#include <cstdint>

#include "physics/physics.h"

constexpr uint64_t STEP_US = 15000;

constexpr float XY_SCALE = 0.75f;          // world units -> sphere space
constexpr float Z_SCALE = 0.023197111f;    // height units -> sphere space
constexpr float HALF_HEIGHT = 43.108818f;  // centre above the feet, height units
constexpr float FULL_HEIGHT = 86.217636f;
constexpr double HALF_WIDTH = 1.3333333730697632;  // horizontal radius, world units

// Earliest contact of the unit sphere at centre q moving by d with the item.
// Coordinates are relative to origin o (the item is stored absolute), so the
// contact stays exact far from the world's origin. Returns the contact time
// (2 when there is none) and writes the contact point relative to o.
float HitItemFrom(const Physics::Item& it, const float o[3], const float q[3], const float d[3], float contact[3]);
