// The game's icon.
#include "tools/gen/gen.h"

#include <cmath>

// A small picture of the game: a snowy peak over a lake at dusk, with a
// figure on the meadow.
std::vector<uint8_t> RenderIcon(int size)
{
    std::vector<uint8_t> px((size_t)size * size * 4, 0);
    auto put = [&](int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= size || y >= size)
            return;
        uint8_t* p = &px[((size_t)y * size + x) * 4];
        p[0] = (uint8_t)r, p[1] = (uint8_t)g, p[2] = (uint8_t)b, p[3] = 255;
    };
    double k = size / 32.0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
        {
            double u = (x + 0.5) / k, v = (y + 0.5) / k;  // 0..32, v down
            // Rounded corners stay transparent.
            double cx = std::fmin(std::fabs(u - 16), 13.0), cy = std::fmin(std::fabs(v - 16), 13.0);
            double dx = std::fabs(u - 16) - cx, dy = std::fabs(v - 16) - cy;
            if (dx * dx + dy * dy > 9.0)
                continue;
            double peak = 7 + std::fabs(u - 19) * 1.1;  // mountain outline
            double hill = 15 + 2.5 * std::cos(u * 0.35);
            if (v > 20)
            {
                // Water with the mountain's mirror image in darker blue.
                double mirror = 40 - v;
                bool refl = mirror > peak && mirror < 20;
                int ripple = ((int)(v * 1.5) + (int)(u / 3)) % 4 == 0 ? 20 : 0;
                if (refl)
                    put(x, y, 40 + ripple, 60 + ripple, 110 + ripple);
                else
                    put(x, y, 30 + ripple, 90 + ripple, 160 + ripple);
            }
            else if (v > peak)
            {
                if (v < peak + 3.5 && v < 13)
                    put(x, y, 240, 245, 255);  // snow cap
                else if (v > hill)
                    put(x, y, 60, 140, 50);  // meadow
                else
                    put(x, y, 120, 110, 100);  // rock
            }
            else
            {
                int t = (int)(v * 6);
                put(x, y, 250 - t, 170 - t, 90 + t);  // dusk sky
            }
        }
    // The player on the shore: head, body, legs.
    auto block = [&](double x0, double y0, double x1, double y1, int r, int g, int b) {
        for (int y = (int)(y0 * k); y < (int)(y1 * k); y++)
            for (int x = (int)(x0 * k); x < (int)(x1 * k); x++)
                put(x, y, r, g, b);
    };
    block(24, 9, 26, 11, 240, 200, 160);
    block(23.5, 11, 26.5, 15, 200, 40, 40);
    block(23.8, 15, 24.8, 18, 40, 40, 90);
    block(25.2, 15, 26.2, 18, 40, 40, 90);
    return px;
}

bool WriteIcon(const std::string& path, std::string* err)
{
    std::vector<uint8_t> px = RenderIcon(32);
    return WritePng(path, 32, 32, 4, px.data(), err);
}
