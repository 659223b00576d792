// The text the server draws over each player's view: the others' names
// above their sprites and the chat lines at the bottom.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/content.h"
#include "core/cp437.h"
#include "server/serving.h"
#include "sprite/sprite.h"

namespace {
// The bottom row is the client's, for the line the player types.
constexpr int ENTRY_ROWS = 1;

// Rows the tallest upright image of the sprite reaches above the row it is
// anchored at, that row included.
int SpriteRows(const Sprite* sprite)
{
    int rows = 0;
    if (!sprite || !sprite->images)
        return rows;
    for (int a = 0; a < sprite->anims && a < 2; a++)
    {
        const SpriteAnim& anim = sprite->anim[a];
        for (int i = 0; anim.image_index && i < sprite->angles * anim.frames; i++)
        {
            const int k = anim.image_index[i];
            if (k >= 0 && k < sprite->image_count)
                rows = std::max(rows, sprite->images[k].height - sprite->images[k].anchor_y2 / 2);
        }
    }
    return rows;
}

// How far along the view a player stands, as the renderer orders its
// sprites: forward up the screen is farther, higher is nearer.
double Farness(float yaw, const float pos[3])
{
    const double psi = (double)yaw * 3.14159265358979323846 / 180.0;
    return 0.86602540378443865 * (std::cos(psi) * pos[1] - std::sin(psi) * pos[0]) - 0.5 * (pos[2] / 16.0);
}

// The others' names, each centred one row above the tallest image of the
// sprite over the cell its sprite is anchored at. The renderer anchors a
// sprite at the cell of the feet's point rounded to the nearest sample: the
// point half a sample right and up, which the lines through the centres of
// neighbouring cells give (cells are two samples apart).
void DrawNames(const Content& content, ViewText* text, const Renderer* r, const std::vector<OtherPlayer>& others,
               float yaw, AnsiCell* cells, int width, int height)
{
    const size_t count = std::min(others.size(), text->names.size());
    double origin[3], right[3], up[3], dir[3];
    if (count == 0 || !GetCellLine(r, width, height, 0, 0, origin, dir) ||
        !GetCellLine(r, width, height, 1, 0, right, dir) || !GetCellLine(r, width, height, 0, 1, up, dir))
        return;
    const double half[2] = {(right[0] - origin[0] + up[0] - origin[0]) / 4,
                            (right[1] - origin[1] + up[1] - origin[1]) / 4};
    const int rows = SpriteRows(content.sprite);
    std::vector<int>& order = text->order;
    order.resize(count);
    for (size_t i = 0; i < count; i++)
        order[i] = (int)i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return Farness(yaw, others[(size_t)a].pos) > Farness(yaw, others[(size_t)b].pos);
    });
    for (int i : order)
    {
        const OtherPlayer& o = others[(size_t)i];
        const double feet[3] = {o.pos[0] + half[0], o.pos[1] + half[1], o.pos[2]};
        int at[2];
        if (!GetPointCell(r, width, height, feet, at))
            continue;
        const int row = at[1] + rows;  // from the bottom
        if (row >= height)
            continue;
        const char* name = text->names[(size_t)i].c_str();
        DrawText(cells, width, height, at[0] - TextCells(name) / 2, height - 1 - row, name);
    }
}

// The line cut into rows of at most width cells, at a blank where one is
// in the row's second half.
void WrapLine(const std::string& line, int width, std::vector<std::string>* rows)
{
    size_t from = 0;
    while (from < line.size())
    {
        size_t at = from, blank = std::string::npos;
        int cells = 0;
        while (at < line.size() && cells < width)
        {
            if (line[at] == ' ' && cells >= width / 2)
                blank = at;
            NextCodePoint(line.data(), line.size(), &at);
            cells++;
        }
        const size_t end = at < line.size() && blank != std::string::npos ? blank : at;
        rows->push_back(line.substr(from, end - from));
        from = end < line.size() && line[end] == ' ' ? end + 1 : end;
    }
}

// The newest lines for the viewer, the newest at the bottom, on a band one
// cell wider than the text on each side, from the left edge.
void DrawChat(ChatBoard* board, ViewText* text, int viewer, AnsiCell* cells, int width, int height)
{
    const int room = std::min(board->shown, (height - ENTRY_ROWS) / 4);
    if (room <= 0 || width < 3)
        return;
    std::vector<std::string>& lines = text->lines;
    lines.clear();
    {
        const uint64_t now = ServerTime();
        std::lock_guard<std::mutex> hold(board->lock);
        for (auto it = board->lines.rbegin(); it != board->lines.rend() && (int)lines.size() < room; ++it)
            if (it->until > now && (it->to == 0 || it->to == viewer))
                lines.push_back(it->text);
    }
    int row = height - 1 - ENTRY_ROWS;  // from the top
    for (const std::string& line : lines)
    {
        std::vector<std::string>& rows = text->rows;
        rows.clear();
        WrapLine(line, width - 2, &rows);
        for (auto it = rows.rbegin(); it != rows.rend() && row >= height - ENTRY_ROWS - room; ++it, row--)
        {
            DrawText(cells, width, height, 0, row, " ");
            const int n = DrawText(cells, width, height, 1, row, it->c_str());
            DrawText(cells, width, height, 1 + n, row, " ");
        }
        if (row < height - ENTRY_ROWS - room)
            break;
    }
}
}  // namespace

void DrawViewText(DrawingPool* pool, ViewText* text, const Renderer* r, int viewer,
                  const std::vector<OtherPlayer>& others, float yaw, AnsiCell* cells, int width, int height)
{
    DrawNames(*pool->content, text, r, others, yaw, cells, width, height);
    if (pool->chat)
        DrawChat(pool->chat, text, viewer, cells, width, height);
}
