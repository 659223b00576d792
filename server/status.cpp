// What a player may ask its pictures to show in place of the world: the map
// of the whole world (the status line over the top row is render's
// DrawStatusLine).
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
