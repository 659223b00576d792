// What a player of the served world asks its pictures to show besides the
// world: Tab in the real client puts the status line on the top row, M the
// map of the whole world in place of the view, Escape closes the map; the
// server draws them into that player's frames alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "load/load.h"
#include "play.h"
#include "still_world.h"

namespace {
constexpr int W = 60, H = 20;  // the client's terminal

// The code points of a pane's row, one a cell.
std::vector<uint32_t> Cells(const std::string& row)
{
    std::vector<uint32_t> cells;
    for (size_t at = 0; at < row.size();)
    {
        const long cp = NextCodePoint(row.data(), row.size(), &at);
        cells.push_back(cp < 0 ? 0 : (uint32_t)cp);
    }
    return cells;
}

uint32_t CellAt(const std::vector<std::string>& rows, int column, int row)
{
    if (row < 0 || row >= (int)rows.size())
        return 0;
    const std::vector<uint32_t> cells = Cells(rows[(size_t)row]);
    return column >= 0 && column < (int)cells.size() ? cells[(size_t)column] : ' ';
}

// The top row reads " heading H · at X, Y · N players" (no place in this
// world), N the players given.
bool StatusLine(const std::vector<std::string>& rows, int players)
{
    if (rows.empty())
        return false;
    std::string line = rows[0];
    line.erase(line.find_last_not_of(' ') + 1);
    const std::string tail = " \u00b7 " + std::to_string(players) + (players == 1 ? " player" : " players");
    const size_t at = line.find(" \u00b7 at ");
    char heading[3] = {};
    int x = 0, y = 0, n = 0;
    return line.rfind(" heading ", 0) == 0 && at != std::string::npos &&
           std::sscanf(line.c_str(), " heading %2[NESW]", heading) == 1 &&
           at == std::string(" heading ").size() + std::string(heading).size() &&
           std::sscanf(line.c_str() + at + std::string(" \u00b7 at ").size(), "%d, %d%n", &x, &y, &n) == 2 &&
           line.substr(at + std::string(" \u00b7 at ").size() + (size_t)n) == tail;
}

// The arrow the map marks the viewer with, looking along yaw.
uint32_t HeadingArrow(float yaw)
{
    static const int arrows[4] = {24, 27, 25, 26};  // up, left, down, right
    double turn = std::fmod((double)yaw, 360.0);
    if (turn < 0)
        turn += 360.0;
    return Cp437ToUnicode(arrows[(int)std::floor(turn / 90.0 + 0.5) % 4]);
}

// Two real clients: in ann's, Tab shows the status line with the players
// in the world and hides it again; M shows the map, ann's arrow where the
// world puts ann, bob's face beside it; Escape closes the map and not the
// game; bob's pictures show none of it.
TEST(View, StatusLineAndMapThroughTheServer)
{
    EditContent content(3, 4);
    std::string problems;
    Content* world = LoadContent(content.Dir().c_str(), &problems);
    ASSERT_TRUE(world && world->terrain) << problems;
    const MapFrame frame = FitMap(*world, W, H, 2.0f);
    int column = -1, row = -1;
    ASSERT_TRUE(MapCell(frame, world->start_pos[0], world->start_pos[1], &column, &row));
    const uint32_t arrow = HeadingArrow(world->start_yaw);
    FreeContent(world);

    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    TmuxServer panes("vornic-view", W, H);
    for (const std::string name : {"ann", "bob"})
    {
        panes.Start(name, "env DISPLAY= TERM=xterm-256color " + std::string(VORNIC_BIN) + " -join " + server.Address() +
                              " -term --name " + name);
        ASSERT_TRUE(server.Process().WaitForText("joined at 60x20 as " + name));
    }
    const auto keys = [&](const std::string& k) { panes.Run({"send-keys", "-t", "ann", k}); };
    const auto shows = [&](const std::function<bool(const std::vector<std::string>&)>& what) {
        return PaneShows(panes, "ann", what);
    };
    // The player settles a hair from the start, which may be across the
    // edge of a cell: one cell either way.
    const auto map_shown = [&](const std::vector<std::string>& rows) {
        for (int r = row - 1; r <= row + 1; r++)
            for (int c = column - 1; c <= column + 1; c++)
                if (CellAt(rows, c, r) == arrow)
                    return true;
        return false;
    };

    keys("Tab");
    ASSERT_TRUE(shows([](const std::vector<std::string>& rows) { return StatusLine(rows, 2); }));
    keys("m");
    ASSERT_TRUE(shows([&](const std::vector<std::string>& rows) { return StatusLine(rows, 2) && map_shown(rows); }))
        << "the arrow " << arrow << " at " << column << ", " << row;
    // bob starts beside ann: a face near the arrow.
    ASSERT_TRUE(shows([&](const std::vector<std::string>& rows) {
        for (int r = row - 2; r <= row + 2; r++)
            for (int c = column - 4; c <= column + 4; c++)
                if (CellAt(rows, c, r) == Cp437ToUnicode(2))
                    return true;
        return false;
    }));
    keys("Tab");
    ASSERT_TRUE(shows([&](const std::vector<std::string>& rows) {
        return !StatusLine(rows, 2) && map_shown(rows) && CellAt(rows, 1, 0) == 'N';
    }));
    keys("Escape");
    ASSERT_TRUE(shows([&](const std::vector<std::string>& rows) { return !map_shown(rows); }));
    keys("Tab");
    ASSERT_TRUE(shows([](const std::vector<std::string>& rows) { return StatusLine(rows, 2); }))
        << "the game ended with the map's Escape";

    // bob asked for nothing: its pictures show the world alone.
    const std::vector<std::string> bobs = PaneRows(panes, "bob");
    ASSERT_FALSE(bobs.empty());
    EXPECT_EQ(bobs[0].find("heading"), std::string::npos) << bobs[0];
}
}  // namespace
