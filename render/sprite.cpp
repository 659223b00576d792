// Drawing the player sprite and its reflection into the cells, behind what
// lies in front of it, and where it is hidden, its silhouette when asked.
#include "render/pipeline.h"
#include "sprite/sprite.h"

namespace {
// Height of one cell row at zoom 1, 64 / (3 sqrt 3) in single precision.
constexpr double kRowHeight = 12.316805839538574;

bool HalfBlockPair(uint8_t under, uint8_t over)
{
    return (under == 220 && over == 223) || (under == 223 && over == 220) || (under == 221 && over == 222) ||
           (under == 222 && over == 221);
}

// A hidden sprite cell as its silhouette: the sprite's shape in one colour
// over the scene's background, so that the figure reads through what hides
// it. A cell the sprite fills whole is a solid block.
void DrawSilhouette(const SpriteCell& sc, AnsiCell* o)
{
    if (sc.fg != 255 && sc.bg != 255)
    {
        o->gl = 219;
        o->fg = SILHOUETTE_COLOUR;
    }
    else if (sc.fg != 255)
    {
        // The glyph's own part is the sprite's.
        o->gl = sc.gl;
        o->fg = SILHOUETTE_COLOUR;
    }
    else
    {
        // The sprite is the part the glyph leaves to the background.
        o->gl = sc.gl;
        o->fg = o->bg;
        o->bg = SILHOUETTE_COLOUR;
    }
    o->spare = sc.dd;
}
}  // namespace

void DrawSprite(const SampleBuffer& buf, float water, AnsiCell* out, int width, int height, const Sprite* sprite,
                bool refl, int anim, int frame, int angle, const int* pos, const SpriteLook& look)
{
    if (!sprite || !out || anim < 0 || anim > 1 || anim >= sprite->anims || !buf.sample_buffer)
        return;
    if (buf.sample_w < 2 * width + 4 || buf.sample_h < 2 * height + 4)
        return;
    const SpriteAnim& A = sprite->anim[anim];
    if (frame < 0 || frame >= A.frames || angle < 0 || angle >= sprite->angles || !A.image_index)
        return;
    const int index = refl ? (angle + sprite->angles) * A.frames + frame : angle * A.frames + frame;
    const int image = A.image_index[index];
    if (image < 0 || image >= sprite->image_count)
        return;
    const SpriteImage& img = sprite->images[image];
    if (!img.cells)
        return;

    const int x0 = pos[0] - img.anchor_x2 / 2;
    const int y0 = pos[1] - img.anchor_y2 / 2;
    const int xa = x0 > 0 ? x0 : 0;
    const int ya = y0 > 0 ? y0 : 0;
    const int xb = x0 + img.width < width ? x0 + img.width : width;
    const int yb = y0 + img.height < height ? y0 + img.height : height;
    const int sw = buf.sample_w;
    const double row_height = kRowHeight / (double)look.vertical;
    const bool silhouette = look.silhouette && !refl;

    for (int y = ya; y < yb; y++)
        for (int x = xa; x < xb; x++)
        {
            const SpriteCell& sc = img.cells[(x - x0) + img.width * (y - y0)];
            if (sc.fg == 255 && sc.bg == 255)
                continue;
            const float z = (float)(pos[2] + (img.depth_bias + 2 * sc.dd) * 0.5 * row_height);
            if (refl ? !(z <= water) : !(z >= water))
                continue;
            Sample* lower = buf.sample_buffer + (size_t)(2 * y + 2) * sw + 2 * x + 2;
            Sample* s[4] = {&lower[0], &lower[1], &lower[sw], &lower[sw + 1]};
            int behind = 0;
            for (Sample* p : s)
                behind += p->depth <= z ? 1 : 0;
            AnsiCell& o = out[(size_t)y * width + x];
            if (behind < 3)
            {
                // Ground that rises a little in front of the feet hides them
                // without hiding the player: what the silhouette shows
                // through stands more than a row's height nearer.
                int near = 0;
                for (const Sample* q : s)
                    near += q->depth > z + row_height ? 1 : 0;
                if (silhouette && near >= 2)
                    DrawSilhouette(sc, &o);
                continue;
            }
            if (sc.fg != 255 && sc.bg != 255)
            {
                o = AnsiCell{sc.fg, sc.bg, sc.gl, sc.dd};
            }
            else if (sc.bg != 255)
            {
                // The visible half of the sprite's half block falls on the
                // part of o drawn in o's foreground.
                if (HalfBlockPair(o.gl, sc.gl))
                    o.fg = sc.bg;
                else
                {
                    o.bg = sc.bg;
                    o.gl = sc.gl;
                }
            }
            else
            {
                if (HalfBlockPair(o.gl, sc.gl))
                    o.bg = sc.fg;
                else
                {
                    o.fg = sc.fg;
                    o.gl = sc.gl;
                }
            }
            for (Sample* p : s)
                p->depth = z;
        }
}

void Renderer::RenderSprite(AnsiCell* out, int width, int height, Sprite* sprite, bool refl, int anim, int frame,
                            int angle, int* pos, const SpriteLook& look)
{
    DrawSprite(buf, water, out, width, height, sprite, refl, anim, frame, angle, pos, look);
}
