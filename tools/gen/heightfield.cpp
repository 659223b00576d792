#include "tools/gen/gen.h"

#include <algorithm>
#include <cmath>

// The island world: a sea in the north-west whose shore passes a few steps
// from the start (0, 15), an island with a tower and a wooded islet, a lake in the south-east,
// a snowy mountain in the east with a terraced flank, a forest in the
// south-west and a plateau walled by cliffs behind it. Heights are in height
// units (16 per world unit); the water stands at 55.

namespace {

const Places kPlaces = {
    /*pier*/ -9.5, 16.5, 2.6,
    /*island*/ -16.0, 36.0,
    /*islet*/ 7.0, 45.0,
    /*field*/ 16.0, -18.0, 36.0, -4.0,
    /*village*/ 20.0, 20.0,
    /*forest*/ -42.0, -28.0, 44.0,
    /*mountain*/ 100.0, 70.0,
    /*lake*/ 62.0, -78.0,
    /*plateau*/ -105.0, -95.0,
};

// Sea: a large disc whose rim runs through the bay in front of the start.
const double kSeaX = -127.0, kSeaY = 142.0, kSeaR = 171.0;
const double kIslandR = 9.0;
const double kLakeR = 24.0;
const double kPlateauR = 30.0;
const double kMountainR = 80.0;

struct Seg
{
    double x0, y0, x1, y1;
};
// The earth paths: pier to start to village, to the field and the lake,
// along the shore towards the mountain, and through the forest.
const Seg kPaths[] = {
    {-9.5, 16.5, -3.0, 13.0},   {-3.0, 13.0, 6.0, 14.0},    {6.0, 14.0, 14.0, 18.0},   {14.0, 18.0, 22.0, 24.0},
    {6.0, 14.0, 12.0, 2.0},     {12.0, 2.0, 13.0, -10.0},   {13.0, -10.0, 18.0, -24.0}, {18.0, -24.0, 34.0, -40.0},
    {34.0, -40.0, 50.0, -56.0}, {22.0, 24.0, 40.0, 34.0},   {40.0, 34.0, 62.0, 46.0},  {62.0, 46.0, 78.0, 58.0},
    {-3.0, 13.0, -18.0, 2.0},   {-18.0, 2.0, -34.0, -18.0}, {-34.0, -18.0, -58.0, -46.0}, {-58.0, -46.0, -76.0, -64.0},
};

double Smooth(double e0, double e1, double x)
{
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double Dist(double x, double y, double cx, double cy)
{
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
}

double Height(uint32_t seed, double x, double y)
{
    // Inland rolling ground, kept well above the water.
    double land = 84 + 26 * Fbm(seed + 11, x, y, 70, 3) + 0.08 * Dist(x, y, 0, 15);
    land = std::max(land, 66.0);

    // Mountain: a dome with a ragged outline, rocky ridges and a terrace
    // whose rim is a cliff.
    double dm = Dist(x, y, kPlaces.mountain_x, kPlaces.mountain_y);
    double ang = std::atan2(y - kPlaces.mountain_y, x - kPlaces.mountain_x);
    double rim = kMountainR * (1 + 0.22 * Fbm(seed + 23, std::cos(ang) * 3, std::sin(ang) * 3, 2.0, 2));
    double rho = std::min(1.0, dm / rim);
    double dome = (1 - rho * rho) * (1 - rho * rho);
    double ridge = 1 - std::fabs(Fbm(seed + 29, x, y, 28, 3));
    double mountain = 560 * dome + 70 * dome * ridge * ridge + 70 * Smooth(0.58, 0.54, rho);
    land += mountain;

    // Plateau behind the forest, walled by cliffs.
    double dp = Dist(x, y, kPlaces.plateau_x, kPlaces.plateau_y) + 4 * Fbm(seed + 31, x, y, 16, 2);
    land += 120 * Smooth(kPlateauR + 1.5, kPlateauR - 1.5, dp);

    // Lake: a bowl whose floor lies below the water.
    double dl = Dist(x, y, kPlaces.lake_x, kPlaces.lake_y) + 3 * Fbm(seed + 37, x, y, 14, 2);
    double bowl = 30 + 32 * (dl / kLakeR) * (dl / kLakeR);
    double wl = Smooth(kLakeR + 12, kLakeR, dl);
    land = land * (1 - wl) + std::min(land, bowl) * wl;

    // Coast: sea floor, wet shore, beach, then the land behind it.
    double warp = 5 * Fbm(seed + 41, x, y, 45, 2);
    double t = Dist(x, y, kSeaX, kSeaY) - kSeaR + warp;  // > 0 inland
    double h;
    if (t < 0)
        h = std::max(14.0, 50 + 4.5 * t);
    else
    {
        double beach = 50 + 3.2 * std::min(t, 7.0);
        h = beach + (land - beach) * Smooth(5, 32, t);
    }

    // The islands: low mounds with flat tops, the larger one for the tower.
    struct Isle
    {
        double x, y, r, top;
    };
    const Isle isles[] = {{kPlaces.island_x, kPlaces.island_y, kIslandR, 34},
                          {kPlaces.islet_x, kPlaces.islet_y, 6.0, 22}};
    for (const Isle& is : isles)
    {
        double di = Dist(x, y, is.x, is.y) + 1.2 * Fbm(seed + 43, x, y, 6, 2);
        double island = 46 + is.top * Smooth(is.r, is.r / 3, di);
        h = std::max(h, island * Smooth(is.r + 3, is.r, di) + h * Smooth(is.r, is.r + 3, di));
    }
    return std::clamp(h, 0.0, 65000.0);
}

}  // namespace

const Places& GetPlaces()
{
    return kPlaces;
}

double PathDistance(double x, double y)
{
    double best = 1e9;
    for (const Seg& s : kPaths)
    {
        double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        double t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, Dist(x, y, s.x0 + t * dx, s.y0 + t * dy));
    }
    return best;
}

HeightField MakeHeightField(uint32_t seed, int size)
{
    HeightField f;
    f.size = size;
    f.origin = -size / 2;
    f.samples = 4 * size + 1;
    f.seed = seed;
    f.h.resize((size_t)f.samples * f.samples);
    for (int j = 0; j < f.samples; j++)
        for (int i = 0; i < f.samples; i++)
        {
            double x = 8.0 * f.origin + 2.0 * i, y = 8.0 * f.origin + 2.0 * j;
            f.h[(size_t)j * f.samples + i] = (uint16_t)std::lround(Height(seed, x, y));
        }
    return f;
}

double HeightField::At(double x, double y) const
{
    double u = std::clamp((x - 8.0 * origin) / 2.0, 0.0, samples - 1.0);
    double v = std::clamp((y - 8.0 * origin) / 2.0, 0.0, samples - 1.0);
    int i = std::min((int)u, samples - 2), j = std::min((int)v, samples - 2);
    double fu = u - i, fv = v - j;
    auto H = [&](int a, int b) { return (double)h[(size_t)b * samples + a]; };
    return (H(i, j) * (1 - fu) + H(i + 1, j) * fu) * (1 - fv) + (H(i, j + 1) * (1 - fu) + H(i + 1, j + 1) * fu) * fv;
}

double HeightField::Slope(double x, double y) const
{
    double gx = (At(x + 1, y) - At(x - 1, y)) / 2, gy = (At(x, y + 1) - At(x, y - 1)) / 2;
    return std::sqrt(gx * gx + gy * gy);
}
