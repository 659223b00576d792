// The terminal loop's cell buffer, fitted to the terminal within the cell
// budget.
#include <cstdlib>

#include "term/term.h"
#include "core/check.h"

// Returns true only when the fitted width or height changed; a resize that fits to the same size
// still replaces the cells, their contents lost.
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
    // The terminal's own size, not the fitted one, is what the early return compares next time.
    buf->columns = columns;
    buf->rows = rows;
    return changed;
}

void FreeCellBuffer(CellBuffer* buf)
{
    std::free(buf->cells);
    *buf = CellBuffer{};
}
