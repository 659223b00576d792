// The brushes against heights and visual values worked out by hand, on four
// flat patches around the corner they share, at that corner and on an edge
// two of them share: every copy of a shared sample must agree.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "edit/edit.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

// The flat starting height. A sample that a case does not list must still read this value after
// the edit.
constexpr int kBase = 1000;

// Patches (-1,-1), (0,-1), (-1,0) and (0,0) at height 1000: the corner they
// share is world (0, 0), lattice sample (0, 0).
struct FourPatches
{
    // The edit state is built on the terrain and the world, so both exist before it, and the
    // destructor deletes it before either of them.
    Terrain* t = CreateTerrain(-1);
    World* w = CreateWorld();
    EditState* s = nullptr;
    FourPatches()
    {
        // The four indices cover world -8 to 8 on both axes, since a patch is 8 units wide.
        for (int py = -1; py <= 0; py++)
            for (int px = -1; px <= 0; px++)
                AddTerrainPatch(t, px, py, kBase);
        s = CreateEditState(t, w);
    }
    ~FourPatches()
    {
        DeleteEditState(s);
        DeleteWorld(w);
        DeleteTerrain(t);
    }

    // Every copy of lattice sample (gx, gy) in the four patches.
    std::vector<int> Copies(int gx, int gy)
    {
        // The result holds four heights for the corner, two for a sample on an edge two patches
        // share, and one for a sample inside a patch or on the outer rim away from a shared edge.
        std::vector<int> out;
        for (int py = -1; py <= 0; py++)
            for (int px = -1; px <= 0; px++)
            {
                // A patch has 5 x 5 samples but advances by 4, because its border samples repeat
                // its neighbour's. Sample (0, 2) is i = 4, j = 2 in patch (-1, 0) and i = 0, j = 2
                // in patch (0, 0); in the two patches below, j is 6 and the sample is skipped.
                const int i = gx - 4 * px, j = gy - 4 * py;
                if (i >= 0 && i <= 4 && j >= 0 && j <= 4)
                    out.push_back(GetTerrainHeightMap(GetTerrainPatch(t, px, py))[i + 5 * j]);
            }
        return out;
    }

    // Writes the height straight into the maps, not through an edit, so it leaves nothing in the
    // edit history.
    void SetSample(int gx, int gy, uint16_t h)
    {
        for (int py = -1; py <= 0; py++)
            for (int px = -1; px <= 0; px++)
            {
                const int i = gx - 4 * px, j = gy - 4 * py;
                if (i >= 0 && i <= 4 && j >= 0 && j <= 4)
                    GetTerrainHeightMap(GetTerrainPatch(t, px, py))[i + 5 * j] = h;
            }
        // A second pass, so that no patch is updated while a neighbour still holds the old height
        // of a shared sample.
        for (int py = -1; py <= 0; py++)
            for (int px = -1; px <= 0; px++)
                UpdateTerrainHeightMap(GetTerrainPatch(t, px, py));
    }
};

// Builds a brush edit from world units. Only the flatten cases pass a height; the arguments are
// cast without a range check, so they must fit 16 bits.
Edit Brush(EditKind kind, double x, double y, int radius, int strength, int height = 0)
{
    Edit e;
    e.kind = kind;
    // Positions are stored in sixteenths of a world unit: 1 becomes 16. The cast drops any finer
    // fraction.
    e.x = int32_t(x * 16);
    e.y = int32_t(y * 16);
    e.radius = uint16_t(radius);
    e.strength = uint16_t(strength);
    e.height = uint16_t(height);
    return e;
}

// One brush applied to the flat patches. In the flatten case the step at the centre is capped at
// 50, so one sample away it is 50 x 0.5625 = 28.125, giving 1028, and on the diagonal 50 x 0.25 =
// 12.5, giving 1013.
struct HeightCase
{
    const char* name;
    Edit edit;
    // With the spike the mean of the nine samples is (1900 + 8 x 1000) / 9 = 1100. Strength 256
    // goes all the way there, and 128 goes half way, to 1500.
    bool spike;                                   // sample (0, 0) at 1900 first
    std::map<std::pair<int, int>, int> expected;  // samples that differ from 1000
};

