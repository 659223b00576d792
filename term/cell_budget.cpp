// Fitting the picture to the terminal within CELL_BUDGET cells, and the cell
// buffer sized to it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "term/term.h"
#include "core/check.h"

void FitCellBudget(int columns, int rows, int* width, int* height)
{
    int64_t w = columns > 0 ? columns : 1, h = rows > 0 ? rows : 1;
    if (w * h > CELL_BUDGET)
    {
        const int64_t cols = w, lines = h;
        double f = std::sqrt((double)CELL_BUDGET / (double)(cols * lines));
        w = (int64_t)std::floor((double)cols * f + 0.5);
        h = (int64_t)std::floor((double)lines * f + 0.5);
        // A very flat terminal keeps one line. Rounding up may leave a few
        // cells too many: the longer side gives them up, which costs the
        // fewest cells.
        if (w < 1)
            w = 1;
        if (h < 1)
            h = 1;
        while (w * h > CELL_BUDGET)
        {
            if (w >= h)
                w = std::min(w - 1, CELL_BUDGET / h);
            else
                h = std::min(h - 1, CELL_BUDGET / w);
        }
    }
    *width = (int)w;
    *height = (int)h;
}

bool FitCellBuffer(CellBuffer* buf, int columns, int rows)
{
    if (columns == buf->columns && rows == buf->rows && buf->cells)
        return false;
    int w, h;
    FitCellBudget(columns, rows, &w, &h);
    bool changed = w != buf->width || h != buf->height;
    std::free(buf->cells);
    buf->cells = (AnsiCell*)std::malloc(sizeof(AnsiCell) * (size_t)w * (size_t)h);
    VRN_CHECK("vornic_xterm", buf->cells != nullptr);
    buf->width = w;
    buf->height = h;
    buf->columns = columns;
    buf->rows = rows;
    return changed;
}

void FreeCellBuffer(CellBuffer* buf)
{
    std::free(buf->cells);
    *buf = CellBuffer{};
}
