// Loading the player sprite: the sheet cut into images of eight directions,
// standing, walking and reflected.
#include "sprite/sprite.h"

#include <cstdio>
#include <cstring>

#include "core/check.h"
#include "core/stream.h"
#include "gzip_member.h"
#include "sheet_inflate.h"

namespace {

constexpr int kDirections = 8;
constexpr int kFrameColumns = 18;  // standing, 8 walking, then the same for the reflection
// Columns 0 to 8 are upright and 9 to 17 reflected, so this must equal the number of upright
// frames.
constexpr int kReflectionColumn = 9;
constexpr int kImageCount = kDirections * kFrameColumns;
constexpr int kLayersNeeded = 3;  // key, depth, picture

// A legal stream is never much larger than what it inflates to; anything
// beyond this is not read.
constexpr size_t kMaxDeflateBytes = 2 * kSheetMaxBytes + 4096;

// A cell takes 10 bytes in the sheet, but this struct may be padded, so Cell copies field by field
// instead of casting.
struct SheetCell
{
    int32_t glyph;
    uint8_t fg[3];
    uint8_t bg[3];
};

struct Sheet
{
    // Borrowed from the inflated buffer, which LoadPlayer frees once the images are cut.
    const uint8_t* data;
    int width;
    int height;

    // Layer l, cell at column x and row y (row 0 at the top).
    SheetCell Cell(int l, int x, int y) const
    {
        size_t layer = size_t(width) * size_t(height) * kSheetCellBytes + 8;
        // Each layer starts with its own width and height, layer 0's being the last 8 header
        // bytes. Cells run column by column. In an 18 by 8 sheet a layer takes 1448 bytes, so
        // layer 1, x 2, y 3 is at 8 + 1448 + 8 + 19 * 10 = 1654.
        const uint8_t* p =
            data + 8 + layer * size_t(l) + 8 + (size_t(x) * size_t(height) + size_t(y)) * kSheetCellBytes;
        SheetCell c;
        c.glyph = ReadLE32(p);
        std::memcpy(c.fg, p + 4, 3);
        std::memcpy(c.bg, p + 7, 3);
        return c;
    }

