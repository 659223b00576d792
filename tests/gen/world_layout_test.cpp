// The landscape and the models standing in it, read back with the game's
// loaders and measured with the terrain's own surface.
#include "generated.h"

#include "terrain/terrain.h"
#include "tools/gen/gen.h"
#include "world/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

// Height of the loaded terrain's surface at a world position. The first call may generate and load
// the content. The model test below takes a negative result to mean a point off the terrain.
double Ground(double x, double y)
{
    return SurfaceAt(LoadedGameData().terrain, x, y);
}

}  // namespace

TEST(Landscape, StartsOnDryLevelGroundNearTheWater)
{
    ASSERT_TRUE(LoadedGameData().terrain);
    double h = Ground(0, 15);
    EXPECT_GT(h, kWaterLevel + 8);
    // Level enough to stand: within a step of the surroundings.
    for (double dx : {-1.5, 1.5})
        for (double dy : {-1.5, 1.5})
            EXPECT_LT(std::fabs(Ground(dx, 15 + dy) - h), 12) << dx << " " << dy;
    // Water within sight (below the level the renderer draws as open water).
    bool water = false;
    // Searches rings of radius 4 to 24 around the start, in 32 directions 11.25 degrees apart, and
    // stops at the first water found.
    for (double r = 4; r < 25 && !water; r += 1)
        for (int a = 0; a < 32 && !water; a++)
            water = Ground(r * std::cos(a * M_PI / 16), 15 + r * std::sin(a * M_PI / 16)) < 47;
    EXPECT_TRUE(water);
}

TEST(Landscape, HasSeaFloorSnowCliffsAndNoSpikes)
{
    const GameData& s = LoadedGameData();
    ASSERT_TRUE(s.terrain);
    int lo = 65535, hi = 0, steepest = 0;
    for (int py = -kTestSize / 2; py < kTestSize / 2; py++)
        for (int px = -kTestSize / 2; px < kTestSize / 2; px++)
        {
            const uint16_t* h = GetTerrainHeightMap(GetTerrainPatch(s.terrain, px, py));
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 5; i++)
                {
                    lo = std::min<int>(lo, h[i + 5 * j]), hi = std::max<int>(hi, h[i + 5 * j]);
                    // Steepness is measured along i only, between samples two units apart. The
                    // last column has no right-hand neighbour within the patch.
                    if (i < 4)
                        steepest = std::max(steepest, std::abs(h[i + 1 + 5 * j] - h[i + 5 * j]));
                    // Only the inner nine samples have all four neighbours in this patch's array.
                    if (i > 0 && i < 4 && j > 0 && j < 4)
                    {
                        // A spike stands out from all four neighbours at once.
                        int c = h[i + 5 * j];
                        int n[4] = {h[i - 1 + 5 * j], h[i + 1 + 5 * j], h[i + 5 * (j - 1)], h[i + 5 * (j + 1)]};
                        int above = 1e9, below = 1e9;
                        // The smallest difference decides, so a sample must stand out from every
                        // neighbour to count. With c = 100 and neighbours 60, 60, 60 and 95, above
                        // is 5 and a cliff edge passes; with 70 instead of 95 it is 30 and fails
                        // as a peak.
                        for (int v : n)
                            above = std::min(above, c - v), below = std::min(below, v - c);
                        EXPECT_LT(above, 24) << "peak at patch " << px << "," << py;
                        EXPECT_LT(below, 24) << "pit at patch " << px << "," << py;
                    }
                }
        }
    EXPECT_LT(lo, 30);        // deep water
    EXPECT_GT(hi, 450);       // above the snow line
    EXPECT_GT(steepest, 60);  // a cliff: more than the player climbs over two units
}

