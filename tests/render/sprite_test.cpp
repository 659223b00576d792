// Tests of drawing the sprite: hiding behind samples, its reflection,
// transparency, clipping, the silhouette of what is hidden and the row
// height of the vertical scale.
#include <gtest/gtest.h>

#include <vector>

#include "render/stages.h"
#include "sprite/sprite.h"

namespace {
constexpr int W = 6, H = 4;  // output cells
constexpr float kWater = 50;

// A sprite of two images (0 upright, 1 reflection) of w by h cells, anchored
// at their lower-left cell, with depth bias 0: a cell with depth digit d
// lies at pos[2] + d * 12.3168 height units.
struct TestSprite
{
    std::vector<SpriteCell> up, refl;
    SpriteImage images[2];
    int32_t index0[2] = {0, 1}, index1[2] = {0, 1};
    Sprite sprite;

    TestSprite(int w, int h, SpriteCell fill) : up(w * h, fill), refl(w * h, fill)
    {
        images[0] = SpriteImage{w, h, 0, 0, 0, up.data()};
        images[1] = SpriteImage{w, h, 0, 0, 0, refl.data()};
        sprite.anims = 2;
        sprite.image_count = 2;
        sprite.angles = 1;
        sprite.images = images;
        sprite.anim[0] = SpriteAnim{1, index0};
        sprite.anim[1] = SpriteAnim{1, index1};
    }
};

struct Picture
{
    SampleBuffer buf{};
    AnsiCell out[W * H];

    Picture(float depth = 0)
    {
        EXPECT_EQ(FitSampleBuffer(&buf, 2 * W + 4, 2 * H + 4), FitResult::reallocated);
        ClearSampleBuffer(&buf);
        for (int i = 0; i < buf.sample_w * buf.sample_h; i++)
            buf.sample_buffer[i].depth = depth;
        for (AnsiCell& c : out)
            c = AnsiCell{1, 2, 3, 4};
    }
    ~Picture() { FreeSampleBuffer(&buf); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    Sample& S(int cx, int cy, int i)
    {
        return buf.sample_buffer[(2 * cy + 2 + i / 2) * buf.sample_w + 2 * cx + 2 + i % 2];
    }
    AnsiCell& Out(int cx, int cy) { return out[cy * W + cx]; }
    void Draw(const TestSprite& s, bool refl, int x, int y, int z, const SpriteLook& look = {})
    {
        const int pos[3] = {x, y, z};
        DrawSprite(buf, kWater, out, W, H, &s.sprite, refl, 0, 0, 0, pos, look);
    }
};

bool Same(const AnsiCell& a, const AnsiCell& b)
{
    return a.fg == b.fg && a.bg == b.bg && a.gl == b.gl && a.spare == b.spare;
}
}  // namespace

TEST(DrawSprite, DrawnWhereAtLeastThreeSamplesLieBehind)
{
    // Sprite cell at depth 100; the cell's samples get the depths listed.
    struct Case
    {
        float d[4];
        bool drawn;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, true},   {{100, 100, 100, 100}, true},  // level counts as behind
        {{0, 0, 0, 101}, true}, {{0, 0, 101, 101}, false},    {{101, 101, 101, 101}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.d[0] << " " << c.d[1] << " " << c.d[2] << " " << c.d[3]);
        TestSprite s(1, 1, SpriteCell{10, 20, 30, 0});
        Picture p;
        for (int i = 0; i < 4; i++)
            p.S(2, 1, i).depth = c.d[i];
        p.Draw(s, false, 2, 1, 100);
        EXPECT_EQ(Same(p.Out(2, 1), AnsiCell{10, 20, 30, 0}), c.drawn);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(p.S(2, 1, i).depth, c.drawn ? 100.0f : c.d[i]);
    }
}

