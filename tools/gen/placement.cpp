#include "tools/gen/gen.h"

#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

double SurfaceAt(Terrain* t, double x, double y)
{
    int px = (int)std::floor(x / 8), py = (int)std::floor(y / 8);
    Patch* p = GetTerrainPatch(t, px, py);
    if (!p)
        return -1;
    return HitTerrain(p, (x - 8.0 * px) / 8.0, (y - 8.0 * py) / 8.0);
}

void MakeTransform(double x, double y, double z, double angle, double scale, double tm[16])
{
    double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    double m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, scale, 0, x, y, z, 1};
    std::copy(m, m + 16, tm);
}

namespace {

// The ground between the start and the camera (which looks from the
// south-east at first): anything tall there would hide the player.
bool InFrontOfStart(double x, double y)
{
    double along = (x - (y - 15)) / std::sqrt(2.0), across = (x + (y - 15)) / std::sqrt(2.0);
    return along > -1 && along < 30 && std::fabs(across) < 7;
}

struct Spot
{
    double x, y, r;
};

struct Placer
{
    Terrain* t;
    const HeightField& f;
    const std::vector<MeshKind>& kinds;
    std::vector<Placement> out;
    std::vector<Spot> taken;
    std::map<std::string, int> counts;

    const MeshKind& Kind(const std::string& name) const
    {
        for (const MeshKind& k : kinds)
            if (k.name == name)
                return k;
        return kinds.front();
    }

    // Ground under the model's base: its lowest vertices and a grid over its
    // solid footprint. False when some of it lies off the terrain.
    bool Ground(const MeshKind& k, double x, double y, double angle, double scale, double* lo, double* hi) const
    {
        double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        *lo = 1e9, *hi = -1e9;
        auto probe = [&](double wx, double wy) {
            double g = SurfaceAt(t, wx, wy);
            if (g < 0)
                return false;
            *lo = std::min(*lo, g), *hi = std::max(*hi, g);
            return true;
        };
        for (const auto& v : k.base)
            if (!probe(x + c * v[0] - s * v[1], y + s * v[0] + c * v[1]))
                return false;
        double r = std::max(k.foot, 0.5) * scale;
        for (double dy = -r; dy <= r; dy += 0.5)
            for (double dx = -r; dx <= r; dx += 0.5)
                if (dx * dx + dy * dy <= r * r && !probe(x + dx, y + dy))
                    return false;
        return true;
    }

    bool Free(double x, double y, double r) const
    {
        for (const Spot& s : taken)
            if (std::hypot(s.x - x, s.y - y) < s.r + r)
                return false;
        return true;
    }

    // Puts the model with its base `sink` height units into the lowest ground
    // under it. max_relief bounds how uneven that ground may be.
    bool Put(const std::string& mesh, double x, double y, double angle, double scale, double keep, double max_relief,
             double min_ground = 60, double sink = 3)
    {
        const MeshKind& k = Kind(mesh);
        if (!Free(x, y, keep))
            return false;
        bool low = mesh == "fence.ply" || mesh == "rock_small.ply" || mesh == "bush.ply";
        if (!low && InFrontOfStart(x, y))
            return false;
        double lo, hi;
        if (!Ground(k, x, y, angle, scale, &lo, &hi) || hi - lo > max_relief || lo < min_ground)
            return false;
        double base = k.base.empty() ? 0 : k.base.front()[2];
        Placement p;
        p.mesh = mesh;
        char name[96];
        std::string stem = mesh.substr(0, mesh.find('.'));
        snprintf(name, sizeof name, "%s_%03d", stem.c_str(), counts[mesh]++);
        p.name = name;
        MakeTransform(x, y, lo - sink - base * scale, angle, scale, p.tm);
        out.push_back(p);
        taken.push_back({x, y, keep});
        return true;
    }