TEST(Landscape, IsAnIslandWhoseCoastsShelveIntoADeepSea)
{
    const GameData& s = LoadedGameData();
    ASSERT_TRUE(s.terrain);
    // Every height sample of the terrain, 2 units apart.
    const int half = kTestSize / 2, n = 4 * kTestSize + 1;
    // One grid for the whole terrain, so that rays can cross patch borders: 4 * 128 + 1 = 513
    // samples each way.
    std::vector<int> h((size_t)n * n);
    for (int py = -half; py < half; py++)
        for (int px = -half; px < half; px++)
        {
            Patch* p = GetTerrainPatch(s.terrain, px, py);
            ASSERT_TRUE(p);
            const uint16_t* hm = GetTerrainHeightMap(p);
            bool edge = px == -half || py == -half || px == half - 1 || py == half - 1;
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 5; i++)
                {
                    // Neighbouring patches overlap by one sample: i = 4 in one patch and i = 0 in
                    // the next land in the same cell, which is simply written again. That is why a
                    // patch adds four columns, not five.
                    h[(size_t)(4 * (py + half) + j) * n + 4 * (px + half) + i] = hm[i + 5 * j];
                    if (edge)
                    {
                        ASSERT_LT(hm[i + 5 * j], kWaterLevel) << "land on the edge patch " << px << "," << py;
                    }
                }
        }
    // Outside the grid the height reads as -1, which the ray loop below can tell from any real
    // sample.
    auto at = [&](int i, int j) { return i < 0 || j < 0 || i >= n || j >= n ? -1 : h[(size_t)j * n + i]; };
    // A coast faces open sea where three neighbouring rays from it run 60
    // units over water only; along one of its rays over water the floor must
    // then fall to 10.
    const int kRays = 16, kSteps = 30;
    int open_coasts = 0;
    for (int j = 1; j + 1 < n; j++)
        for (int i = 1; i + 1 < n; i++)
        {
            // A coast sample is itself at or above the water level and has at least one direct
            // neighbour below it. The loops leave out the outermost samples, so all four
            // neighbours exist.
            if (at(i, j) < kWaterLevel ||
                std::min({at(i - 1, j), at(i + 1, j), at(i, j - 1), at(i, j + 1)}) >= kWaterLevel)
                continue;
            bool open[kRays];
            int lowest[kRays];
            for (int r = 0; r < kRays; r++)
            {
                double a = 2 * M_PI * r / kRays;
                open[r] = true, lowest[r] = 65535;
                // The ray starts two samples out, so the sample right beside the coast does not
                // decide whether it is open. It ends at sample 30, which is 60 units away, or as
                // soon as it meets land or the grid's border.
                for (int k = 2; k <= kSteps && open[r]; k++)
                {
                    int v = at(i + (int)std::lround(k * std::cos(a)), j + (int)std::lround(k * std::sin(a)));
                    open[r] = v >= 0 && v < kWaterLevel;
                    // A ray that leaves the grid records -1 here, but it is closed by then, and
                    // the floor below is taken from open rays alone.
                    lowest[r] = std::min(lowest[r], v);
                }
            }
            bool faces = false;
            int floor = 65535;
            for (int r = 0; r < kRays; r++)
            {
                // Rays form a circle, so ray 0 has rays 1 and 15 as neighbours. Adding kRays
                // before the remainder keeps the index from going negative.
                faces = faces || (open[r] && open[(r + 1) % kRays] && open[(r + kRays - 1) % kRays]);
                // Once the coast faces open sea, any open ray may supply the deep floor, not just
                // the three that lie side by side.
                if (open[r])
                    floor = std::min(floor, lowest[r]);
            }
            if (faces)
            {
                open_coasts++;
                // Grid indices turn into world units for the message: 2 * i - 512, so i = 256 is
                // world 0.
                EXPECT_LE(floor, 10) << "shallow sea off the coast at " << 2 * i - 8 * half << "," << 2 * j - 8 * half;
            }
        }
    // The depth check runs only for coasts that face open sea. Without this minimum, a landscape
    // that has none would pass unchecked.
    EXPECT_GT(open_coasts, 1000);
}

