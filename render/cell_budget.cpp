// Fitting a picture to a terminal within the cell budget.
#include <algorithm>
#include <cmath>

#include "render/render.h"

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
