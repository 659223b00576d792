// The marker over the picture: a golden picture of a brush's marker on a
// hill, the circle's cells lying at the brush's radius on the ground, the
// marks standing out from any background, and nothing drawn in walking
// mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "editor/editor.h"
#include "tests/render/scene.h"

namespace {

struct RendererDeleter
{
    void operator()(Renderer* r) const { DestroyRenderer(r); }
};
using RendererPtr = std::unique_ptr<Renderer, RendererDeleter>;

// The renderer, the pick and the marker must all be given this same size; the buffers hold 48 * 22
// = 1056 cells.
constexpr int kW = 48, kH = 22;

// A hill on land above the water, a house on its flank, drawn at 48 x 22
// with edit mode on and the raise tool's radius at 4 units.
struct Hill
{
    // Hill owns these three bare pointers and frees them in its destructor.
    Terrain* terrain;
    World* world;
    EditState* edits;
    std::unique_ptr<Content> content;
    RendererPtr r{CreateRenderer()};
    std::vector<AnsiCell> out = std::vector<AnsiCell>((size_t)kW * kH);
    EditorState editor;

    Hill()
    {
        scene::FillMaterials();
        terrain = scene::MakeTerrain(-4, -4, 8, 8, [](int x, int y) {
            // Squared distance from the top at (4, 6). The land is 70 + 100 = 170 high there, 70 +
            // 75 = 145 at a distance of 10, and flat at 70 from 20 outwards.
            const int d2 = (x - 4) * (x - 4) + (y - 6) * (y - 6);
            return 70 + (d2 < 400 ? (400 - d2) / 4 : 0);
        });
        world = CreateWorld();
        scene::PlaceHouse(world, 9, 0, 12, 3, 140, 190);
        edits = CreateEditState(terrain, world);
        content = scene::SceneContent(terrain, world, nullptr);
        const float pos[3] = {2, 2, 100};
        // A fixed noise time, set before the frame is drawn, keeps the picture the same from run
        // to run, as the golden file needs.
        SetRendererNoiseClock(r.get(), 1.5);
        RenderView(r.get(), *content, scene::SceneCamera(pos, 20), ViewerPose{0, -1, 0}, nullptr, 0, out.data(), kW,
                   kH);
        editor.on = true;
        editor.radius = 3;  // 4 units
        SetEditorPointer(&editor, 30, 13);
        // Comes last: the pick needs a frame already drawn at this size, edit mode on and the
        // pointer placed.
        PickEditorPoint(&editor, r.get(), *content, edits, kW, kH);
    }
    ~Hill()
    {
        // The edit state was made from the terrain and the world, so it goes before them.
        DeleteEditState(edits);
        DeleteWorld(world);
        DeleteTerrain(terrain);
    }
};

// The picture's glyphs (top row first, code page 437 codes outside
// printable ASCII as '~'), then every cell as glyph, foreground and
// background in hex.
std::string Describe(const std::vector<AnsiCell>& out)
{
    std::ostringstream s;
    s << "picture:\n";
    // Row 0 of the buffer is the bottom of the picture, so the rows are written from the last
    // down.
    for (int y = kH - 1; y >= 0; y--)
    {
        for (int x = 0; x < kW; x++)
        {
            const uint8_t g = out[(size_t)y * kW + x].gl;
            s << (g == 0xFE ? 'o' : g >= 32 && g < 127 ? (char)g : '~');
        }
        s << "\n";
    }
    s << "cells (glyph fg bg):\n";
    for (int y = kH - 1; y >= 0; y--)
    {
        for (int x = 0; x < kW; x++)
        {
            const AnsiCell& c = out[(size_t)y * kW + x];
            char cell[16];
            // Two hex digits each: an 'X' in colour 231 on 16 becomes 58e710. At most seven
            // characters and the ending zero go into the 16 bytes.
            std::snprintf(cell, sizeof cell, "%s%02x%02x%02x", x ? " " : "", c.gl, c.fg, c.bg);
            s << cell;
        }
        s << "\n";
    }
    return s.str();
}

TEST(Golden, MarkerOfABrushOnAHill)
{
    Hill hill;
    ASSERT_EQ(hill.editor.pick.surface, PickedSurface::Terrain);
    DrawEditorMarker(hill.editor, hill.r.get(), *hill.content, hill.out.data(), kW, kH);
    const std::string got = Describe(hill.out);
    const std::string path = std::string(VORNIC_SOURCE_DIR) + "/tests/editor/golden/marker_brush.txt";
    const char* update = std::getenv("VORNIC_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the golden file, and that run returns without comparing
    // anything.
    if (update && std::string(update) == "1")
    {
        std::ofstream(path, std::ios::binary) << got;
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no fixture " << path << "; the picture is:\n"
                           << got << "write it with VORNIC_UPDATE_GOLDEN=1 after checking it";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << "the picture changed; if it is right, renew " << path
                               << " with VORNIC_UPDATE_GOLDEN=1";
}

// Finds the marker's cells by comparing a marked copy with the plain picture, then picks the
// ground under each one and measures how far it lies from the centre.
TEST(Marker, TheCircleLiesAtTheBrushsRadiusOnTheGround)
{
    for (int radius_index : {1, 3, 5})
    {
        Hill hill;
        hill.editor.radius = radius_index;
        const double radius = EditorRadius(hill.editor);
        PickEditorPoint(&hill.editor, hill.r.get(), *hill.content, hill.edits, kW, kH);
        // A copy, because the picks in the loop below overwrite the editor's own.
        const EditorPick centre = hill.editor.pick;
        std::vector<AnsiCell> marked = hill.out;
        DrawEditorMarker(hill.editor, hill.r.get(), *hill.content, marked.data(), kW, kH);
        int ring = 0;
        for (int cy = 0; cy < kH; cy++)
            for (int cx = 0; cx < kW; cx++)
            {
                const AnsiCell& c = marked[(size_t)cy * kW + cx];
                // The centre's cross is told by its glyph and colours and kept out of the ring,
                // since its distance is about 0 and not the radius.
                if (c.gl == 'X' && c.fg == 231 && c.bg == 16)
                {
                    EXPECT_EQ(cx, centre.cell[0]);
                    EXPECT_EQ(cy, centre.cell[1]);
                    continue;
                }
                if (std::memcmp(&c, &hill.out[(size_t)cy * kW + cx], sizeof c) == 0)
                    continue;
                ring++;
                SetEditorPointer(&hill.editor, cx, cy);
                PickEditorPoint(&hill.editor, hill.r.get(), *hill.content, hill.edits, kW, kH);
                const double* g = hill.editor.pick.ground;
                // Distance over the ground only, leaving out height: offsets of 3 and 4 give 5
                // however steep the hill is.
                const double d = std::hypot(g[0] - centre.ground[0], g[1] - centre.ground[1]);
                EXPECT_NEAR(d, radius, 1.5) << cx << "," << cy;
            }
        // Without a least count, a marker that drew no circle would pass. At a radius of 4 more
        // than 8 cells must have changed.
        EXPECT_GT(ring, radius * 2) << radius;
        SetEditorPointer(&hill.editor, centre.cell[0], centre.cell[1]);
    }
}

TEST(Marker, StandsOutFromAnyBackground)
{
    Hill hill;
    // The cube's colour levels 0 to 5 of an index.
    const auto light = [](int i) {
        // Weighted brightness from 0 to 5000. Index 196 is 16 + 5 * 36, levels 5, 0, 0, which
        // gives 1495; 231 has all three at 5 and gives 5000. Indices below 16 count as black and
        // those above 231 as white.
        return i < 16 ? 0 : i > 231 ? 5000 : 299 * ((i - 16) / 36) + 587 * ((i - 16) / 6 % 6) + 114 * ((i - 16) % 6);
    };
    for (int bg = 0; bg < 256; bg++)
    {
        // The picture is replaced by blanks of one colour, so a cell with another glyph must come
        // from the marker. The renderer still holds the hill's frame, and the editor its pick.
        std::vector<AnsiCell> cells((size_t)kW * kH, AnsiCell{(uint8_t)bg, (uint8_t)bg, ' ', 255});
        DrawEditorMarker(hill.editor, hill.r.get(), *hill.content, cells.data(), kW, kH);
        int marked = 0;
        for (const AnsiCell& c : cells)
        {
            if (c.gl == ' ')
                continue;
            marked++;
            // Whatever the window or the terminal shows outside the cube,
            // the mark brings its own background there.
            const int back = c.bg;
            EXPECT_TRUE(back >= 16 && back <= 231) << bg;
            // 2500 is half of the whole range; 231 on 16 reaches the full 5000.
            EXPECT_GE(std::abs(light(c.fg) - light(back)), 2500) << "background " << bg;
        }
        EXPECT_GT(marked, 8) << bg;
    }
}

TEST(Marker, OnlyInEditMode)
{
    Hill hill;
    std::vector<AnsiCell> cells = hill.out;
    // The pick made by the constructor is still there, so only the switched-off mode can hold the
    // marker back.
    hill.editor.on = false;
    DrawEditorMarker(hill.editor, hill.r.get(), *hill.content, cells.data(), kW, kH);
    EXPECT_EQ(std::memcmp(cells.data(), hill.out.data(), cells.size() * sizeof cells[0]), 0);
    hill.editor.on = true;
    // The other way round: the mode is on again and the pick is emptied. The cells were just shown
    // to be unchanged, so they serve a second time.
    hill.editor.pick = EditorPick{};
    DrawEditorMarker(hill.editor, hill.r.get(), *hill.content, cells.data(), kW, kH);
    EXPECT_EQ(std::memcmp(cells.data(), hill.out.data(), cells.size() * sizeof cells[0]), 0);
}

}  // namespace
