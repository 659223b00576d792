// Laying pictures side by side on one contact sheet.
#include "tools/gen/gen.h"

#include <algorithm>

bool WriteContactSheet(const std::string& out, int columns, int tile_width, const std::vector<std::string>& inputs,
                       std::string* err)
{
    auto fail = [&](const std::string& why) {
        if (err)
            *err = "cannot make " + out + ": " + why;
        return false;
    };
    if (columns < 1 || tile_width < 1 || inputs.empty())
        return fail("no columns, no tile width or no pictures");
    struct Tile
    {
        int w, h;
        std::vector<uint8_t> px;
    };
    std::vector<Tile> tiles;
    int tile_height = 0;
    for (const std::string& path : inputs)
    {
        Tile t;
        if (!ReadPng(path, &t.w, &t.h, &t.px))
            return fail("cannot read " + path);
        // Shrinks by a whole factor, averaging each block of pixels.
        int k = std::max(1, (t.w + tile_width - 1) / tile_width);
        Tile s{t.w / k, t.h / k, {}};
        s.px.assign((size_t)s.w * s.h * 4, 0);
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++)
                for (int c = 0; c < 4; c++)
                {
                    int sum = 0;
                    for (int j = 0; j < k; j++)
                        for (int i = 0; i < k; i++)
                            sum += t.px[((size_t)(y * k + j) * t.w + x * k + i) * 4 + c];
                    s.px[((size_t)y * s.w + x) * 4 + c] = (uint8_t)(sum / (k * k));
                }
        tile_height = std::max(tile_height, s.h);
        tiles.push_back(std::move(s));
    }
    const int gap = 4;
    int rows = ((int)tiles.size() + columns - 1) / columns;
    int width = columns * (tile_width + gap) + gap, height = rows * (tile_height + gap) + gap;
    std::vector<uint8_t> sheet((size_t)width * height * 4, 0);
    for (size_t i = 0; i < sheet.size(); i += 4)
        sheet[i + 3] = 255;
    for (size_t n = 0; n < tiles.size(); n++)
    {
        const Tile& t = tiles[n];
        int ox = gap + (int)(n % columns) * (tile_width + gap), oy = gap + (int)(n / columns) * (tile_height + gap);
        for (int y = 0; y < t.h; y++)
            for (int x = 0; x < std::min(t.w, tile_width); x++)
                std::copy_n(&t.px[((size_t)y * t.w + x) * 4], 4, &sheet[((size_t)(oy + y) * width + ox + x) * 4]);
    }
    return WritePng(out, width, height, 4, sheet.data(), err);
}
