/*
 * Darkens the samples within the square root of 2 world units of pos, measured horizontally, by
 * mapping each candidate back through the inverse view.
 */
#include <cmath>

#include "core/game.h"
#include "core/matrix.h"
#include "render/pipeline.h"

void LayShadow(const SampleBuffer& buf, int width, const double* inv_view, const float* pos, const Material* mats)
{
    if (!buf.sample_buffer)
        return;
    // The middle sample column, border included, rounded up to even: width 160 gives 162, 161
    // gives 164.
    const int cx = (width + 3) & ~1;
    const int x_lo = cx - 10 > 0 ? cx - 10 : 0;
    const int x_hi = cx + 10 < buf.sample_w - 1 ? cx + 10 : buf.sample_w - 1;
    const double px = pos[0], py = pos[1];
    for (int y = 0; y < buf.sample_h; y++)
    {
        Sample* row = buf.sample_buffer + (size_t)y * buf.sample_w;
        for (int x = x_lo; x <= x_hi; x++)
        {
            Sample& s = row[x];
            // Spares distant depths the matrix product; the negated test also skips NaN.
            if (!(std::fabs(s.depth - pos[2]) <= 64))
                continue;
            const double p[4] = {x + 0.5, y + 0.5, (double)s.depth, 1.0};
            double w[4];
            Product(inv_view, p, w);
            const double dx = w[0] / 4 - px, dy = w[1] / 4 - py;
            if (!(dx * dx + dy * dy <= 2))
                continue;
            if (s.flags & SAMPLE_RGB)
            {
                // Already a colour, so only the shade drops: 230 becomes 180.
                s.shade = (uint8_t)(s.shade * 200 / 255);
                continue;
            }
            // Shadow levels beyond the material's last entry use that entry.
            const int k = (s.visual >> 8) & 0x7F;
            // Level 20 reads shade[2][4]; level 50 is held at 63, shade[3][15].
            const int entry = 16 + k < 63 ? 16 + k : 63;
            const MatCell& m = mats[s.visual & 0xFF].shade[entry >> 4][entry & 15];
            s.visual = (uint16_t)(C5(m.bg[0]) | C5(m.bg[1]) << 5 | C5(m.bg[2]) << 10);
            // visual no longer holds a material index, so the flag must change with it.
            s.flags = (uint8_t)((s.flags & ~SAMPLE_MARK) | SAMPLE_RGB);
            s.shade = 230;
        }
    }
}