TEST(DrawSprite, ReflectionIsHiddenBehindTheUprightSprite)
{
    TestSprite s(1, 1, SpriteCell{10, 20, 30, 0});
    s.refl[0] = SpriteCell{40, 50, 60, 0};
    Picture p;
    p.Draw(s, false, 2, 1, 100);
    p.Draw(s, true, 2, 1, 40);  // at the same place, below the water
    EXPECT_TRUE(Same(p.Out(2, 1), AnsiCell{10, 20, 30, 0}));
    // Elsewhere the same reflection cell is drawn.
    p.Draw(s, true, 4, 1, 40);
    EXPECT_TRUE(Same(p.Out(4, 1), AnsiCell{40, 50, 60, 0}));
}

TEST(DrawSprite, WaterRuleOfEachPass)
{
    struct Case
    {
        bool refl;
        int z;
        bool drawn;
    };
    const Case cases[] = {{false, 50, true}, {false, 49, false}, {true, 50, true}, {true, 51, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.refl << " " << c.z);
        TestSprite s(1, 1, SpriteCell{10, 20, 30, 0});
        Picture p(-1000);
        p.Draw(s, c.refl, 1, 1, c.z);
        EXPECT_EQ(p.Out(1, 1).fg == 10, c.drawn);
    }
}

TEST(DrawSprite, TransparentHalvesAndHalfBlockPairs)
{
    // Output cell: glyph under, foreground 1, background 2.
    struct Case
    {
        uint8_t under;
        SpriteCell sc;
        AnsiCell want;
    };
    const Case cases[] = {
        // Only the background given.
        {220, {255, 9, 223, 0}, {9, 2, 220, 4}},
        {223, {255, 9, 220, 0}, {9, 2, 223, 4}},
        {221, {255, 9, 222, 0}, {9, 2, 221, 4}},
        {222, {255, 9, 221, 0}, {9, 2, 222, 4}},
        {220, {255, 9, 176, 0}, {1, 9, 176, 4}},
        {220, {255, 9, 220, 0}, {1, 9, 220, 4}},
        // Only the foreground given.
        {220, {9, 255, 223, 0}, {1, 9, 220, 4}},
        {222, {9, 255, 221, 0}, {1, 9, 222, 4}},
        {220, {9, 255, 176, 0}, {9, 2, 176, 4}},
        // Both given: the whole sprite cell, depth digit in the spare byte.
        {220, {7, 8, 65, 3}, {7, 8, 65, 3}},
        // Both transparent: nothing.
        {220, {255, 255, 65, 3}, {1, 2, 220, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.under) << " " << int(c.sc.fg) << " " << int(c.sc.bg) << " "
                                        << int(c.sc.gl));
        TestSprite s(1, 1, c.sc);
        Picture p;
        p.Out(3, 2) = AnsiCell{1, 2, c.under, 4};
        p.Draw(s, false, 3, 2, 100);
        const AnsiCell& o = p.Out(3, 2);
        EXPECT_EQ(o.fg, c.want.fg);
        EXPECT_EQ(o.bg, c.want.bg);
        EXPECT_EQ(o.gl, c.want.gl);
        EXPECT_EQ(o.spare, c.want.spare);
    }
}