    // Tries the spot and then rings around it.
    bool PutNear(const std::string& mesh, double x, double y, double angle, double scale, double keep,
                 double max_relief, double sink = 3)
    {
        for (double r = 0; r <= 8; r += 1)
        {
            int n = r == 0 ? 1 : (int)(r * 6);
            for (int i = 0; i < n; i++)
            {
                double a = 2 * M_PI * i / n;
                if (Put(mesh, x + r * std::cos(a), y + r * std::sin(a), angle, scale, keep, max_relief, 60, sink))
                    return true;
            }
        }
        return false;
    }
};

// Ground the design keeps free of models: paths, fields, village squares,
// the ruins, the stream and the start; and, but for buildings, the bay's
// village and the forest's clearing.
bool NearDesign(double x, double y, double margin, bool building = false)
{
    const Places& pl = GetPlaces();
    if (PathDistance(x, y) < 1.5 + margin)
        return true;
    for (const Field& fl : pl.fields)
        if (x > fl.x0 - margin - 1 && x < fl.x1 + margin + 1 && y > fl.y0 - margin - 1 && y < fl.y1 + margin + 1)
            return true;
    for (const Village& v : pl.villages)
        if (std::hypot(x - v.x, y - v.y) < v.square + 2 + margin)
            return true;
    if (!building && std::hypot(x - pl.villages[0].x, y - pl.villages[0].y) < 14 + margin)
        return true;
    if (!building && std::hypot(x - pl.clearing_x, y - pl.clearing_y) < pl.clearing_r + margin)
        return true;
    if (std::hypot(x - pl.ruins_x, y - pl.ruins_y) < 9 + margin)
        return true;
    double along;
    if (RiverDistance(x, y, &along) < 3 + margin)
        return true;
    return std::hypot(x - 0, y - 15) < 5 + margin;  // the start stays clear
}

// The camera looks over the player's shoulder from the south-east at the
// start, and anything taller than the player hides the ground up to `reach`
// units north-west of it. A model that would hide a path, a square or the
// start from there is left out.
bool HidesTheWay(double x, double y, double reach, double foot)
{
    const Places& pl = GetPlaces();
    for (double k = 0; k <= reach; k += 1.0)
    {
        double qx = x - k * M_SQRT1_2, qy = y + k * M_SQRT1_2;
        if (PathDistance(qx, qy) < 1.5 + foot || std::hypot(qx, qy - 15) < 4 + foot)
            return true;
        for (const Village& v : pl.villages)
            if (std::hypot(qx - v.x, qy - v.y) < v.square + foot)
                return true;
    }
    return false;
}

// Puts a building somewhere in the ring from r0 to r1 round (cx, cy),
// facing the centre (its door is on its -y side), where it neither stands
// on the design's ground nor hides the way.
bool PlaceBuilding(Placer& pl, const char* kind, double cx, double cy, double r0, double r1, double turn)
{
    const MeshKind& k = pl.Kind(kind);
    for (double ring = r0; ring <= r1; ring += 2)
        for (int i = 0; i < 16; i++)
        {
            double a = turn + 2 * M_PI * i / 16;
            double x = cx + ring * std::cos(a), y = cy + ring * std::sin(a);
            if (NearDesign(x, y, k.foot, true) || HidesTheWay(x, y, k.reach, k.foot))
                continue;
            if (pl.Put(kind, x, y, a - M_PI / 2, 1.0, k.foot + 2, 22))
                return true;
        }
    return false;
}

}  // namespace

