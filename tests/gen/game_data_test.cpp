// The game data file, read back with the game's own loaders.
#include "generated.h"

#include "core/game.h"
#include "terrain/terrain.h"
#include "tools/gen/gen.h"
#include "world/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Adds the three background channels, giving 0 to 765. The glyph's own colour does not count, so
// the brightness order checked below is that of the backgrounds.
int Brightness(const MatCell& c)
{
    return c.bg[0] + c.bg[1] + c.bg[2];
}

}  // namespace

TEST(GameData, EverySectionLoadsAndTheFileEndsAfterTheWorld)
{
    const GameData& d = LoadedGameData();
    ASSERT_TRUE(d.terrain);
    EXPECT_EQ(GetTerrainPatches(d.terrain), kTestSize * kTestSize);
    // The count is what fread delivered, so a file cut short inside the materials fails here. Each
    // of the 256 materials takes 512 bytes, which is 8 for each of its 4 * 16 shade entries.
    EXPECT_EQ(d.material_bytes, 256u * 512u);
    ASSERT_TRUE(d.world);
    EXPECT_TRUE(d.at_end);
    EXPECT_GE(d.world->insts, 200);
    // Every model the world names has a file the game's reader accepts.
    std::set<std::string> names;
    // The faces were filled in from the PLY files by the GameData constructor, after the world
    // section had supplied the names.
    for (Mesh* m = GetFirstMesh(d.world); m; m = GetNextMesh(m))
    {
        char name[256];
        GetMeshName(m, name, sizeof name);
        names.insert(name);
        EXPECT_GT(GetMeshFaces(m), 0) << name;
    }
    for (const char* kind : {"pine.ply", "oak.ply", "birch.ply", "rock_small.ply", "rock_large.ply", "cottage.ply",
                             "farmhouse.ply", "fence.ply", "pier.ply", "lighthouse.ply", "ruin.ply"})
        EXPECT_TRUE(names.count(kind)) << kind;
}

TEST(GameData, MaterialsRunFromDarkToBrightInEveryEdgeClass)
{
    const GameData& d = LoadedGameData();
    for (int m = MAT_GRASS; m < MAT_COUNT; m++)
        for (int cls = 0; cls < 4; cls++)
        {
            const MatCell* row = d.mats[m].shade[cls];
            // The ends must differ strictly while neighbouring levels may be equal. Without this
            // line a ramp of one constant brightness would pass the loop below.
            EXPECT_LT(Brightness(row[0]), Brightness(row[15])) << "material " << m << " class " << cls;
            for (int level = 1; level < 16; level++)
                EXPECT_LE(Brightness(row[level - 1]), Brightness(row[level]))
                    << "material " << m << " class " << cls << " level " << level;
            for (int level = 0; level < 16; level++)
                EXPECT_NE(row[level].gl, 0) << "material " << m << " class " << cls << " level " << level;
        }
    // The ordinary look of the ground differs between materials.
    std::set<std::vector<uint8_t>> looks;
    for (int m = MAT_GRASS; m < MAT_COUNT; m++)
    {
        // One entry, class 3 at level 9, stands for the material. Its colours and glyph go into
        // the set together, so two materials may share a glyph or a colour but not the whole look.
        const MatCell& c = d.mats[m].shade[3][9];
        looks.insert({c.bg[0], c.bg[1], c.bg[2], c.fg[0], c.fg[1], c.fg[2], c.gl});
    }
    EXPECT_EQ(looks.size(), (size_t)(MAT_COUNT - MAT_GRASS));
}

TEST(GameData, GlyphsStayVisibleAgainstTheirBackground)
{
    // The renderer rounds each channel to one of six levels; a glyph whose
    // foreground rounds like its background would vanish.
    auto level = [](int v) { return (4 * v + 102) / 204; };
    const GameData& d = LoadedGameData();
    for (int m = MAT_GRASS; m < MAT_COUNT; m++)
        for (int e = 0; e < 64; e++)
        {
            // The flat entry number splits into edge class and level: entry 37 is class 2, level
            // 5.
            const MatCell& c = d.mats[m].shade[e / 16][e % 16];
            // A space shows no foreground, so its two colours may be equal.
            if (c.gl == ' ')
                continue;
            // One channel that rounds differently is enough to keep the glyph visible. A
            // background of 26 and a foreground of 76 both give level 1 and count as the same; a
            // foreground of 77 gives level 2.
            bool same = true;
            for (int i = 0; i < 3; i++)
                same = same && level(c.fg[i]) == level(c.bg[i]);
            EXPECT_FALSE(same) << "material " << m << " entry " << e;
        }
}

TEST(GameData, GroundGlyphsAreTextureNeverLettersOrDigits)
{
    // Dots, ticks, short lines, wavelets, shade blocks and small shapes:
    // at 80 x 24 anything else reads as writing.
    const std::set<int> texture = {' ', '.', ',', '\'', '`', ':', ';', '"', '-', '~', '=', '_', 5,  176,
                                   177, 178, 196, 205,  219, 220, 221, 222, 223, 247, 249, 250, 254};
    const GameData& d = LoadedGameData();
    for (int m = MAT_GRASS; m < MAT_COUNT; m++)
        for (int e = 0; e < 64; e++)
            EXPECT_TRUE(texture.count(d.mats[m].shade[e / 16][e % 16].gl))
                << "material " << m << " entry " << e << " glyph " << (int)d.mats[m].shade[e / 16][e % 16].gl;
}

TEST(GameData, VisualValuesNameDesignedMaterialsAndKeepShadowsInTheRecord)
{
    const GameData& d = LoadedGameData();
    std::set<int> used;
    bool raised_field = false;
    // Patch coordinates are centred on the origin and run from -64 to 63 for the test size of 128.
    for (int py = -kTestSize / 2; py < kTestSize / 2; py++)
        for (int px = -kTestSize / 2; px < kTestSize / 2; px++)
        {
            Patch* p = GetTerrainPatch(d.terrain, px, py);
            ASSERT_TRUE(p);
            const uint16_t* v = GetTerrainVisualMap(p);
            for (int i = 0; i < 64; i++)
            {
                // The low byte is the material, bits 8 to 14 are the shade k and bit 15 is the
                // raised flag. For example, 0x8903 holds material 3, shade 9, raised.
                int m = v[i] & 0xFF, k = (v[i] >> 8) & 0x7F;
                bool raised = v[i] & 0x8000;
                ASSERT_GE(m, MAT_GRASS);
                ASSERT_LT(m, MAT_COUNT);
                // Seven bits could hold 127, but k may be at most 47, because 16 + 47 = 63 is the
                // last of the material's 64 entries.
                ASSERT_LT(16 + k, 64) << "the shadow entry must lie inside the material";
                if (raised)
                {
                    EXPECT_TRUE(m == MAT_HEDGE || m == MAT_WALL || m == MAT_FIELD) << m;
                }
                // Raised hedges and walls do not set this flag; at least one raised sample must be
                // field.
                raised_field = raised_field || (raised && m == MAT_FIELD);
                used.insert(m);
            }
        }
    for (int m : {MAT_GRASS, MAT_SAND, MAT_WET_SHORE, MAT_PATH, MAT_ROCK, MAT_SNOW, MAT_FOREST, MAT_PLANKS, MAT_HEDGE,
                  MAT_FIELD, MAT_WALL, MAT_COBBLE, MAT_STREAM, MAT_DUNE})
        EXPECT_TRUE(used.count(m)) << "material " << m << " is not used";
    EXPECT_TRUE(raised_field);
}
