#pragma once
// The player figure as a small articulated body of rounded parts, posed for
// standing or for one of the eight walking frames, and ray-traced from the
// game's fixed camera into a grid of samples.
#include <cstdint>
#include <vector>

struct FigureSample
{
    bool hit = false;
    uint8_t rgb[3] = {0, 0, 0};  // cube colours (multiples of 51)
    double z = 0;                // height of the visible surface above the feet, height units
};

// Samples of one frame, `w` by `h`, row 0 at the bottom, with the feet at
// sample coordinates (w / 2, 2). facing: direction 0..7 as the sheet orders
// them (0 towards the camera, 2 to the right, 4 away, 6 to the left);
// walk_frame -1 stands.
std::vector<FigureSample> TraceFigure(int w, int h, int facing, int walk_frame);
