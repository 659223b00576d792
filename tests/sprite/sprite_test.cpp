// Tests of loading player sprites: cutting, colours, depths, headers and
// damaged files.
#include "sprite/sprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "alloc_probe.h"
#include "tests/support/sprite_fixture.h"
#include "tests/support/temp_dir.h"
#include "xp_writer.h"

namespace {

// Builds sheets in memory, wraps them in gzip, writes them to a temporary directory and checks
// what LoadPlayer makes of them, down to single cells. TracingSheet is the usual start: its cells
// spell out their own column and row, and a test loads it as it is or alters it first. A loaded
// sheet is a grid of 18 columns by 8 rows, columns 0 to 8 upright and 9 to 17 reflected; image d *
// 18 + k is row d, column k. The value 255 marks a transparent colour or an unusable depth. The
// Inflate tests call u_inflate directly on bare DEFLATE data.
struct SpriteDeleter
{
    // Frees the sprite even when a failed ASSERT returns early. unique_ptr does not call this for
    // null, so FreeSpriteAcceptsNull has to test that case directly.
    void operator()(Sprite* s) const { FreeSprite(s); }
};
using SpritePtr = std::unique_ptr<Sprite, SpriteDeleter>;

class SpriteFile : public ::testing::Test
{
protected:
    // Each call takes a new name, s0.xp, s1.xp and so on, so a test that loads many files does not
    // overwrite an earlier one.
    std::string Write(const std::vector<uint8_t>& bytes)
    {
        char name[32];
        std::snprintf(name, sizeof name, "s%d.xp", written_++);
        std::string path = dir_.File(name);
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Null when LoadPlayer refuses the file. The temporary path lives until the end of the full
    // expression, so the pointer from c_str() stays valid during the load.
    SpritePtr Load(const std::vector<uint8_t>& bytes) { return SpritePtr(LoadPlayer(Write(bytes).c_str())); }

    TempDir dir_;
    int written_ = 0;
};

// Digit or capital letter standing for depth v (0..35).
int32_t DepthGlyph(int v)
{
    // 48 is '0' and 55 is 'A' - 10, so 7 gives 55 ('7') and 11 gives 66 ('B'). 36 would give 91,
    // just past 'Z', so v must stay below 36.
    return v < 10 ? 48 + v : 55 + v;
}

// A 54 x 32 sheet whose picture glyph is the column (with junk in the upper
// glyph bytes) and whose depth digit is the row, so the cut can be traced.
std::vector<XpLayer> TracingSheet(int width = 54, int height = 32)
{
    // The order of the layers matters: the colour key is the background of layer 0, the depth is
    // the glyph of layer 1, and layer 2 is the picture.
    XpLayer key = MakeXpLayer(width, height, [](int, int) {
        XpCell c;
        c.bg[0] = 1;  // a key colour the picture never uses
        return c;
    });
    XpLayer depth = MakeXpLayer(width, height, [](int, int y) {
        XpCell c;
        c.glyph = DepthGlyph(y % 36);
        return c;
    });
    XpLayer pic = MakeXpLayer(width, height, [](int x, int) {
        XpCell c;
        // Only the low byte may survive loading: column 5 is written as 0x1205 and must come back
        // as 5. Columns stay distinct up to a width of 256.
        c.glyph = 0x1200 + x;
        c.fg[0] = c.fg[1] = c.fg[2] = 255;
        return c;
    });
    return {key, depth, pic};
}

// 54 / 18 = 3 and 32 / 8 = 4 give the frame size, and 8 directions of 18 columns give the 144
// images.
TEST_F(SpriteFile, CutsSheetIntoImagesWithAnchorsAndBiases)
{
    SpritePtr s = Load(GzipXp(EncodeXp(TracingSheet())));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->anims, 2);
    EXPECT_EQ(s->image_count, 144);
    EXPECT_EQ(s->angles, 8);
    for (int d = 0; d < 8; d++)
        for (int k = 0; k < 18; k++)
        {
            const SpriteImage& img = s->images[d * 18 + k];
            SCOPED_TRACE("image " + std::to_string(d * 18 + k));
            ASSERT_EQ(img.width, 3);
            ASSERT_EQ(img.height, 4);
            EXPECT_EQ(img.anchor_x2, 3);
            // The reflected anchor follows the frame height, 2 * (4 - 1) = 6 here and 0 for the
            // frames of height 1 in LeftoverCellsAreIgnored. The upright one is 2 in both tests.
            EXPECT_EQ(img.anchor_y2, k < 9 ? 2 : 6);
            EXPECT_EQ(img.depth_bias, k < 9 ? -1 : -15);
            for (int r = 0; r < 4; r++)
                for (int i = 0; i < 3; i++)
                {
                    const SpriteCell& c = img.cells[i + 3 * r];
                    EXPECT_EQ(c.gl, k * 3 + i);
                    // image row 0 is the frame's bottom row
                    EXPECT_EQ(c.dd, d * 4 + 3 - r);
                    // White has level 5 in each channel: 16 + 36 * 5 + 6 * 5 + 5 = 231. Reflected,
                    // the level is (5 * 255 + 128) / 400 = 3, which gives 16 + 43 * 3 = 145.
                    EXPECT_EQ(c.fg, k < 9 ? 231 : 145);
                    // Black has level 0 on both scales, so the reflection leaves it at 16.
                    EXPECT_EQ(c.bg, k < 9 ? 16 : 16);
                }
        }
    const SpriteImage& nine = s->images[9];
    EXPECT_EQ(nine.anchor_y2, 6);
    EXPECT_EQ(nine.depth_bias, -15);
}

TEST_F(SpriteFile, LeftoverCellsAreIgnored)
{
    // 20 x 9 still gives frames of 1 x 1; the extra columns and row are unused.
    SpritePtr s = Load(GzipXp(EncodeXp(TracingSheet(20, 9))));
    // 20 / 18 and 9 / 8 both round down to 1, so columns 18 and 19 and row 8 must not shift or
    // widen a frame.
    ASSERT_NE(s, nullptr);
    for (int d = 0; d < 8; d++)
        for (int k = 0; k < 18; k++)
        {
            const SpriteImage& img = s->images[d * 18 + k];
            ASSERT_EQ(img.width, 1);
            ASSERT_EQ(img.height, 1);
            EXPECT_EQ(img.anchor_x2, 1);
            EXPECT_EQ(img.anchor_y2, k < 9 ? 2 : 0);
            EXPECT_EQ(img.cells[0].gl, k);
            EXPECT_EQ(img.cells[0].dd, d);
        }
}

struct ColourCase
{
    const char* what;
    // The key belongs to the cell, not to the sheet: it is the background of the same cell in
    // layer 0, which lets each case bring its own.
    uint8_t key_bg[3];
    uint8_t fg[3];
    uint8_t bg[3];
    // Expected palette indexes of the same colours in the upright and in the reflected half.
    int normal_fg, normal_bg, refl_fg, refl_bg;
};

// The key must match in all three channels and clears foreground and background separately, while
// a magenta background clears both whatever the key. In "mid colour", 128, 64, 200 give levels 3,
// 1, 4 and so 16 + 108 + 6 + 4 = 134; reflected they give 1, 1, 2 and so 60. In "halfway between
// levels", 25 gives 253 / 255 = 0 but 26 gives 258 / 255 = 1.
const ColourCase kColourCases[] = {
    {"white on black", {1, 2, 3}, {255, 255, 255}, {0, 0, 0}, 231, 16, 145, 16},
    {"background is the key", {9, 9, 9}, {255, 255, 255}, {9, 9, 9}, 231, 255, 145, 255},
    {"foreground is the key", {9, 9, 9}, {9, 9, 9}, {255, 255, 255}, 255, 231, 255, 145},
    {"both are the key", {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, 255, 255, 255, 255},
    {"key differs in blue only", {9, 9, 9}, {9, 9, 8}, {9, 9, 10}, 16, 16, 16, 16},
    {"magenta background clears both", {1, 2, 3}, {255, 255, 255}, {255, 0, 255}, 255, 255, 255, 255},
    {"magenta key and background", {255, 0, 255}, {0, 0, 0}, {255, 0, 255}, 255, 255, 255, 255},
    {"magenta foreground is a colour", {1, 2, 3}, {255, 0, 255}, {0, 0, 0}, 201, 16, 127, 16},
    // (5v + 128) / 255 and / 400 per channel
    {"mid colour", {1, 2, 3}, {128, 64, 200}, {0, 0, 0}, 134, 16, 60, 16},
    {"halfway between levels", {1, 2, 3}, {25, 26, 76}, {77, 102, 153}, 23, 103, 17, 60},
};

TEST_F(SpriteFile, ColoursAndTransparency)
{
    // Case n sits in cell n of frame 0 of direction 0, upright and reflected.
    constexpr int kCases = int(sizeof kColourCases / sizeof kColourCases[0]);
    // A thirteenth case would be written to row 4, which belongs to the next direction, and be
    // looked up at cell -3.
    static_assert(kCases <= 12, "one frame holds 3 x 4 cells");
    std::vector<XpLayer> layers = TracingSheet();
    for (int n = 0; n < kCases; n++)
        for (int k : {0, 9})
        {
            // Case 7 goes to row 2 of the frame, in sheet column 1 for k = 0 and 28 for k = 9.
            int x = k * 3 + n % 3, y = n / 3;
            std::memcpy(layers[0].At(x, y).bg, kColourCases[n].key_bg, 3);
            std::memcpy(layers[2].At(x, y).fg, kColourCases[n].fg, 3);
            std::memcpy(layers[2].At(x, y).bg, kColourCases[n].bg, 3);
        }
    SpritePtr s = Load(GzipXp(EncodeXp(layers)));
    ASSERT_NE(s, nullptr);
    for (int n = 0; n < kCases; n++)
    {
        const ColourCase& c = kColourCases[n];
        SCOPED_TRACE(c.what);
        // The rows come back flipped: case 7, written to row 2, is read at 1 + 3 * (3 - 2) = 4.
        int cell = n % 3 + 3 * (3 - n / 3);
        EXPECT_EQ(s->images[0].cells[cell].fg, c.normal_fg);
        EXPECT_EQ(s->images[0].cells[cell].bg, c.normal_bg);
        EXPECT_EQ(s->images[9].cells[cell].fg, c.refl_fg);
        EXPECT_EQ(s->images[9].cells[cell].bg, c.refl_bg);
    }
}

TEST_F(SpriteFile, DepthGlyphs)
{
    // 47, 58, 64 and 91 are the neighbours of the two valid ranges and pin their limits. 0x100 +
    // 55 has a valid low byte and must still give 255, so all 32 bits count here, unlike in the
    // picture's glyph.
    const struct
    {
        int32_t glyph;
        int depth;
    } cases[] = {{55, 7},   {66, 11},  {32, 255}, {48, 0},   {57, 9},   {65, 10},          {90, 35},
                 {47, 255}, {58, 255}, {64, 255}, {91, 255}, {97, 255}, {0x100 + 55, 255}, {-1, 255}};
    std::vector<XpLayer> layers = TracingSheet();
    int n = 0;
    for (const auto& c : cases)
    {
        // one case per image: cell (0, bottom row) of direction n / 18, column n % 18
        int d = n / 18, k = n % 18;
        // The bottom row of the frame becomes image row 0, so the depth turns up in cells[0] of
        // image n.
        layers[1].At(k * 3, d * 4 + 3).glyph = c.glyph;
        n++;
    }
    SpritePtr s = Load(GzipXp(EncodeXp(layers)));
    ASSERT_NE(s, nullptr);
    n = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ(s->images[n].cells[0].dd, c.depth) << "glyph " << c.glyph;
        n++;
    }
}

// Every variant wraps the same sheet and must load the same cells as the plain file. A field
// skipped by a wrong length would make the inflater start at the wrong byte.
TEST_F(SpriteFile, OptionalHeaderFieldsAreSkipped)
{
    std::vector<uint8_t> raw = EncodeXp(TracingSheet());
    SpritePtr plain = Load(GzipXp(raw));
    ASSERT_NE(plain, nullptr);
    GzipOptions long_name;
    long_name.flags = 8;
    long_name.name = std::string(300, 'n');
    GzipOptions stored;
    // Level 0 stores the data uncompressed, so the inflater has to handle that block type too.
    stored.level = 0;
    const struct
    {
        const char* what;
        GzipOptions opt;
    } cases[] = {
        {"stored file name", GzipOptions{.flags = 8}},
        {"long file name", long_name},
        {"comment", GzipOptions{.flags = 16}},
        {"extra field", GzipOptions{.flags = 4}},
        {"empty extra field", GzipOptions{.flags = 4, .extra = ""}},
        {"header crc", GzipOptions{.flags = 2}},
        {"all fields", GzipOptions{.flags = 2 | 4 | 8 | 16}},
        {"stored blocks", stored},
        {"crc not verified", GzipOptions{.bad_crc = true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SpritePtr s = Load(GzipXp(raw, c.opt));
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 144; i++)
            ASSERT_EQ(std::memcmp(s->images[i].cells, plain->images[i].cells, 12 * sizeof(SpriteCell)), 0);
    }
}

// An entry is at (p * 8 + d) * frames + f, with p 0 for upright and 1 for reflected. The first
// column of each half is the only frame of animation 0; the other eight are the frames of
// animation 1.
TEST_F(SpriteFile, AnimationTables)
{
    SpritePtr s = Load(GzipXp(EncodeXp(TracingSheet())));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->anim[0].frames, 1);
    ASSERT_EQ(s->anim[1].frames, 8);
    for (int f = 0; f < 8; f++)
    {
        // Direction 2 worked out by hand, as a check on the formulas below: 18 * 2 + 1 = 37
        // upright and 18 * 2 + 9 + 1 = 46 reflected.
        EXPECT_EQ(s->anim[1].image_index[(0 * 8 + 2) * 8 + f], 37 + f);
        EXPECT_EQ(s->anim[1].image_index[(1 * 8 + 2) * 8 + f], 46 + f);
    }
    for (int p = 0; p < 2; p++)
        for (int d = 0; d < 8; d++)
        {
            EXPECT_EQ(s->anim[0].image_index[p * 8 + d], 18 * d + 9 * p);
            for (int f = 0; f < 8; f++)
                EXPECT_EQ(s->anim[1].image_index[(p * 8 + d) * 8 + f], 18 * d + 9 * p + 1 + f);
        }
}

TEST_F(SpriteFile, FreeSpriteAcceptsNull)
{
    FreeSprite(nullptr);
}

// Overwrites four bytes from offset at, low byte first, in a copy, so one raw sheet serves many
// variants. at + 4 must not exceed the size. The cast to unsigned turns -3 into FD FF FF FF.
std::vector<uint8_t> Put32At(std::vector<uint8_t> raw, size_t at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        raw[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    return raw;
}

// Each file in the table must give null. The unaltered file is loaded last, so a loader that
// refused everything would not pass.
TEST_F(SpriteFile, RefusesUnusableFiles)
{
    const std::vector<uint8_t> raw = EncodeXp(TracingSheet());
    const std::vector<uint8_t> good = GzipXp(raw);
    // A layer is two header words and 10 bytes a cell, 4 for the glyph and 3 for each colour:
    // 17288 bytes here.
    const size_t layer_bytes = 8 + 54 * 32 * 10;

    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    auto with = [&](GzipOptions opt) { return GzipXp(raw, opt); };
    auto sheet = [](std::vector<XpLayer> layers) { return GzipXp(EncodeXp(layers)); };
    // field 0 width, 1 height; layer 0's follow the version and layer count
    auto layer_header = [&](int layer, int field, int32_t v) {
        // The height of layer 2 is at 8 + 17288 * 2 + 4 = 34588. Only this word changes; the cell
        // data keeps its length.
        return GzipXp(Put32At(raw, 8 + layer_bytes * layer + 4 * field, v));
    };
    auto layer_count = [&](int32_t v) { return GzipXp(Put32At(raw, 4, v)); };
    std::vector<XpLayer> two = TracingSheet();
    two.pop_back();
    std::vector<XpLayer> short_layer = TracingSheet();
    // Encoded from a real 54 x 31 layer, so header and data agree and only the mismatch with the
    // other layers is left to refuse.
    short_layer[1] = MakeXpLayer(54, 31, [](int, int) { return XpCell(); });
    std::vector<uint8_t> extra_bytes = raw;
    extra_bytes.push_back(7);
    std::vector<uint8_t> junk_stream = good;
    // The 10 header bytes and the 8 trailer bytes stay intact. 0xFF opens a DEFLATE block of the
    // reserved type 3, so the stream is invalid from its first bits.
    std::fill(junk_stream.begin() + 10, junk_stream.end() - 8, 0xFF);
    // A header announcing 16 layers of 1024 x 1024 with a matching ISIZE, but
    // only a few bytes of stream behind it.
    std::vector<uint8_t> huge_head = Put32At(Put32At(Put32At(std::vector<uint8_t>(16, 0), 0, -1), 4, 16), 8, 1024);
    huge_head = Put32At(huge_head, 12, 1024);
    // 167772296 bytes, which still fits in the 32 bits of ISIZE.
    const uint32_t huge_size = (1024u * 1024u * 10u + 8u) * 16u + 8u;
    GzipOptions unterminated_name;
    unterminated_name.flags = 8;
    // Flag 8 announces a name, but none of the nine bytes after the header is zero, so the search
    // for its end must stop with the data.
    std::vector<uint8_t> name_to_end = {31, 139, 8, 8, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    // Flag 4 announces an extra field, whose length reads 0xFFFF = 65535 with only nine bytes
    // behind it.
    std::vector<uint8_t> long_extra = {31, 139, 8, 4, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9};

    // Where the stream is made longer or shorter than the layers, ISIZE is set to the full sheet's
    // size, so that checking ISIZE against the layers cannot be what catches it.
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty file", {}},
        {"header cut short", cut(good, 6)},
        {"nothing after the header", cut(good, 10)},
        {"no room for the trailer", cut(good, 15)},
        {"cut in the stream", cut(good, good.size() / 2)},
        {"trailer cut off", cut(good, good.size() - 8)},
        {"file name runs to the end", name_to_end},
        {"extra field runs past the end", long_extra},
        {"not gzip", with({.id1 = 0x1f ^ 1})},
        {"second id byte", with({.id2 = 0x8c})},
        {"not deflate", with({.method = 7})},
        {"isize one more", with({.isize = uint32_t(raw.size() + 1)})},
        {"isize one less", with({.isize = uint32_t(raw.size() - 1)})},
        {"damaged stream", junk_stream},
        {"stream longer than the layers", GzipXp(extra_bytes, {.isize = uint32_t(raw.size())})},
        {"stream shorter than the layers", GzipXp(cut(raw, raw.size() - 1), {.isize = uint32_t(raw.size())})},
        {"only the header", GzipXp(cut(raw, 16), {.isize = uint32_t(raw.size())})},
        {"version 0", GzipXp(Put32At(raw, 0, 0))},
        {"no layers", layer_count(0)},
        {"17 layers", layer_count(17)},
        {"negative layer count", layer_count(-3)},
        {"width 0", layer_header(0, 0, 0)},
        {"height 0", layer_header(0, 1, 0)},
        {"width 1025", layer_header(0, 0, 1025)},
        {"height 1025", layer_header(0, 1, 1025)},
        {"negative height", layer_header(0, 1, -32)},
        {"two layers", sheet(two)},
        {"layer 1 narrower", layer_header(1, 0, 53)},
        {"layer 2 taller", layer_header(2, 1, 33)},
        {"layer 1 shorter", sheet(short_layer)},
        {"17 columns", sheet(TracingSheet(17, 32))},
        {"7 rows", sheet(TracingSheet(54, 7))},
        {"huge dimensions", GzipXp(huge_head, {.isize = huge_size})},
        {"huge dimensions, stored", GzipXp(huge_head, {.level = 0, .isize = huge_size})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.file), nullptr);
    }
    EXPECT_NE(Load(good), nullptr);
}

TEST_F(SpriteFile, MissingFileGivesNull)
{
    EXPECT_EQ(LoadPlayer(dir_.File("absent.xp").c_str()), nullptr);
    // A directory exists but cannot be read as a file.
    EXPECT_EQ(LoadPlayer(dir_.Path().c_str()), nullptr);
    EXPECT_EQ(LoadPlayer(nullptr), nullptr);
}

// The sheet has frames of one cell and takes 8 + 3 * (8 + 18 * 8 * 10) = 4352 bytes.
TEST(Inflate, WritesSizeInPlaceOfVersion)
{
    std::vector<uint8_t> raw = EncodeXp(TracingSheet(18, 8));
    std::vector<uint8_t> z = DeflateRaw(raw);
    void* out = u_inflate(z.data(), z.size());
    ASSERT_NE(out, nullptr);
    const uint8_t* b = static_cast<const uint8_t*>(out);
    // The size must be stored low byte first: 4352 arrives as 00 11 00 00.
    uint32_t size = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    EXPECT_EQ(size, raw.size());
    EXPECT_EQ(std::memcmp(b + 4, raw.data() + 4, raw.size() - 4), 0);
    u_inflate_free(out);
}

TEST(Inflate, RefusesBadInput)
{
    std::vector<uint8_t> raw = EncodeXp(TracingSheet(18, 8));
    std::vector<uint8_t> z = DeflateRaw(raw);
    EXPECT_EQ(u_inflate(nullptr, 10), nullptr);
    EXPECT_EQ(u_inflate(z.data(), 0), nullptr);
    // Without its last byte the stream has no complete end, and a partial result must not be
    // returned.
    EXPECT_EQ(u_inflate(z.data(), z.size() - 1), nullptr);
    std::vector<uint8_t> one_layer = EncodeXp({TracingSheet(18, 8)[0]});
    std::vector<uint8_t> z1 = DeflateRaw(one_layer);
    void* out = u_inflate(z1.data(), z1.size());  // the inflater takes any layer count in range
    EXPECT_NE(out, nullptr);
    u_inflate_free(out);
    u_inflate_free(nullptr);
}

}  // namespace

