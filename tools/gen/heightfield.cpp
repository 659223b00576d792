// The island's heights and its named places.
#include "tools/gen/gen.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The island: a large island in a deep sea, with a round bay in the
// north-west whose shore passes a few steps from the start (0, 15). In the
// bay stand the lighthouse's island and an islet; more islets lie off the
// other coasts. Around the bay's village lie a field, a forest with a
// clearing and a plateau walled by cliffs in the south-west, a lake, and a
// snowy mountain in the north-east with ruins on its shoulder; a stream runs
// from the mountain to the east coast, where a second village stands at its
// mouth, and a third village lies in the south among farms. Heights are in
// height units (16 per world unit); the water stands at 55.

namespace {

// The main island: a ragged disc, and the bay cut out of it.
const double kIslandX = 70.0, kIslandY = -70.0, kIslandR = 300.0;
const double kBayX = -127.0, kBayY = 142.0, kBayR = 171.0;

const Places kPlaces = {
    /*pier*/ {-9.5, 16.5, 2.6},
    /*jetty*/ {62.0, -55.5, -M_PI / 2},
    /*harbour*/ {348.0, -14.0, 0.1},
    /*isles*/
    {{{-16.0, 36.0, 9.0, 30},
      {7.0, 45.0, 6.0, 14},
      {-86.0, 74.0, 8.0, 24},
      {420.0, -150.0, 14.0, 50},
      {-175.0, -318.0, 12.0, 40}}},
    /*fields*/
    {{{16.0, -18.0, 36.0, -4.0},
      {84.0, -168.0, 112.0, -150.0},
      {118.0, -168.0, 138.0, -146.0},
      {252.0, 52.0, 282.0, 68.0}}},
    /*villages*/ {{{20.0, 20.0, 5.0, 5, 0.6}, {318.0, -22.0, 6.0, 5, 0.4}, {58.0, -252.0, 6.0, 5, 1.2}}},
    /*farms*/ {{{100.0, -134.0}, {268.0, 38.0}}},
    /*forest*/ -48.0,
    -36.0,
    56.0,
    /*clearing*/ -67.0,
    -55.0,
    11.0,
    /*mountain*/ 135.0,
    75.0,
    115.0,
    /*ruins*/ 74.0,
    14.0,
    /*lake*/ 62.0,
    -78.0,
    24.0,
    /*plateau*/ -110.0,
    -100.0,
    30.0,
    /*island*/ kIslandX,
    kIslandY,
    kIslandR,
    /*bay*/ kBayX,
    kBayY,
    kBayR,
};

struct Pt
{
    double x, y;
};
// The earth paths, as lines of points. Together they join every place:
// the bay, its village and the field; the lake's jetty and the way east past
// the stream's ford to Eastby and its farm; the mountain's ruins; the south
// with its farm and village; the forest's clearing and back to the start.
const std::vector<std::vector<Pt>> kPaths = {
    {{-9.5, 16.5}, {-3.0, 13.0}, {6.0, 14.0}, {14.0, 18.0}, {20.0, 20.0}},
    {{20.0, 20.0}, {40.0, 34.0}, {62.0, 46.0}, {76.0, 34.0}, {96.0, 28.0}},
    {{6.0, 14.0}, {12.0, 2.0}, {13.0, -10.0}, {18.0, -24.0}, {34.0, -40.0}, {50.0, -56.0}, {62.0, -55.0}},
    {{62.0, -55.0}, {100.0, -50.0}, {150.0, -38.0}, {200.0, -30.0}, {240.0, -22.0}, {278.0, -16.0}, {318.0, -22.0}},
    {{318.0, -22.0}, {344.0, -15.0}},
    {{318.0, -22.0}, {300.0, 8.0}, {280.0, 30.0}, {268.0, 38.0}},
    {{150.0, -38.0}, {146.0, -90.0}, {124.0, -126.0}, {100.0, -134.0}, {84.0, -180.0}, {58.0, -252.0}},
    {{58.0, -252.0}, {10.0, -222.0}, {-40.0, -162.0}, {-60.0, -92.0}, {-67.0, -55.0}},
    {{-3.0, 13.0}, {-18.0, 2.0}, {-34.0, -18.0}, {-58.0, -46.0}, {-67.0, -55.0}, {-80.0, -68.0}},
};

// The stream, from its spring on the mountain to the east coast.
const std::vector<Pt> kRiver = {{168.0, 42.0},  {198.0, 14.0},  {230.0, -24.0}, {270.0, -48.0},
                                {320.0, -60.0}, {360.0, -64.0}, {410.0, -66.0}};

double Smooth(double e0, double e1, double x)
{
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double Dist(double x, double y, double cx, double cy)
{
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
}

// Distance from a point to segment ab, and where along it the foot lies.
double SegDist(double x, double y, Pt a, Pt b, double* t_out)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    *t_out = t;
    return Dist(x, y, a.x + t * dx, a.y + t * dy);
}

// Inland ground before the coast shapes it: rolling hills, the mountain,
// the plateau and the lake.
double Inland(uint32_t seed, double x, double y, bool with_knoll = true)
{
    const Places& P = kPlaces;
    double land = 86 + 28 * Fbm(seed + 11, x, y, 80, 3) + 24 * Fbm(seed + 13, x, y, 260, 2);
    land = std::max(land, 66.0);

    // Mountain: a dome with a ragged outline, rocky ridges and a terrace
    // whose rim is a cliff.
    double dm = Dist(x, y, P.mountain_x, P.mountain_y);
    double ang = std::atan2(y - P.mountain_y, x - P.mountain_x);
    double rim = P.mountain_r * (1 + 0.22 * Fbm(seed + 23, std::cos(ang) * 3, std::sin(ang) * 3, 2.0, 2));
    double rho = std::min(1.0, dm / rim);
    double dome = (1 - rho * rho) * (1 - rho * rho);
    double ridge = 1 - std::fabs(Fbm(seed + 29, x, y, 28, 3));
    land += 600 * dome + 80 * dome * ridge * ridge + 70 * Smooth(0.58, 0.54, rho);

    // The ruins crown a knoll at the mountain's foot, level on top.
    double dr = Dist(x, y, P.ruins_x, P.ruins_y);
    if (with_knoll && dr < 30)
        land = std::max(land, Inland(seed, P.ruins_x, P.ruins_y, false) + 80 - 6 * std::max(0.0, dr - 8));

    // Plateau, walled by cliffs.
    double dp = Dist(x, y, P.plateau_x, P.plateau_y) + 4 * Fbm(seed + 31, x, y, 16, 2);
    land += 120 * Smooth(P.plateau_r + 1.5, P.plateau_r - 1.5, dp);

    // Lake: a bowl whose floor lies below the water.
    double dl = Dist(x, y, P.lake_x, P.lake_y) + 3 * Fbm(seed + 37, x, y, 14, 2);
    double bowl = 30 + 32 * (dl / P.lake_r) * (dl / P.lake_r);
    double wl = Smooth(P.lake_r + 12, P.lake_r, dl);
    land = land * (1 - wl) + std::min(land, bowl) * wl;
    return land;
}

double Height(uint32_t seed, double x, double y)
{
    double d = CoastDistance(seed, x, y);
    double h;
    if (d < 0)
    {
        // The sea floor shelves down from the beach to the deep floor.
        h = 5 + 45 * std::exp(d / 11) + 1.5 * Fbm(seed + 45, x, y, 24, 2);
    }
    else
    {
        double land = Inland(seed, x, y);
        double beach = 50 + 3.2 * std::min(d, 7.0);
        h = beach + (land - beach) * Smooth(5, 32, d);
        // A small hill on each islet.
        for (const Isle& is : kPlaces.isles)
        {
            double di = Dist(x, y, is.x, is.y);
            if (di < is.r)
                h += is.top * Smooth(is.r * 0.9, is.r * 0.2, di);
        }
    }
    // The stream's valley, deep enough in its lower course to hold water.
    double along;
    double rd = RiverDistance(x, y, &along);
    if (rd < 40)
        h = std::min(h, RiverBed(along) + 9 * std::max(0.0, rd - 2.5));
    return std::clamp(h, 0.0, 65000.0);
}

}  // namespace

