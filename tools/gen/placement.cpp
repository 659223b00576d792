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

bool NearDesign(double x, double y, double margin)
{
    const Places& pl = GetPlaces();
    if (PathDistance(x, y) < 1.5 + margin)
        return true;
    if (x > pl.field_x0 - margin - 1 && x < pl.field_x1 + margin + 1 && y > pl.field_y0 - margin - 1 &&
        y < pl.field_y1 + margin + 1)
        return true;
    if (std::hypot(x - pl.village_x, y - pl.village_y) < 14 + margin)
        return true;
    if (std::hypot(x - 0, y - 15) < 5 + margin)  // the start stays clear
        return true;

    return false;
}

}  // namespace

std::vector<Placement> PlaceInstances(Terrain* terrain, const HeightField& f, uint32_t seed,
                                      const std::vector<MeshKind>& kinds)
{
    Placer pl{terrain, f, kinds, {}, {}, {}};
    const Places& P = GetPlaces();
    Rng rng(seed * 0x9E3779B97F4A7C15ull + 12345);

    // The start clearing and the village square are kept free.
    pl.taken.push_back({0, 15, 4});

    // The pier runs from the beach out into the bay; its deck stands a little
    // above the dry end of the beach.
    {
        double lo = std::max(SurfaceAt(terrain, P.pier_x, P.pier_y), 58.0);
        Placement p;
        p.mesh = "pier.ply";
        p.name = "pier_000";
        MakeTransform(P.pier_x, P.pier_y, lo + 5, P.pier_dir, 1.0, p.tm);
        pl.out.push_back(p);
        for (int k = 0; k < 17; k += 2)
            pl.taken.push_back({P.pier_x + std::cos(P.pier_dir) * k, P.pier_y + std::sin(P.pier_dir) * k, 2.5});
    }
    pl.PutNear("lighthouse.ply", P.island_x, P.island_y, 0.3, 1.0, 4, 40);
    pl.PutNear("pine.ply", P.islet_x - 0.8, P.islet_y + 0.6, 0.5, 0.8, 1.2, 20);
    pl.PutNear("birch.ply", P.islet_x + 1.6, P.islet_y - 0.4, 1.5, 0.7, 1.2, 20);
    pl.PutNear("rock_small.ply", P.islet_x + 0.2, P.islet_y - 2.2, 2.0, 0.9, 1.5, 14, 7);
    pl.PutNear("cottage.ply", 23, 9, 0.35, 1.0, 7, 22);
    pl.PutNear("cottage.ply", 8.5, 27, -0.4, 1.0, 7, 22);
    pl.PutNear("farmhouse.ply", 28, 25, -0.25, 1.0, 9, 22);

    // Fences along the way from the start to the village and by the field.
    auto fence_row = [&](double x, double y, double a, int n) {
        for (int i = 0; i < n; i++)
            pl.Put("fence.ply", x + 6.2 * i * std::cos(a), y + 6.2 * i * std::sin(a), a, 1.0, 1.0, 20);
    };
    fence_row(-1.0, 9.0, 0.12, 3);
    fence_row(P.field_x0 - 0.5, P.field_y1 + 1.5, 0.0, 3);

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

    double lo_x = f.MinX() + 4, hi_x = f.MaxX() - 4;
    // The forest: dense, mostly pines with oaks and birches.
    for (int tries = 0, placed = 0; tries < 3000 && placed < 130; tries++)
    {
        double a = rng.Range(0, 2 * M_PI), r = P.forest_r * std::sqrt(rng.Unit());
        double x = P.forest_x + r * std::cos(a), y = P.forest_y + r * std::sin(a);
        if (NearDesign(x, y, 1.0) || f.At(x, y) > 300)
            continue;
        double u = rng.Unit();
        const char* k = u < 0.55 ? "pine.ply" : (u < 0.8 ? "oak.ply" : "birch.ply");
        double angle = rng.Range(0, 6.28);
        double scale = rng.Range(0.55, 0.85);
        if (pl.Put(k, x, y, angle, scale, 3.0, 20))
            placed++;
    }
    // Scattered trees, bushes and rocks over the rest of the land.
    int scattered = 150 * f.size * f.size / (64 * 64);
    for (int tries = 0, placed = 0; tries < 27 * scattered && placed < scattered; tries++)
    {
        double x = rng.Range(lo_x, hi_x), y = rng.Range(lo_x, hi_x);
        double h = f.At(x, y), slope = f.Slope(x, y);
        if (NearDesign(x, y, 1.0) || h < 62)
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
        if (k == "pine.ply" || k == "oak.ply" || k == "birch.ply")
        {
            if (h > 300)
                continue;
        }
        bool tree = k == "pine.ply" || k == "oak.ply" || k == "birch.ply";
        double keep = k == "rock_large.ply" ? 3.5 : 2.0;
        double scale = tree ? rng.Range(0.55, 0.9) : rng.Range(0.75, 1.3);
        // Rounded models sit deeper so that their lowest ring meets the ground.
        bool round = !tree && k != "fence.ply";
        double angle = rng.Range(0, 6.28);
        if (pl.Put(k, x, y, angle, scale, keep, round ? 14 : 20, 60, round ? 7 : 3))
            placed++;
    }
    return pl.out;
}