namespace {

TEST(SpriteLimits, LargestUniformSheetLoads)
{
    // All-zero cells compress close to DEFLATE's limit; the size bound on
    // announced sheets must still let such a file through.
    TempDir dir;
    XpLayer blank = MakeXpLayer(1024, 1024, [](int, int) { return XpCell(); });
    // The three layers come to 31457312 bytes before compression.
    std::vector<uint8_t> file = GzipXp(EncodeXp({blank, blank, blank}));
    std::string path = dir.File("big.xp");
    WriteFile(path, std::string(file.begin(), file.end()));
    Sprite* s = LoadPlayer(path.c_str());
    ASSERT_NE(s, nullptr);
    // 1024 / 18 = 56 leaves 16 columns unused, and 1024 / 8 = 128. Image 143 is the last one,
    // column 17 of direction 7.
    EXPECT_EQ(s->images[143].width, 56);
    EXPECT_EQ(s->images[143].height, 128);
    EXPECT_EQ(s->images[143].cells[0].fg, 255);  // the key's black clears both colours
    // Glyph 0 is neither a digit nor a capital letter.
    EXPECT_EQ(s->images[143].cells[0].dd, 255);
    FreeSprite(s);
}

}  // namespace

namespace {

// The sheet other test programs run the game with, written by zlib's own
// gzip writer.
TEST(SpriteLimits, SharedFixtureSheetLoads)
{
    TempDir dir;
    std::string path = dir.File("sprites/player.xp");
    WritePlayerSprite(path, 2, 3);
    Sprite* s = LoadPlayer(path.c_str());
    ASSERT_NE(s, nullptr);
    // Column 5 of direction 0, an upright frame.
    const SpriteImage& img = s->images[5];
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.cells[0].fg, 231);
    // Full red: 16 + 36 * 5 = 196.
    EXPECT_EQ(img.cells[0].bg, 196);
    EXPECT_EQ(img.cells[0].gl, '@');
    EXPECT_EQ(img.cells[0].dd, 5);
    FreeSprite(s);
}

}  // namespace

