// Fitting the cell buffer to the terminal within the 14400-cell budget.
#include <gtest/gtest.h>

#include "term/term.h"

TEST(FitCellBudget, ScalesBothSidesByOneFactorWithinTheBudget)
{
    struct Case
    {
        int columns, rows, width, height;
    };
    const Case cases[] = {
        {80, 50, 80, 50},
        {160, 90, 160, 90},
        {161, 90, 160, 90},
        {90, 160, 90, 160},
        {240, 100, 186, 77},
        {320, 180, 160, 90},
        {1, 1, 1, 1},
        {14400, 1, 14400, 1},
        // Rounding up goes over the budget: the longer side gives up cells.
        {49, 294, 49, 293},
        {50, 291, 50, 288},
        {294, 49, 293, 49},
        // Very flat or huge terminals.
        {65535, 1, 14400, 1},
        {1, 65535, 1, 14400},
        {65535, 65535, 120, 120},
    };
    for (const Case& c : cases)
    {
        int w = 0, h = 0;
        FitCellBudget(c.columns, c.rows, &w, &h);
        EXPECT_EQ(w, c.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(h, c.height) << c.columns << "x" << c.rows;
        EXPECT_LE((long long)w * h, CELL_BUDGET);
    }
}

TEST(FitCellBuffer, ReallocatesOnlyWhenTheTerminalSizeChanges)
{
    for (int columns : {100, 161})
    {
        CellBuffer buf;
        FitCellBuffer(&buf, columns, 90);
        ASSERT_NE(buf.cells, nullptr);
        const int w = buf.width, h = buf.height;
        EXPECT_LE(w * h, CELL_BUDGET);
        // Cells of a buffer that stays are not touched.
        buf.cells[w * h - 1] = AnsiCell{1, 2, 3, 4};
        FitCellBuffer(&buf, columns, 90);
        EXPECT_EQ(buf.width, w);
        EXPECT_EQ(buf.height, h);
        EXPECT_EQ(buf.cells[w * h - 1].gl, 3) << columns;

        FitCellBuffer(&buf, 30, 7);
        EXPECT_EQ(buf.width, 30);
        EXPECT_EQ(buf.height, 7);
        buf.cells[30 * 7 - 1] = AnsiCell{};  // the whole new size is there
        FreeCellBuffer(&buf);
        EXPECT_EQ(buf.cells, nullptr);
        EXPECT_EQ(buf.width, -1);
        EXPECT_EQ(buf.height, -1);
    }
}