    // Every layer must have the size of layer 0.
    bool LayersAgree(int layers) const
    {
        // InflateSheet checks only the first layer's size, while Cell uses one stride for all
        // layers, so a differing layer would be read at wrong offsets.
        size_t layer = size_t(width) * size_t(height) * kSheetCellBytes + 8;
        for (int l = 1; l < layers; l++)
        {
            const uint8_t* p = data + 8 + layer * size_t(l);
            if (ReadLE32(p) != width || ReadLE32(p + 4) != height)
                return false;
        }
        return true;
    }
};

// Maps '0' to '9' onto 0 to 9 and 'A' to 'Z' onto 10 to 35; other glyphs, lower case included,
// give 255.
uint8_t DepthDigit(int32_t g)
{
    if (g >= 48 && g <= 57)
        return uint8_t(g - 48);
    if (g >= 65 && g <= 90)
        return uint8_t(g - 55);
    return 255;
}

// D 255 picks the nearest cube level, 400 the darker levels of the reflection.
uint8_t CubeIndex(const uint8_t* rgb, int d)
{
    // Channel 255 gives 1403 / 255 = 5, or 1403 / 400 = 3 for the reflection. Levels stay within 0
    // to 5, so the index stays within 16 to 231 and cannot collide with 255, the transparent mark.
    int r = (5 * rgb[0] + 128) / d;
    int g = (5 * rgb[1] + 128) / d;
    int b = (5 * rgb[2] + 128) / d;
    return uint8_t(16 + 36 * r + 6 * g + b);
}

bool SameColour(const uint8_t* a, const uint8_t* b)
{
    return std::memcmp(a, b, 3) == 0;
}

// The key layer's background is the transparent colour for both the picture's foreground and
// background. A magenta picture background clears the whole cell whatever the key says.
SpriteCell MakeCell(const SheetCell& key, const SheetCell& depth, const SheetCell& pic, int d)
{
    static const uint8_t kMagenta[3] = {255, 0, 255};
    bool bg_clear = SameColour(pic.bg, key.bg);
    bool fg_clear = SameColour(pic.fg, key.bg);
    if (SameColour(pic.bg, kMagenta))
        bg_clear = fg_clear = true;
    SpriteCell c;
    c.fg = fg_clear ? 255 : CubeIndex(pic.fg, d);
    c.bg = bg_clear ? 255 : CubeIndex(pic.bg, d);
    c.gl = uint8_t(pic.glyph & 0xFF);
    c.dd = DepthDigit(depth.glyph);
    return c;
}

void CutImage(const Sheet& sheet, int d, int k, SpriteImage* img)
{
    // Rounds down, so columns or rows left over at the right and bottom of the sheet are not used.
    int fw = sheet.width / kFrameColumns;
    int fh = sheet.height / kDirections;
    bool refl = k >= kReflectionColumn;
    img->width = fw;
    img->height = fh;
    img->anchor_x2 = fw;
    // Doubled anchor rows: row 1 from the bottom for an upright image, the top row fh - 1 for a
    // reflection.
    img->anchor_y2 = refl ? 2 * fh - 2 : 2;
    img->depth_bias = refl ? -15 : -1;
    img->cells = new SpriteCell[size_t(fw) * size_t(fh)];
    int div = refl ? 400 : 255;
    for (int r = 0; r < fh; r++)
    {
        // The sheet counts rows from the top and the image from the bottom. With fh 10 and d 0,
        // image row 0 comes from sheet row 9.
        int y = d * fh + fh - 1 - r;
        for (int i = 0; i < fw; i++)
        {
            int x = k * fw + i;
            VRN_CHECK("sprite", x < sheet.width && y < sheet.height);
            img->cells[i + fw * r] = MakeCell(sheet.Cell(0, x, y), sheet.Cell(1, x, y), sheet.Cell(2, x, y), div);
        }
    }
}

// Image numbers by pass, direction and frame: a running number per direction
// counts over the standing frame and then the walking frames.
void FillTables(Sprite* s)
{
    for (int p = 0; p < 2; p++)
        for (int d = 0; d < s->angles; d++)
        {
            // n goes on counting across the animations: 0 standing and 1 to 8 walking, or 9 and 10
            // to 17 in the reflected pass.
            int n = kReflectionColumn * p;
            for (int a = 0; a < s->anims; a++)
            {
                SpriteAnim* an = &s->anim[a];
                for (int f = 0; f < an->frames; f++, n++)
                {
                    // Direction 2, reflected, walking frame 3 has n = 13, so image 49 goes into
                    // slot (8 + 2) * 8 + 3 = 83, the slot DrawSprite looks up.
                    int image = kFrameColumns * d + n;
                    VRN_CHECK("sprite", image >= 0 && image < s->image_count);
                    an->image_index[(p * s->angles + d) * an->frames + f] = image;
                }
            }
        }
}

Sprite* CutSprite(const Sheet& sheet)
{
    Sprite* s = new Sprite;
    s->anims = 2;
    s->image_count = kImageCount;
    s->angles = kDirections;
    s->images = new SpriteImage[kImageCount];
    for (int d = 0; d < kDirections; d++)
        for (int k = 0; k < kFrameColumns; k++)
            CutImage(sheet, d, k, &s->images[d * kFrameColumns + k]);
    const int frames[2] = {1, 8};
    for (int a = 0; a < 2; a++)
    {
        s->anim[a].frames = frames[a];
        // Room for both passes: 16 entries standing, 128 walking.
        s->anim[a].image_index = new int32_t[size_t(2 * kDirections * frames[a])];
    }
    // Needs the counts, frames and index arrays set above.
    FillTables(s);
    return s;
}

}  // namespace

Sprite* LoadPlayer(const char* path)
{
    if (!path)
        return nullptr;
    FILE* f = OpenRegularFile(path);
    if (!f)
        return nullptr;
    GzipMember member;
    bool read = ReadGzipMember(f, kMaxDeflateBytes, &member);
    std::fclose(f);
    if (!read)
        return nullptr;

    // The trailer's size must match the announced one, or nothing is allocated and null comes
    // back.
    uint8_t* data = static_cast<uint8_t*>(InflateSheet(member.deflate.data(), member.deflate.size(), &member.isize));
    // Frees the compressed bytes before the images are allocated.
    member.deflate = std::vector<uint8_t>();
    if (!data)
        return nullptr;

    Sprite* sprite = nullptr;
    int32_t layers = ReadLE32(data + 4);
    Sheet sheet{data, ReadLE32(data + 8), ReadLE32(data + 12)};
    VRN_CHECK("sprite", uint32_t(ReadLE32(data)) == member.isize);
    // The minimum size makes every image at least one cell. Layers past the third are accepted but
    // not used.
    if (layers >= kLayersNeeded && sheet.width >= kFrameColumns && sheet.height >= kDirections &&
        sheet.LayersAgree(layers))
        sprite = CutSprite(sheet);
    // The images hold converted copies, so nothing in the sprite points into data.
    u_inflate_free(data);
    return sprite;
}

// The cell arrays go before the images array that holds their pointers.
void FreeSprite(Sprite* sprite)
{
    if (!sprite)
        return;
    for (int i = 0; i < sprite->image_count; i++)
        delete[] sprite->images[i].cells;
    delete[] sprite->images;
    for (int a = 0; a < sprite->anims; a++)
        delete[] sprite->anim[a].image_index;
    delete sprite;
}
