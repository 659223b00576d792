// The island's named places as vornic-gen writes them: a places file the
// game loads without a word, every landmark inside the place named for it,
// the start in the bay, no land without a name, and the map of the island.
#include "generated.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "game/game.h"
#include "load/load.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tools/gen/gen.h"
#include "world/mesh.h"

namespace {
using Loaded = std::unique_ptr<Content, void (*)(Content*)>;

Loaded LoadGenerated(std::string* problems)
{
    return Loaded(LoadContent(GeneratedDir().c_str(), problems), FreeContent);
}

const char* PlaceName(const Content& c, double x, double y)
{
    const int i = FindPlace(c.places, (float)x, (float)y);
    return i < 0 ? "" : c.places[i].name.c_str();
}
}  // namespace

TEST(Places, EveryLandmarkLiesInThePlaceNamedForIt)
{
    std::string problems;
    const Loaded c = LoadGenerated(&problems);
    ASSERT_TRUE(c && c->world);
    EXPECT_EQ(problems, "");
    EXPECT_GE(c->places.size(), 20u);
    EXPECT_EQ(MakePlacesFile(kTestSize), ReadFile(GeneratedDir() + "/vrn/places.txt"));

    const struct
    {
        const char* instance;  // a model's name, or an instance's
        const char* place;
    } landmarks[] = {
        {"lighthouse.ply", "The lighthouse"},
        {"ruin.ply", "The ruins"},
        {"pier_000", "The pier"},
        {"pier_001", "The jetty"},
        {"pier_002", "Eastby pier"},
    };
    for (const auto& l : landmarks)
    {
        SCOPED_TRACE(l.instance);
        int found = 0;
        for (Inst* inst : ListWorldInsts(c->world))
        {
            char mesh[256];
            GetMeshName(GetInstMesh(inst), mesh, sizeof mesh);
            int len = 0;
            const char* name = GetInstName(inst, &len);
            if (std::strcmp(mesh, l.instance) != 0 && std::string(name ? name : "", len) != l.instance)
                continue;
            double tm[16];
            GetInstTM(inst, tm);
            EXPECT_STREQ(PlaceName(*c, tm[12], tm[13]), l.place) << tm[12] << ", " << tm[13];
            found++;
        }
        EXPECT_GT(found, 0);
    }
    EXPECT_STREQ(PlaceName(*c, c->start_pos[0], c->start_pos[1]), "The bay");
    EXPECT_STREQ(PlaceName(*c, 0, -500), "The open sea");
}

TEST(Places, NoLandIsTheOpenSea)
{
    const Loaded c = LoadGenerated(nullptr);
    const GameData& data = LoadedGameData();
    ASSERT_TRUE(c && data.terrain);
    int land = 0;
    for (double y = -510; y < 510; y += 4)
        for (double x = -510; x < 510; x += 4)
        {
            if (SurfaceAt(data.terrain, x, y) <= c->water)
                continue;
            land++;
            EXPECT_STRNE(PlaceName(*c, x, y), "The open sea") << x << ", " << y;
        }
    EXPECT_GT(land, 10000);
}

TEST(Places, TheMapOfTheIsland)
{
    // The start as a terminal of 80 x 24 shows it: the player's arrow by the
    // pier, looking north-west (the nearest arrow: west).
    const Loaded c = LoadGenerated(nullptr);
    ASSERT_TRUE(c && c->terrain);
    std::vector<AnsiCell> cells(80 * 24);
    const MapFrame frame = FitMap(*c, 80, 24, 2);
    DrawMap(*c, frame, MapMarks{{c->start_pos[0], c->start_pos[1]}, c->start_yaw, nullptr, 0}, cells.data());
    ExpectGolden("tests/gen/golden/island_map.txt", "island_map 80x24 seed 7\n" + DescribeCells(cells.data(), 80, 24));
}