const Places& GetPlaces()
{
    return kPlaces;
}

double CoastDistance(uint32_t seed, double x, double y)
{
    double ang = std::atan2(y - kIslandY, x - kIslandX);
    double r = kIslandR + 36 * Fbm(seed + 51, std::cos(ang) * 2.5, std::sin(ang) * 2.5, 1.0, 3);
    double d = std::min(r - Dist(x, y, kIslandX, kIslandY), Dist(x, y, kBayX, kBayY) - kBayR);
    d += 5 * Fbm(seed + 41, x, y, 45, 2);
    for (const Isle& is : kPlaces.isles)
        d = std::max(d, is.r - Dist(x, y, is.x, is.y) + 1.2 * Fbm(seed + 43, x, y, 6, 2));
    return d;
}

double PathDistance(double x, double y)
{
    double best = 1e9, t;
    for (const auto& line : kPaths)
        for (size_t i = 0; i + 1 < line.size(); i++)
            best = std::min(best, SegDist(x, y, line[i], line[i + 1], &t));
    return best;
}

double RiverDistance(double x, double y, double* along)
{
    static const double total = [] {
        double s = 0;
        for (size_t i = 0; i + 1 < kRiver.size(); i++)
            s += Dist(kRiver[i].x, kRiver[i].y, kRiver[i + 1].x, kRiver[i + 1].y);
        return s;
    }();
    double best = 1e9, walked = 0, t;
    *along = 0;
    for (size_t i = 0; i + 1 < kRiver.size(); i++)
    {
        double len = Dist(kRiver[i].x, kRiver[i].y, kRiver[i + 1].x, kRiver[i + 1].y);
        double d = SegDist(x, y, kRiver[i], kRiver[i + 1], &t);
        if (d < best)
            best = d, *along = (walked + t * len) / total;
        walked += len;
    }
    return best;
}

double RiverBed(double along)
{
    double k = 1 - along;
    return 40 + 300 * k * k * k;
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