TEST(Landscape, EveryPlaceIsReachedOnFootFromTheStart)
{
    // Over dry ground, from sample to neighbouring sample (2 units apart),
    // never up or down more than the player walks.
    const GameData& s = LoadedGameData();
    ASSERT_TRUE(s.terrain);
    const int half = kTestSize / 2, n = 4 * kTestSize + 1;
    auto height = [&](int i, int j) { return Ground(2.0 * i - 8 * half, 2.0 * j - 8 * half); };
    std::vector<int> h((size_t)n * n);
    // The last row and column are not sampled and keep height 0; the search below stays off them
    // as well.
    for (int j = 0; j < n - 1; j++)
        for (int i = 0; i < n - 1; i++)
            h[(size_t)j * n + i] = (int)height(i, j);
    // Finds the grid cell nearest to a world position. The start (0, 15) gives column 256 and row
    // 263.5, rounded to 264. Positions must lie on the terrain, as the result is not checked.
    auto index = [&](double x, double y) {
        return (size_t)std::lround((y + 8 * half) / 2) * n + (size_t)std::lround((x + 8 * half) / 2);
    };
    // A flood fill from the start. A sample is marked when it is queued, not when it is taken out,
    // so none enters the list twice and the loop ends.
    std::vector<char> reached((size_t)n * n, 0);
    std::vector<size_t> todo = {index(0, 15)};
    reached[todo[0]] = 1;
    while (!todo.empty())
    {
        // Taking the newest entry changes the order of the search but not the set of samples it
        // reaches.
        size_t k = todo.back();
        todo.pop_back();
        int i = (int)(k % n), j = (int)(k / n);
        const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : step)
        {
            int a = i + d[0], b = j + d[1];
            if (a < 0 || b < 0 || a >= n - 1 || b >= n - 1)
                continue;
            size_t m = (size_t)b * n + a;
            // The height difference is taken without its sign, so a step that can be climbed can
            // also be descended: from 100, neighbours from 68 to 132 are within reach if they are
            // dry.
            if (!reached[m] && h[m] > kWaterLevel && std::abs(h[m] - h[k]) <= 32)
                reached[m] = 1, todo.push_back(m);
        }
    }
    const Places& P = GetPlaces();
    struct Goal
    {
        const char* name;
        double x, y;
    };
    std::vector<Goal> goals = {
        {"the bay's village", P.villages[0].x, P.villages[0].y},
        {"Eastby", P.villages[1].x, P.villages[1].y},
        {"Southmoor", P.villages[2].x, P.villages[2].y},
        {"the south farm", P.farms[0].x, P.farms[0].y},
        {"the east farm", P.farms[1].x, P.farms[1].y},

        {"the clearing", P.clearing_x, P.clearing_y},
        {"the ruins", P.ruins_x, P.ruins_y},
    };
    // A pier is reached on the shore where it starts.
    for (const PierPlace& p : {P.pier, P.jetty, P.harbour})
        goals.push_back({"a pier", p.x - 3 * std::cos(p.dir), p.y - 3 * std::sin(p.dir)});
    // Only the centre of a field has to be reached, not its whole area.
    for (const Field& f : P.fields)
        goals.push_back({"a field", (f.x0 + f.x1) / 2, (f.y0 + f.y1) / 2});
    for (const Goal& g : goals)
        EXPECT_TRUE(reached[index(g.x, g.y)]) << g.name << " at " << g.x << "," << g.y;
}

TEST(Landscape, ModelsStandOnTheGroundAndOutOfTheWater)
{
    const GameData& s = LoadedGameData();
    ASSERT_TRUE(s.world);
    int checked = 0;
    for (Inst* in = s.world->head_inst; in; in = in->next)
    {
        // Comparing the masked flags with the constant itself requires every bit in it, should it
        // have more than one.
        EXPECT_EQ(in->flags & INST_USE_TREE, INST_USE_TREE) << in->name;
        const Mesh* m = in->mesh;
        ASSERT_GT(m->verts, 0) << in->name;
        float zmin = m->bbox[4];
        bool pier = std::string(m->name) == "pier.ply";
        for (const Vert& v : m->vert_list)
        {
            // Only the model's foot is tested: vertices within 0.01 of the lowest height in its
            // own coordinates. Roofs and branches are skipped.
            if (v.xyzw[2] > zmin + 0.01f)
                continue;
            const double* t = in->tm;
            // The matrix is stored by columns with the translation in elements 12 to 14. All three
            // coordinates are transformed, so rotation and scale of the instance are taken into
            // account.
            double x = t[0] * v.xyzw[0] + t[4] * v.xyzw[1] + t[8] * v.xyzw[2] + t[12];
            double y = t[1] * v.xyzw[0] + t[5] * v.xyzw[1] + t[9] * v.xyzw[2] + t[13];
            double z = t[2] * v.xyzw[0] + t[6] * v.xyzw[1] + t[10] * v.xyzw[2] + t[14];
            double g = Ground(x, y);
            // The checks below compare with g, which means nothing for a point off the terrain, so
            // the test stops here.
            ASSERT_GE(g, 0) << in->name << " reaches off the terrain";
            EXPECT_LE(z, g + 1) << in->name << " floats at " << x << "," << y;
            // Piers reach out over the water, so they only have to pass the floating check above.
            // For other models on ground of height 100, foot vertices may lie between 76 and 101.
            if (!pier)
            {
                EXPECT_GE(z, g - 24) << in->name << " is buried at " << x << "," << y;
                EXPECT_GT(g, kWaterLevel) << in->name << " stands in the water at " << x << "," << y;
            }
            checked++;
        }
    }
    // A world without instances would skip every check in the loop, so this makes it fail.
    EXPECT_GT(checked, 0);
}

