// The map of a small world: two islets in a sea, north up. The player's
// arrow stands on the islet the player stands on, pointing the way the
// camera looks; other players, the places' names and the water are where
// the world puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scene.h"

namespace {
constexpr int W = 40, H = 20;

// The sea floor at 20, a grassy islet (height 80) on patch (2, 2), north
// east of the middle, and a rocky one (height 160) on patch (-3, -3).
Terrain* TwoIslets()
{
    return scene::MakeTerrain(-4, -4, 8, 8, [](int x, int y) {
        if (x >= 16 && x <= 24 && y >= 16 && y <= 24)
            return 80;
        if (x >= -24 && x <= -16 && y >= -24 && y <= -16)
            return 160;
        return 20;
    });
}

struct Map
{
    std::vector<AnsiCell> cells = std::vector<AnsiCell>(W * H);

    const AnsiCell& At(int column, int row) const { return cells[(H - 1 - row) * W + column]; }
    bool Water(int column, int row) const
    {
        const AnsiCell& c = At(column, row);
        return c.fg == c.bg && c.gl == ' ';
    }
    // The text of a row, every glyph as a byte.
    std::string Row(int row) const
    {
        std::string s;
        for (int x = 0; x < W; x++)
            s += (char)At(x, row).gl;
        return s;
    }
};

Map Draw(const Content& content, const MapMarks& marks)
{
    Map m;
    DrawMap(content, FitMap(content, W, H, 2), marks, m.cells.data());
    return m;
}

bool Same(const AnsiCell& a, const AnsiCell& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const MapMarks kNobody = {{NAN, NAN}, 0, nullptr, 0};
}  // namespace

TEST(Map, ThePlayerIsWhereTheWorldPutsIt)
{
    scene::FillMaterials();
    Terrain* t = TwoIslets();
    const auto content = scene::SceneContent(t, nullptr, nullptr);
    const Map bare = Draw(*content, kNobody);
    const struct
    {
        float x, y;
        const char* where;
        bool land;
        int quarter_x, quarter_y;  // right of the middle, below it
    } cases[] = {
        {20, 20, "on the grassy islet", true, 1, 0},
        {-20, -20, "on the rocky islet", true, 0, 1},
        {0, 0, "swimming between them", false, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        const Map m = Draw(*content, MapMarks{{c.x, c.y}, 0, nullptr, 0});
        int column = -1, row = -1, changed = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (!Same(m.At(x, y), bare.At(x, y)))
                {
                    column = x;
                    row = y;
                    changed++;
                }
        ASSERT_EQ(changed, 1) << "one cell marks the player";
        EXPECT_EQ(m.At(column, row).gl, 24) << "an arrow pointing north";
        // What the map shows around the player is the ground the player is on.
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                EXPECT_EQ(bare.Water(column + dx, row + dy), !c.land) << dx << ", " << dy;
        if (c.quarter_x >= 0)
        {
            EXPECT_EQ(column >= W / 2, c.quarter_x == 1) << column;
            EXPECT_EQ(row >= H / 2, c.quarter_y == 1) << row;
        }
        int at_column, at_row;
        ASSERT_TRUE(MapCell(FitMap(*content, W, H, 2), c.x, c.y, &at_column, &at_row));
        EXPECT_EQ(at_column, column);
        EXPECT_EQ(at_row, row);
    }
    // The two islets differ: grass and rock.
    int grass_c, grass_r, rock_c, rock_r;
    const MapFrame f = FitMap(*content, W, H, 2);
    ASSERT_TRUE(MapCell(f, 20, 20, &grass_c, &grass_r) && MapCell(f, -20, -20, &rock_c, &rock_r));
    EXPECT_FALSE(Same(bare.At(grass_c, grass_r), bare.At(rock_c, rock_r)));
    DeleteTerrain(t);
}

TEST(Map, FitsTheLandWithCellsTwiceAsTallAsWide)
{
    scene::FillMaterials();
    Terrain* t = TwoIslets();
    const auto content = scene::SceneContent(t, nullptr, nullptr);
    // The land spans -24..24 both ways; with the margin of 8, -32..32: in 40
    // by 20 cells twice as tall as wide the rows bound it, 3.2 units a row.
    const MapFrame f = FitMap(*content, W, H, 2);
    EXPECT_FLOAT_EQ(f.unit, 1.6f);
    EXPECT_FLOAT_EQ(f.aspect, 2);
    EXPECT_FLOAT_EQ(f.top, 32);
    EXPECT_FLOAT_EQ(f.left, -32);
    // Square cells: the columns bound it.
    const MapFrame square = FitMap(*content, W, H, 1);
    EXPECT_FLOAT_EQ(square.unit, 64.0f / 20);
    int column, row;
    EXPECT_FALSE(MapCell(f, 0, 32.5f, &column, &row));
    EXPECT_TRUE(MapCell(f, 0, 31.9f, &column, &row));
    EXPECT_EQ(row, 0);
    // Without terrain: one patch's box and open water.
    const auto empty = scene::SceneContent(nullptr, nullptr, nullptr);
    const Map m = Draw(*empty, kNobody);
    EXPECT_TRUE(m.Water(W / 2, H / 2) || m.At(W / 2, H / 2).gl == ' ');
    DeleteTerrain(t);
}

TEST(Map, TheArrowPointsTheWayTheCameraLooks)
{
    scene::FillMaterials();
    Terrain* t = TwoIslets();
    const auto content = scene::SceneContent(t, nullptr, nullptr);
    const MapFrame f = FitMap(*content, W, H, 2);
    int column, row;
    ASSERT_TRUE(MapCell(f, 20, 20, &column, &row));
    const struct
    {
        float yaw;
        uint8_t arrow;
    } cases[] = {{0, 24}, {44, 24}, {46, 27}, {90, 27}, {180, 25}, {270, 26}, {-90, 26}, {360, 24}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << CompassPoint(c.yaw));
        const Map m = Draw(*content, MapMarks{{20, 20}, c.yaw, nullptr, 0});
        EXPECT_EQ(m.At(column, row).gl, c.arrow);
    }
    DeleteTerrain(t);
}

TEST(Map, OtherPlayersAndThePlacesNames)
{
    scene::FillMaterials();
    Terrain* t = TwoIslets();
    auto content = scene::SceneContent(t, nullptr, nullptr);
    content->places = {
        {16, 16, 24, 24, "Gr"},
        {12, 12, 28, 28, "Hidden by Gr"},
        {-24, -24, -16, -16, "Rock"},
        {-1000, -1000, 1000, 1000, "The sea"},
    };
    const OtherPlayer others[] = {{{-20, -17, 160}, 0, -1}, {{500, 500, 0}, 0, -1}};
    const Map m = Draw(*content, MapMarks{{0, 0}, 0, others, 2});
    const MapFrame f = FitMap(*content, W, H, 2);
    int column, row;
    ASSERT_TRUE(MapCell(f, 20, 20, &column, &row));
    // The smallest place's name is centred on its box, a blank each side;
    // one whose middle it takes is left out, and so is the sea's, larger
    // than a quarter of the map.
    EXPECT_EQ(m.Row(row).substr(column - 2, 4), " Gr ") << m.Row(row);
    EXPECT_EQ(m.At(column, row).fg, TEXT_FG);
    EXPECT_EQ(m.At(column, row).bg, TEXT_BG);
    std::string all;
    for (int y = 0; y < H; y++)
        all += m.Row(y);
    EXPECT_EQ(all.find("Hidden"), std::string::npos);
    EXPECT_EQ(all.find("The sea"), std::string::npos);
    ASSERT_TRUE(MapCell(f, -20, -20, &column, &row));
    EXPECT_EQ(m.Row(row).substr(column - 3, 6), " Rock ") << m.Row(row);
    // The other player on the rocky islet, the one off the map nowhere.
    ASSERT_TRUE(MapCell(f, -20, -17, &column, &row));
    EXPECT_EQ(m.At(column, row).gl, 2);
    int faces = 0;
    for (const AnsiCell& c : m.cells)
        faces += c.gl == 2 ? 1 : 0;
    EXPECT_EQ(faces, 1);
    // The player's arrow is drawn over a name.
    const Map over = Draw(*content, MapMarks{{20, 20}, 0, others, 2});
    ASSERT_TRUE(MapCell(f, 20, 20, &column, &row));
    EXPECT_EQ(over.At(column, row).gl, 24);
    EXPECT_EQ(m.Row(0).substr(0, 2), std::string("\x18N"));
    DeleteTerrain(t);
}
