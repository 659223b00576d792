// The player sheet, cut by the game's sprite loader.
#include "generated.h"

#include "sprite/sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace {

std::unique_ptr<Sprite, void (*)(Sprite*)> Load()
{
    return {LoadPlayer((GeneratedDir() + "/sprites/player.xp").c_str()), FreeSprite};
}

bool Opaque(const SpriteCell& c)
{
    return c.fg != 255 || c.bg != 255;
}

std::vector<uint8_t> Bytes(const SpriteImage& im)
{
    const uint8_t* p = (const uint8_t*)im.cells;
    return std::vector<uint8_t>(p, p + (size_t)im.width * im.height * 4);
}

// Mean depth digit of the full cells in the lowest and highest row holding any.
void RowDepths(const SpriteImage& im, double* low, double* high)
{
    *low = *high = -1;
    for (int r = 0; r < im.height; r++)
    {
        double sum = 0;
        int n = 0;
        for (int i = 0; i < im.width; i++)
        {
            const SpriteCell& c = im.cells[r * im.width + i];
            if (c.fg != 255 && c.bg != 255)
                sum += c.dd, n++;
        }
        if (n == 0)
            continue;
        if (*low < 0)
            *low = sum / n;
        *high = sum / n;
    }
}

}  // namespace

TEST(PlayerSprite, LoadsAsOneHundredFortyFourFilledImages)
{
    auto s = Load();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->image_count, 144);
    for (int n = 0; n < 144; n++)
    {
        const SpriteImage& im = s->images[n];
        int filled = 0;
        for (int k = 0; k < im.width * im.height; k++)
            filled += Opaque(im.cells[k]);
        EXPECT_GE(filled, 8) << "image " << n;
        // Nothing of the figure touches the frame's sides: the walk stays
        // inside its frame.
        for (int r = 0; r < im.height; r++)
        {
            EXPECT_FALSE(Opaque(im.cells[r * im.width])) << "image " << n << " row " << r;
            EXPECT_FALSE(Opaque(im.cells[r * im.width + im.width - 1])) << "image " << n << " row " << r;
        }
    }
}

TEST(PlayerSprite, EveryDirectionAndWalkingFrameLooksDifferent)
{
    auto s = Load();
    ASSERT_TRUE(s);
    std::set<std::vector<uint8_t>> standing;
    for (int d = 0; d < 8; d++)
    {
        EXPECT_TRUE(standing.insert(Bytes(s->images[d * 18])).second) << "direction " << d;
        std::set<std::vector<uint8_t>> walk;
        for (int f = 0; f < 8; f++)
            walk.insert(Bytes(s->images[d * 18 + 1 + f]));
        EXPECT_EQ(walk.size(), 8u) << "direction " << d;
    }
}

TEST(PlayerSprite, DepthDigitsRiseUpTheFigureAndMirrorInTheReflection)
{
    // A digit stands for one cell row of height: upright the feet are near
    // the ground (low digits), the head high. In the reflection the image is
    // upside down and its digits count down from the mirrored feet, so a cell
    // and its mirror image add up to the figure's height in rows (about 8).
    auto s = Load();
    ASSERT_TRUE(s);
    for (int n = 0; n < 144; n++)
    {
        const SpriteImage& im = s->images[n];
        for (int k = 0; k < im.width * im.height; k++)
        {
            if (Opaque(im.cells[k]))
            {
                EXPECT_NE(im.cells[k].dd, 255) << "image " << n << " cell " << k << " has no depth";
            }
            else
            {
                EXPECT_EQ(im.cells[k].dd, 255) << "image " << n << " cell " << k;
            }
        }
        double low, high;
        RowDepths(im, &low, &high);
        EXPECT_LT(low, high) << "image " << n;
        if (n % 18 >= 9)
            continue;
        const SpriteImage& mirror = s->images[n + 9];
        for (int r = 0; r < im.height; r++)
            for (int i = 0; i < im.width; i++)
            {
                const SpriteCell& a = im.cells[r * im.width + i];
                const SpriteCell& b = mirror.cells[(im.height - 1 - r) * im.width + i];
                if (Opaque(a) && Opaque(b))
                {
                    EXPECT_NEAR(a.dd + b.dd, 8, 2) << "image " << n << " row " << r << " column " << i;
                }
            }
    }
}

TEST(PlayerSprite, FeetStandOnTheAnchorRowAndTheReflectionIsTheSilhouetteUpsideDown)
{
    auto s = Load();
    ASSERT_TRUE(s);
    for (int d = 0; d < 8; d++)
    {
        const SpriteImage& up = s->images[d * 18];
        const SpriteImage& down = s->images[d * 18 + 9];
        // Upright: the feet on the anchor row (row 1); below it at most the
        // foot nearer to the camera; the top row stays free.
        bool feet = false;
        for (int i = 0; i < up.width; i++)
        {
            feet = feet || Opaque(up.cells[up.width + i]);
            EXPECT_FALSE(Opaque(up.cells[(up.height - 1) * up.width + i])) << "direction " << d;
        }
        EXPECT_TRUE(feet) << "direction " << d;
        // The reflection is the same silhouette upside down.
        for (int r = 0; r < up.height; r++)
            for (int i = 0; i < up.width; i++)
                EXPECT_EQ(Opaque(up.cells[r * up.width + i]), Opaque(down.cells[(up.height - 1 - r) * up.width + i]))
                    << "direction " << d << " row " << r << " column " << i;
    }
}
