#pragma once
// Improved gradient noise for the water shimmer, with its permutation table
// and clock.
#include <cstdint>

// The permutation of 0..255, repeated.
extern uint8_t pn[512];
// Shimmer clock: advances 0.02 per 16666 microseconds, restarts at 1e12.
extern double pn_time;

// Fills pn on the first call; later calls do nothing.
void BuildNoiseTable();

void AdvanceNoiseClock(int dt);

// Gradient noise at (x, y, z), roughly -1..1.
double ImprovedNoise(double x, double y, double z);
