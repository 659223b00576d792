// A change of light between frames reaches every ground triangle, and going
// back to the earlier light gives the earlier picture again.
#include <gtest/gtest.h>

#include <vector>

#include "scene.h"

namespace {
std::vector<AnsiCell> Frame(Terrain* t, const float* light)
{
    const int w = 40, h = 16;
    const float pos[3] = {0, 4, 190};
    std::vector<AnsiCell> out(w * h);
    SetNoiseClock(1.5);
    Render(t, nullptr, scene::kWater, 1, 30, pos, light, w, h, out.data(), 0, -1, 0, nullptr);
    return out;
}

bool Same(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b)
{
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].gl != b[i].gl || a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].spare != b[i].spare)
            return false;
    return true;
}
}  // namespace

TEST(Light, EachFrameShadesTheGroundByItsOwnLight)
{
    scene::FillMaterials();
    // Slopes in many directions, so the ground takes many shades.
    Terrain* t = scene::MakeTerrain(-3, -1, 6, 2, [](int x, int y) { return 120 + (x * 5 + y * 3) % 7 * 2 - x; });
    const float low[4] = {-0.3f, 0.8f, 0.52f, 0.1f};
    Frame(t, scene::kLight);
    const std::vector<AnsiCell> first = Frame(t, scene::kLight);
    const std::vector<AnsiCell> other = Frame(t, low);
    const std::vector<AnsiCell> again = Frame(t, scene::kLight);
    const std::vector<AnsiCell> other_again = Frame(t, low);
    EXPECT_FALSE(Same(first, other));
    EXPECT_TRUE(Same(first, again));
    EXPECT_TRUE(Same(other, other_again));
    DeleteTerrain(t);
}
