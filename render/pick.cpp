// Where a cell of a picture looks: the line of the world through a cell's
// centre, and the cell a world point falls in, by the coefficients and
// translations the renderer's last frame was drawn with.
#include <cmath>

#include "render/pipeline.h"

namespace {

// The last frame's first pass as drawn at width by height, or null.
const double* DrawnView(const Renderer* r, int width, int height)
{
    if (!r || !r->rendered || width <= 0 || height <= 0 || r->grid_w != 2 * width + 4 || r->grid_h != 2 * height + 4)
        return nullptr;
    return r->first_view;
}

}  // namespace

// A point (x, y, z) lands on sample x 4 v0 x + 4 v2 y + v4 z + v6 and sample
// y 4 v1 x + 4 v3 y + v5 z + v7, sample i spanning [i, i + 1); cell c holds
// samples 2c + 2 and 2c + 3, so its centre lies at 2c + 3.
bool GetCellLine(const Renderer* r, int width, int height, int cx, int cy, double point[3], double dir[3])
{
    const double* v = DrawnView(r, width, height);
    if (!v || cx < 0 || cy < 0 || cx >= width || cy >= height)
        return false;
    const double a = 4 * v[0], b = 4 * v[2], c = 4 * v[1], d = 4 * v[3];
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    const double sx = 2.0 * cx + 3 - v[6], sy = 2.0 * cy + 3 - v[7];
    point[0] = (d * sx - b * sy) / det;
    point[1] = (a * sy - c * sx) / det;
    point[2] = 0;
    // One height unit down moves the point by what one up takes away.
    dir[0] = (d * v[4] - b * v[5]) / det;
    dir[1] = (a * v[5] - c * v[4]) / det;
    dir[2] = -1;
    return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(dir[0]) && std::isfinite(dir[1]);
}

bool GetPointCell(const Renderer* r, int width, int height, const double p[3], int cell[2])
{
    const double* v = DrawnView(r, width, height);
    if (!v)
        return false;
    const double sx = 4 * v[0] * p[0] + 4 * v[2] * p[1] + v[4] * p[2] + v[6];
    const double sy = 4 * v[1] * p[0] + 4 * v[3] * p[1] + v[5] * p[2] + v[7];
    const double cx = std::floor((sx - 2) / 2), cy = std::floor((sy - 2) / 2);
    if (!(cx >= 0 && cx < width && cy >= 0 && cy < height))
        return false;
    cell[0] = (int)cx;
    cell[1] = (int)cy;
    return true;
}
