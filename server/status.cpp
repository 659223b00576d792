// What a player may ask its pictures to show besides the world: the status
// line over the top row, and the map of the whole world in place of the
// view.
#include <mutex>

#include "server/serving.h"

namespace {
// The map's cells are a terminal's, twice as high as wide: the server does
// not know the client's font, and most clients are terminals.
constexpr float MAP_CELL_ASPECT = 2.0f;
}  // namespace

void DrawPlayerMap(DrawingPool* pool, int slot, const PhysicsIO& io, std::vector<OtherPlayer>* others, AnsiCell* cells,
                   int width, int height)
{
    others->clear();
    {
        std::lock_guard<std::mutex> hold(pool->poses->lock);
        for (size_t i = 0; i < pool->poses->pose.size(); i++)
            if (pool->poses->active[i] && (int)i != slot)
                others->push_back(pool->poses->pose[i]);
    }
    const Content& content = *pool->content;
    const MapFrame frame = FitMap(content, width, height, MAP_CELL_ASPECT);
    const MapMarks marks = {{io.pos[0], io.pos[1]}, io.yaw, others->data(), (int)others->size()};
    DrawMap(content, frame, marks, cells);
}

void DrawPlayerStatus(const Content& content, const PhysicsIO& io, int players, AnsiCell* cells, int width, int height)
{
    const int place = FindPlace(content.places, io.pos[0], io.pos[1]);
    const float pos[2] = {io.pos[0], io.pos[1]};
    const std::string line =
        ComposeStatusLine(place >= 0 ? content.places[(size_t)place].name.c_str() : nullptr, io.yaw, pos, players);
    DrawTextLine(cells, width, height, 0, line.c_str(), TextLine::status);
}