namespace {

// Headers announcing the largest sheet with a matching ISIZE, behind a
// stream of a few bytes: nothing near the announced size is allocated.
TEST(SpriteLimits, SmallFileCannotAnnounceHugeSheet)
{
    if (!AllocProbe::Available())
        GTEST_SKIP() << "needs the sanitizer allocator";
    TempDir dir;
    std::vector<uint8_t> head(16, 0);
    // Four words, low byte first: version -1, 16 layers, width 1024 and height 1024.
    const uint8_t words[16] = {0xFF, 0xFF, 0xFF, 0xFF, 16, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0};
    std::memcpy(head.data(), words, 16);
    const uint32_t announced = (1024u * 1024u * 10u + 8u) * 16u + 8u;
    // Stored and compressed streams must both be refused early.
    for (int level : {0, 9})
    {
        std::string path = dir.File("huge" + std::to_string(level) + ".xp");
        std::vector<uint8_t> file = GzipXp(head, {.level = level, .isize = announced});
        WriteFile(path, std::string(file.begin(), file.end()));
        // Made after the file is built, so that only the load is measured. Each round's probe
        // starts again from 0.
        AllocProbe probe;
        EXPECT_EQ(LoadPlayer(path.c_str()), nullptr);
        // The limit is 1 MiB for the largest single block, not for the sum of all blocks.
        EXPECT_LT(probe.Largest(), size_t(1) << 20);
    }
}

}  // namespace