TEST(DrawSprite, ClippedAtThePicturesEdges)
{
    // A 3 by 3 image whose cell (i, j) has glyph 10 * j + i.
    TestSprite s(3, 3, SpriteCell{5, 6, 0, 0});
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            s.up[j * 3 + i].gl = (uint8_t)(10 * j + i);
    struct Case
    {
        int x, y;
    };
    const Case cases[] = {{-1, -1}, {W - 2, H - 1}, {-3, 0}, {W, 0}, {0, -3}, {0, H}, {-10, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Picture p;
        p.Draw(s, false, c.x, c.y, 100);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
            {
                const int i = x - c.x, j = y - c.y;
                const bool covered = i >= 0 && i < 3 && j >= 0 && j < 3;
                const AnsiCell want = covered ? AnsiCell{5, 6, (uint8_t)(10 * j + i), 0} : AnsiCell{1, 2, 3, 4};
                EXPECT_TRUE(Same(p.Out(x, y), want)) << x << ", " << y;
            }
    }
}

TEST(DrawSprite, HiddenCellsShowTheSilhouetteWhenAsked)
{
    // Output cell: glyph 3, foreground 1, background 2, spare 4; every
    // sample nearer than the sprite, so all of it is hidden.
    struct Case
    {
        SpriteCell sc;
        bool refl;
        AnsiCell want;
    };
    const uint8_t S = SILHOUETTE_COLOUR;
    const Case cases[] = {
        // A whole cell is a block of the silhouette's colour on the scene's background.
        {{7, 8, 65, 3}, false, {S, 2, 219, 3}},
        // A foreground half keeps its shape; a background half takes the
        // background's place, the scene's background drawn by the glyph.
        {{9, 255, 223, 2}, false, {S, 2, 223, 2}},
        {{255, 9, 220, 1}, false, {2, S, 220, 1}},
        // Nothing of a transparent cell, nor of a reflection.
        {{255, 255, 65, 3}, false, {1, 2, 3, 4}},
        {{7, 8, 65, 3}, true, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.sc.fg) << " " << int(c.sc.bg) << " " << int(c.sc.gl) << " refl "
                                        << c.refl);
        TestSprite s(1, 1, c.sc);
        Picture p(1000);
        p.Draw(s, c.refl, 3, 2, c.refl ? 40 : 100, SpriteLook{1.0f, true});
        EXPECT_TRUE(Same(p.Out(3, 2), c.want));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(p.S(3, 2, i).depth, 1000.0f) << "a silhouette takes no depth";
        // Without the flag the hidden cell stays the scene's.
        Picture q(1000);
        q.Draw(s, c.refl, 3, 2, c.refl ? 40 : 100);
        EXPECT_TRUE(Same(q.Out(3, 2), AnsiCell{1, 2, 3, 4}));
    }
}

TEST(DrawSprite, NoSilhouetteWhereWhatHidesItIsWithinARow)
{
    // The cell (depth digit 1) lies at 100 + 12.3; ground rising in front of
    // the feet hides it by less than a row's height (12.3 more), a wall by
    // more. Two samples that far are enough.
    const uint8_t S = SILHOUETTE_COLOUR;
    const struct
    {
        float d[4];
        bool silhouette;
    } cases[] = {
        {{120, 120, 120, 120}, false}, {{124, 124, 124, 124}, false}, {{125, 125, 125, 125}, true},
        {{0, 0, 125, 125}, true},      {{0, 124, 124, 125}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.d[0] << " " << c.d[1] << " " << c.d[2] << " " << c.d[3]);
        TestSprite s(1, 1, SpriteCell{7, 8, 65, 1});
        Picture p;
        for (int i = 0; i < 4; i++)
            p.S(2, 1, i).depth = c.d[i];
        p.Draw(s, false, 2, 1, 100, SpriteLook{1.0f, true});
        EXPECT_TRUE(Same(p.Out(2, 1), c.silhouette ? AnsiCell{S, 2, 219, 1} : AnsiCell{1, 2, 3, 4}));
    }
}

TEST(DrawSprite, AtHalfTheVerticalScaleARowSpansTwiceTheHeight)
{
    // A cell with depth digit 1 lies a row's height above the base: 12.3
    // height units at scale 1, 24.6 at scale 0.5. Samples 20 units above the
    // base hide it at scale 1 only.
    TestSprite s(1, 1, SpriteCell{10, 20, 30, 1});
    for (const float vertical : {1.0f, 0.5f})
    {
        SCOPED_TRACE(vertical);
        Picture p(120);
        p.Draw(s, false, 2, 1, 100, SpriteLook{vertical, false});
        EXPECT_EQ(Same(p.Out(2, 1), AnsiCell{10, 20, 30, 1}), vertical == 0.5f);
    }
}