std::vector<Placement> PlaceInstances(Terrain* terrain, const HeightField& f, uint32_t seed,
                                      const std::vector<MeshKind>& kinds)
{
    Placer pl{terrain, f, kinds, {}, {}, {}};
    const Places& P = GetPlaces();
    Rng rng(seed * 0x9E3779B97F4A7C15ull + 12345);

    // The start clearing is kept free.
    pl.taken.push_back({0, 15, 4});

    // The piers run from their shore out over the water; each deck stands a
    // little above the dry end of its shore.
    int pier_no = 0;
    for (const PierPlace& pr : {P.pier, P.jetty, P.harbour})
    {
        double lo = std::max(SurfaceAt(terrain, pr.x, pr.y), 58.0);
        Placement p;
        p.mesh = "pier.ply";
        char name[32];
        snprintf(name, sizeof name, "pier_%03d", pier_no++);
        p.name = name;
        MakeTransform(pr.x, pr.y, lo + 5, pr.dir, 1.0, p.tm);
        pl.out.push_back(p);
        for (int k = 0; k < 17; k += 2)
            pl.taken.push_back({pr.x + std::cos(pr.dir) * k, pr.y + std::sin(pr.dir) * k, 2.5});
    }
    pl.counts["pier.ply"] = pier_no;
    pl.PutNear("lighthouse.ply", P.isles[0].x, P.isles[0].y, 0.3, 1.0, 4, 40);
    const Isle& islet = P.isles[1];
    pl.PutNear("pine.ply", islet.x - 0.8, islet.y + 0.6, 0.5, 0.8, 1.2, 20);
    pl.PutNear("birch.ply", islet.x + 1.6, islet.y - 0.4, 1.5, 0.7, 1.2, 20);
    pl.PutNear("rock_small.ply", islet.x + 0.2, islet.y - 2.2, 2.0, 0.9, 1.5, 14, 7);
    // The farther islets: a few trees and rocks each.
    for (size_t i = 2; i < P.isles.size(); i++)
    {
        const Isle& is = P.isles[i];
        for (int k = 0; k < 3 + (int)is.r / 3; k++)
        {
            double a = rng.Range(0, 2 * M_PI), r = rng.Range(0, is.r * 0.55);
            double u = rng.Unit();
            const char* kind = u < 0.3 ? "rock_large.ply" : (u < 0.7 ? "pine.ply" : "birch.ply");
            double angle = rng.Range(0, 6.28);
            double scale = rng.Range(0.6, 0.9);
            pl.Put(kind, is.x + r * std::cos(a), is.y + r * std::sin(a), angle, scale, 2.5, 20, 60,
                   kind[0] == 'r' ? 7 : 3);
        }
    }

    // The villages: houses round each square, facing it; the farms: a
    // farmhouse by its fields; the woodcutter's cottage by the clearing.
    for (const Village& v : P.villages)
        for (int i = 0; i < v.houses; i++)
            PlaceBuilding(pl, i % 3 == 2 ? "farmhouse.ply" : "cottage.ply", v.x, v.y, v.square + 8, v.square + 24,
                          v.turn + 2.1 * i);
    for (const Site& fm : P.farms)
        PlaceBuilding(pl, "farmhouse.ply", fm.x, fm.y, 0, 16, 0.5);
    PlaceBuilding(pl, "cottage.ply", P.clearing_x, P.clearing_y, P.clearing_r + 3, P.clearing_r + 12, 1.5);
    pl.PutNear("ruin.ply", P.ruins_x, P.ruins_y, 0.4, 1.0, 7, 20, 6);

    // Fences along the way from the start to the village and by the fields.
    auto fence_row = [&](double x, double y, double a, int n) {
        for (int i = 0; i < n; i++)
            pl.Put("fence.ply", x + 6.2 * i * std::cos(a), y + 6.2 * i * std::sin(a), a, 1.0, 1.0, 20);
    };
    fence_row(-1.0, 9.0, 0.12, 3);
    for (const Field& fl : P.fields)
        fence_row(fl.x0 - 0.5, fl.y1 + 1.5, 0.0, (int)((fl.x1 - fl.x0) / 6.2));

    // A few rocks and trees close to the start, so the first view has them.
    const double near_rocks[][2] = {{-6, 20}, {4, 21}, {-15, 11}, {10, 33}, {-20, 22}};
    for (const auto& r : near_rocks)
    {
        // One draw per statement: the order of arguments is not fixed.
        const char* kind = rng.Unit() < 0.5 ? "rock_small.ply" : "rock_large.ply";
        double angle = rng.Range(0, 6.28);
        double scale = rng.Range(0.8, 1.2);
        pl.PutNear(kind, r[0], r[1], angle, scale, 2.5, 14, 7);
    }
    const double near_trees[][2] = {{-9, 4}, {-14, 0}, {-4, -2}, {3, 1}, {-18, 8}, {20, 4}, {2, 28}, {-2, 30}};
    const char* tree_kinds[] = {"pine.ply", "oak.ply", "birch.ply"};
    for (const auto& tr : near_trees)
    {
        const char* kind = tree_kinds[rng.Int(3)];
        double angle = rng.Range(0, 6.28);
        double scale = rng.Range(0.6, 0.8);
        pl.PutNear(kind, tr[0], tr[1], angle, scale, 2.5, 20);
    }

    // The forest: dense, mostly pines with oaks and birches.
    int forest = (int)(130 * P.forest_r * P.forest_r / (44.0 * 44.0));
    for (int tries = 0, placed = 0; tries < 30 * forest && placed < forest; tries++)
    {
        double a = rng.Range(0, 2 * M_PI), r = P.forest_r * std::sqrt(rng.Unit());
        double x = P.forest_x + r * std::cos(a), y = P.forest_y + r * std::sin(a);
        double u = rng.Unit();
        const char* k = u < 0.55 ? "pine.ply" : (u < 0.8 ? "oak.ply" : "birch.ply");
        double angle = rng.Range(0, 6.28);
        double scale = rng.Range(0.55, 0.85);
        const MeshKind& kind = pl.Kind(k);
        if (NearDesign(x, y, 1.0) || f.At(x, y) > 300 || HidesTheWay(x, y, kind.reach * scale, 0.5))
            continue;
        if (pl.Put(k, x, y, angle, scale, 3.0, 20))
            placed++;
    }
    // Scattered trees, bushes and rocks over the rest of the land; a larger
    // terrain only widens the sea, so the count stays.
    const int scattered = 600;
    double lo_x = f.MinX() + 4, hi_x = f.MaxX() - 4;
    for (int tries = 0, placed = 0; tries < 20 * scattered && placed < scattered; tries++)
    {
        double x = rng.Range(lo_x, hi_x), y = rng.Range(lo_x, hi_x);
        double h = f.At(x, y), slope = f.Slope(x, y);
        if (h < 62 || CoastDistance(f.seed, x, y) < 6 || NearDesign(x, y, 1.0))
            continue;
        double u = rng.Unit();
        std::string k;
        if (slope > 9 || h > 330)
            k = u < 0.6 ? "rock_small.ply" : "rock_large.ply";
        else if (u < 0.3)
            k = "bush.ply";
        else if (u < 0.45)
            k = "rock_small.ply";
        else if (u < 0.5)
            k = "rock_large.ply";
        else
            k = tree_kinds[rng.Int(3)];
        bool tree = k == "pine.ply" || k == "oak.ply" || k == "birch.ply";
        if (tree && h > 300)
            continue;
        double keep = k == "rock_large.ply" ? 3.5 : 2.0;
        double scale = tree ? rng.Range(0.55, 0.9) : rng.Range(0.75, 1.3);
        // Rounded models sit deeper so that their lowest ring meets the ground.
        bool round = !tree;
        double angle = rng.Range(0, 6.28);
        if (tree && HidesTheWay(x, y, pl.Kind(k).reach * scale, 0.5))
            continue;
        if (pl.Put(k, x, y, angle, scale, keep, round ? 14 : 20, 60, round ? 7 : 3))
            placed++;
    }
    return pl.out;
}