// Weights (1 - d^2/r^2)^2: radius 4 gives 0.5625 at 2 units (one sample
// step) and 0.25 at 2.83 (the diagonal step), 0 at 4.
const HeightCase kHeights[] = {
    {"raise at the corner, radius 2: the corner alone", Brush(EditKind::Raise, 0, 0, 2, 160), false, {{{0, 0}, 1160}}},
    {"raise at the corner, radius 4",
     Brush(EditKind::Raise, 0, 0, 4, 160),
     false,
     {{{0, 0}, 1160},
      {{1, 0}, 1090},
      {{-1, 0}, 1090},
      {{0, 1}, 1090},
      {{0, -1}, 1090},
      {{1, 1}, 1040},
      {{-1, 1}, 1040},
      {{1, -1}, 1040},
      {{-1, -1}, 1040}}},
    {"lower at the corner, radius 4",
     Brush(EditKind::Lower, 0, 0, 4, 160),
     false,
     {{{0, 0}, 840},
      {{1, 0}, 910},
      {{-1, 0}, 910},
      {{0, 1}, 910},
      {{0, -1}, 910},
      {{1, 1}, 960},
      {{-1, 1}, 960},
      {{1, -1}, 960},
      {{-1, -1}, 960}}},
    {"flatten towards 1100 by up to 50",
     Brush(EditKind::Flatten, 0, 0, 4, 50, 1100),
     false,
     {{{0, 0}, 1050},
      {{1, 0}, 1028},
      {{-1, 0}, 1028},
      {{0, 1}, 1028},
      {{0, -1}, 1028},
      {{1, 1}, 1013},
      {{-1, 1}, 1013},
      {{1, -1}, 1013},
      {{-1, -1}, 1013}}},
    {"flatten never passes its height", Brush(EditKind::Flatten, 0, 0, 2, 4000, 1010), false, {{{0, 0}, 1010}}},
    {"smooth a spike to the mean of its nine", Brush(EditKind::Smooth, 0, 0, 2, 256), true, {{{0, 0}, 1100}}},
    {"half a smoothing goes half way", Brush(EditKind::Smooth, 0, 0, 2, 128), true, {{{0, 0}, 1500}}},
    {"raise on the edge of two patches", Brush(EditKind::Raise, 0, 4, 2, 100), false, {{{0, 2}, 1100}}},
    {"the strongest raise adds 4096", Brush(EditKind::Raise, 0, 0, 2, 4096), true, {{{0, 0}, 5996}}},
    {"raise off the grid: between four samples",
     Brush(EditKind::Raise, 1, 1, 2, 200),
     false,
     // Each of the four samples around (1, 1) lies 1.41 away: weight 0.25.
     {{{0, 0}, 1050}, {{1, 0}, 1050}, {{0, 1}, 1050}, {{1, 1}, 1050}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeightCase; a failure then shows the case's name and not its raw bytes.
void PrintTo(const HeightCase& c, std::ostream* os)
{
    *os << c.name;
}

class Heights : public testing::TestWithParam<HeightCase>
{
};

TEST_P(Heights, EverySampleAndEveryCopyOfIt)
{
    const HeightCase& c = GetParam();
    FourPatches land;
    if (c.spike)
        land.SetSample(0, 0, 1900);
    std::string why;
    ASSERT_TRUE(ApplyEdit(land.s, "", c.edit, &why)) << why;
    // Lattice -4 to 4 takes in every sample of the four patches, so a brush that spills past its
    // radius fails too.
    for (int gy = -4; gy <= 4; gy++)
        for (int gx = -4; gx <= 4; gx++)
        {
            auto found = c.expected.find({gx, gy});
            int want = found == c.expected.end() ? kBase : found->second;
            if (c.spike && gx == 0 && gy == 0 && found == c.expected.end())
                want = 1900;
            // Each copy is checked by itself: a brush that changed a shared sample in one patch
            // only would open a crack, and fails here.
            for (int h : land.Copies(gx, gy))
                EXPECT_EQ(h, want) << "sample " << gx << "," << gy;
        }
    // The limits follow the new heights, and a ray finds the new corner.
    for (int py = -1; py <= 0; py++)
        for (int px = -1; px <= 0; px++)
        {
            Patch* p = GetTerrainPatch(land.t, px, py);
            // The bounds start at the opposite ends of the range, so the first sample replaces
            // both.
            uint16_t lo, hi, want_lo = 0xFFFF, want_hi = 0;
            GetTerrainLimits(p, &lo, &hi);
            for (int k = 0; k < 25; k++)
            {
                want_lo = std::min(want_lo, GetTerrainHeightMap(p)[k]);
                want_hi = std::max(want_hi, GetTerrainHeightMap(p)[k]);
            }
            EXPECT_EQ(lo, want_lo);
            EXPECT_EQ(hi, want_hi);
        }
    // The ray finds the highest crossing above its start.
    const double from[3] = {0.0001, 0.0001, 0}, down[3] = {0, 0, -1};
    double hit[3];
    ASSERT_NE(HitTerrain(land.t, from, down, hit, nullptr), nullptr);
    // The ray falls 0.0001 off the corner on both axes. Even beside the steepest spike, 4996 over
    // a 2 unit step, the surface there is only about 0.5 lower, within the tolerance of 1.
    EXPECT_NEAR(hit[2], land.Copies(0, 0)[0], 1.0);
}

INSTANTIATE_TEST_SUITE_P(Brushes, Heights, testing::ValuesIn(kHeights),
                         [](const testing::TestParamInfo<HeightCase>& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique, so two case names must differ in more than punctuation.
                             std::string n;
                             // The cast matters because isalnum is undefined for a negative char.
                             for (const char* p = info.param.name; *p; p++)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

TEST(Paint, CellsWhoseCentreLiesInsideTakeTheMaskedBits)
{
    FourPatches land;
    // A raised cell beside the corner keeps its raised bit.
    GetTerrainVisualMap(GetTerrainPatch(land.t, 0, 0))[0] = 0x8002;
    // The position is left at its default, and the check below expects the brush centred on world
    // (0, 0).
    Edit e;
    e.kind = EditKind::Paint;
    e.radius = 2;
    e.value = 7;
    e.mask = 0x00FF;
    std::string why;
    ASSERT_TRUE(ApplyEdit(land.s, "", e, &why)) << why;
    int painted = 0;
    for (int py = -1; py <= 0; py++)
        for (int px = -1; px <= 0; px++)
            for (int v = 0; v < 8; v++)
                for (int u = 0; u < 8; u++)
                {
                    // Cell centres in world units; inside when nearer than 2.
                    const double cx = 8 * px + u + 0.5, cy = 8 * py + v + 0.5;
                    const uint16_t got = GetTerrainVisualMap(GetTerrainPatch(land.t, px, py))[u + 8 * v];
                    const bool inside = cx * cx + cy * cy < 4;
                    painted += inside;
                    const uint16_t before = (px == 0 && py == 0 && u == 0 && v == 0) ? 0x8002 : 0;
                    // Only bits under the mask change: the cell that held 0x8002 becomes 0x8007,
                    // and the other cells inside become 7.
                    EXPECT_EQ(got, inside ? uint16_t((before & 0xFF00) | 7) : before) << cx << "," << cy;
                }
    // In each quadrant the centres (0.5, 0.5), (1.5, 0.5) and (0.5, 1.5) lie inside, with squares
    // of 0.5 and 2.5, while (1.5, 1.5) gives 4.5 and stays out: 3 x 4 = 12.
    EXPECT_EQ(painted, 12);
}

TEST(Brushes, OverNoLandAreRefused)
{
    FourPatches land;
    std::string why;
    // The land ends at 8 units, far short of this brush's reach from 96 to 104.
    EXPECT_FALSE(ApplyEdit(land.s, "", Brush(EditKind::Raise, 100, 100, 4, 10), &why));
    EXPECT_EQ(why, "the brush meets no land");
}

TEST(Patches, AddedBesideTheLandOnlyAndDeletedWhereTheyAre)
{
    FourPatches land;
    Edit add;
    add.kind = EditKind::AddPatch;
    // For patch edits x and y are patch indices, not sixteenths of a unit.
    add.x = 1;
    add.y = 0;
    add.height = 500;
    std::string why;
    ASSERT_TRUE(ApplyEdit(land.s, "", add, &why)) << why;
    // Stitched to its neighbour: the shared edge is the neighbour's.
    Patch* p = GetTerrainPatch(land.t, 1, 0);
    ASSERT_NE(p, nullptr);
    for (int j = 0; j < 5; j++)
        EXPECT_EQ(GetTerrainHeightMap(p)[5 * j], kBase);
    // The far corner touches no other patch, so it keeps the height the edit asked for.
    EXPECT_EQ(GetTerrainHeightMap(p)[4 + 5 * 4], 500);
    EXPECT_FALSE(ApplyEdit(land.s, "", add, &why));
    EXPECT_EQ(why, "a patch is there already");
    // With patch (1, 0) added the land ends at column 1, so column 5 has no neighbour to be
    // stitched to.
    add.x = 5;
    EXPECT_FALSE(ApplyEdit(land.s, "", add, &why));
    EXPECT_EQ(why, "a new patch goes beside the land");

    Edit del;
    del.kind = EditKind::DeletePatch;
    del.x = -1;
    del.y = -1;
    ASSERT_TRUE(ApplyEdit(land.s, "", del, &why)) << why;
    EXPECT_EQ(GetTerrainPatch(land.t, -1, -1), nullptr);
    EXPECT_FALSE(ApplyEdit(land.s, "", del, &why));
    EXPECT_EQ(why, "no patch is there");
}

}  // namespace