TEST(Landscape, ModelsKeepClearOfTheStartAndOfEachOther)
{
    const GameData& s = LoadedGameData();
    ASSERT_TRUE(s.world);
    std::vector<const Inst*> solid;
    for (Inst* in = s.world->head_inst; in; in = in->next)
        solid.push_back(in);
    for (const Inst* in : solid)
        EXPECT_GT(std::hypot(in->tm[12] - 0, in->tm[13] - 15), 3.5) << in->name << " stands on the start";
    // Starting j after i visits each pair once and never compares a model with itself. The
    // distance is between origins on the ground plane, whatever the size of the models.
    for (size_t i = 0; i < solid.size(); i++)
        for (size_t j = i + 1; j < solid.size(); j++)
            EXPECT_GT(std::hypot(solid[i]->tm[12] - solid[j]->tm[12], solid[i]->tm[13] - solid[j]->tm[13]), 0.9)
                << solid[i]->name << " and " << solid[j]->name;
}

TEST(Landscape, FirstPictureHoldsWaterModelsAndVariedGround)
{
    // The start view: the camera looks north-west over the player; the
    // picture spans about 50 by 60 world units around it.
    const GameData& s = LoadedGameData();
    ASSERT_TRUE(s.world);
    // Turns the offset from the start by 45 degrees into picture directions. The point (-10, 25)
    // is offset by (-10, 10), so across is 0 and depth about 14: straight ahead of the camera,
    // beyond the player.
    auto in_view = [](double x, double y) {
        double across = (x + (y - 15)) / std::sqrt(2.0), depth = ((y - 15) - x) / std::sqrt(2.0);
        return std::fabs(across) < 25 && std::fabs(depth) < 30;
    };
    std::set<std::string> kinds;
    // A model counts by its origin alone, and the set keeps one name per kind, so five pines are
    // still one kind.
    for (Inst* in = s.world->head_inst; in; in = in->next)
        if (in_view(in->tm[12], in->tm[13]))
            kinds.insert(in->mesh->name);
    EXPECT_TRUE(kinds.count("pier.ply"));
    EXPECT_TRUE(kinds.count("lighthouse.ply"));  // tall enough to mirror in the bay
    EXPECT_GE(kinds.size(), 5u);
    std::set<int> materials;
    for (int y = -20; y < 50; y++)
        for (int x = -30; x < 30; x++)
            if (in_view(x + 0.5, y + 0.5))
            {
                // floor is needed for negative coordinates. For x = -3 it gives patch -1 and u =
                // 5, whereas integer division would give patch 0 and a negative index into the
                // visual map.
                Patch* p = GetTerrainPatch(s.terrain, (int)std::floor(x / 8.0), (int)std::floor(y / 8.0));
                int u = x - 8 * (int)std::floor(x / 8.0), v = y - 8 * (int)std::floor(y / 8.0);
                // The map holds 8 by 8 values, row by row, with the material in the low byte.
                materials.insert(GetTerrainVisualMap(p)[u + 8 * v] & 0xFF);
            }
    EXPECT_GE(materials.size(), 6u);
}

TEST(Meshes, SolidPartsAreClosedOutwardAndCollide)
{
    // The signed volume of a closed surface listed counter-clockwise from
    // outside is positive; faces of alpha 128 or less are what the player
    // collides with.
    const GameData& s = LoadedGameData();
    ASSERT_TRUE(s.world);
    for (Mesh* m = GetFirstMesh(s.world); m; m = GetNextMesh(m))
    {
        double volume = 0;
        int solid = 0;
        for (const Face& f : m->face_list)
        {
            const float* a = m->vert_list[f.vert[0]].xyzw;
            const float* b = m->vert_list[f.vert[1]].xyzw;
            const float* c = m->vert_list[f.vert[2]].xyzw;
            // Adds the triple product of the face's corners, which is six times the volume of the
            // tetrahedron it forms with the origin. The factor is left in because only the sign of
            // the sum is tested.
            volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0]);
            // All three corners must have an alpha of 128 or less; a single corner of 129 keeps
            // the face from counting as solid.
            bool s3 = true;
            for (int k = 0; k < 3; k++)
                s3 = s3 && m->vert_list[f.vert[k]].rgba[3] <= 128;
            solid += s3;
        }
        EXPECT_GT(volume, 0) << m->name;
        EXPECT_GT(solid, 0) << m->name;
    }
}
