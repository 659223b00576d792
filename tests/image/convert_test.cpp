// Tests of converting decoded images to ARGB and luminance.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "png_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs hand-built pixels through the converters and compares each output word with a value worked
// out by hand. A table of formats drives the ARGB converters, shorter tests cover missing palettes
// and refused input, and a second table covers the luminance converter. The last two tests write a
// PNG, load it and convert inside the loader's callback, so they check that both sides agree on
// bit packing and palette layout. Output buffers start with marker values, which reveal writes
// that should not happen.
struct ArgbCase
{
    const char* what;
    VRN_ImageFormat format;
    int width, height;
    std::vector<uint8_t> data;
    std::vector<uint32_t> argb;  // expected 0xAARRGGBB per pixel
};

// Entries are red, green, blue, alpha in that byte order, and the tests pass 4 as the entry count.
// The four alphas differ, so a converter that ignored or misplaced alpha would be caught: entry 1
// becomes 0x8028323C.
const std::vector<uint8_t> kPalette = {
    10, 20, 30, 255,  //
    40, 50, 60, 128,  //
    70, 80, 90, 0,    //
    1,  2,  3,  4,
};

// Sub-byte pixels are read from the high bits down and small levels are stretched to 0..255: 0x1B
// at 2 bits is 0, 1, 2, 3 and gives 0x00, 0x55, 0xAA, 0xFF. Rows are not padded to bytes: in the 3
// x 2 palette case the second row starts with the last two bits of 0x1B and goes on in 0x60. An
// index past the palette gives 0, alpha included.
std::vector<ArgbCase> ArgbCases()
{
    return {
        {"rgb8", VRN_RGB8, 1, 1, {10, 20, 30}, {0xFF0A141E}},
        {"rgb16 takes high bytes", VRN_RGB16, 1, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0xFF12569A}},
        {"rgba8", VRN_RGBA8, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {0x04010203, 0x08050607}},
        {"rgba16", VRN_RGBA16, 1, 1, {0xA1, 0, 0xA2, 0, 0xA3, 0, 0xA4, 0xFF}, {0xA4A1A2A3}},
        {"luminance1", VRN_LUMINANCE1, 3, 1, {0xA0}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {"luminance2 level 2", VRN_LUMINANCE2, 4, 1, {0x1B}, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        {"luminance4", VRN_LUMINANCE4, 2, 1, {0x1F}, {0xFF111111, 0xFFFFFFFF}},
        {"luminance8", VRN_LUMINANCE8, 1, 1, {0x42}, {0xFF424242}},
        {"luminance16", VRN_LUMINANCE16, 1, 1, {0xAB, 0xCD}, {0xFFABABAB}},
        {"luminance alpha8", VRN_LUMINANCE_ALPHA8, 1, 1, {0x42, 0x80}, {0x80424242}},
        {"luminance alpha16", VRN_LUMINANCE_ALPHA16, 1, 1, {0x42, 1, 0x80, 2}, {0x80424242}},
        {"palette8", VRN_PALETTE8, 3, 1, {0, 1, 3}, {0xFF0A141E, 0x8028323C, 0x04010203}},
        {"palette8 beyond the palette", VRN_PALETTE8, 2, 1, {4, 5}, {0, 0}},
        {"palette alpha group alike", VRN_PALETTE8_A, 1, 1, {2}, {0x0046505A}},
        {"palette2 across bytes",
         VRN_PALETTE2,
         3,
         2,
         {0x1B, 0x60},
         {0xFF0A141E, 0x8028323C, 0x0046505A, 0x04010203, 0x8028323C, 0x0046505A}},
        {"palette4 beyond", VRN_PALETTE4_A, 2, 1, {0x35}, {0x04010203, 0}},
        {"palette1",
         VRN_PALETTE1,
         9,
         1,
         {0x80, 0x80},
         {0x8028323C, 0xFF0A141E, 0xFF0A141E, 0xFF0A141E, 0xFF0A141E, 0xFF0A141E, 0xFF0A141E, 0xFF0A141E, 0x8028323C}},
    };
}

TEST(Convert, EveryFormatToArgb)
{
    for (const ArgbCase& c : ArgbCases())
    {
        SCOPED_TRACE(c.what);
        size_t n = size_t(c.width * c.height);
        // Stops the test if a table row lists the wrong number of pixels, because the loop below
        // indexes the expected values up to n.
        ASSERT_EQ(c.argb.size(), n);
        // One extra element past the image keeps its marker unless a converter writes too far.
        std::vector<unsigned long> ul(n + 1, 0x5A5A5A5AUL);
        std::vector<uint32_t> argb(n + 1, 0x5A5A5A5A), abgr(n + 1, 0x5A5A5A5A);
        Convert_UL_AARRGGBB(ul.data(), c.format, c.width, c.height, c.data.data(), 4, kPalette.data());
        Convert_UI32_AARRGGBB(argb.data(), c.format, c.width, c.height, c.data.data(), 4, kPalette.data());
        Convert_UI32_AABBGGRR(abgr.data(), c.format, c.width, c.height, c.data.data(), 4, kPalette.data());
        for (size_t i = 0; i < n; i++)
        {
            uint32_t v = c.argb[i];
            // Alpha and green stay in place while red and blue trade ends, so 0x04010203 becomes
            // 0x04030201. One expected value thus serves both byte orders.
            uint32_t swapped = (v & 0xFF00FF00) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
            // An unsigned long may be 64 bits wide, so the comparison covers just the low 32.
            EXPECT_EQ(ul[i] & 0xFFFFFFFFUL, v) << "pixel " << i;
            EXPECT_EQ(argb[i], v) << "pixel " << i;
            EXPECT_EQ(abgr[i], swapped) << "pixel " << i;
        }
        // exactly width * height values are written
        EXPECT_EQ(ul[n], 0x5A5A5A5AUL);
        EXPECT_EQ(argb[n], 0x5A5A5A5Au);
        EXPECT_EQ(abgr[n], 0x5A5A5A5Au);
    }
}

TEST(Convert, Rgb8ByteOrders)
{
    const uint8_t px[3] = {10, 20, 30};
    unsigned long ul = 0;
    uint32_t abgr = 0;
    // Formats without a palette must work with a null palette and a size of 0.
    Convert_UL_AARRGGBB(&ul, VRN_RGB8, 1, 1, px, 0, nullptr);
    Convert_UI32_AABBGGRR(&abgr, VRN_RGB8, 1, 1, px, 0, nullptr);
    EXPECT_EQ(ul & 0xFFFFFFFFUL, 0xFF0A141EUL);
    EXPECT_EQ(abgr, 0xFF1E140Au);
}

TEST(Convert, PaletteWithoutEntriesGivesZero)
{
    const uint8_t idx[2] = {0, 5};
    // Starting at 1 shows that the zeros are really written. A null palette counts as having no
    // entries even though a size of 4 is passed, so index 0 gives 0 as well.
    uint32_t out[2] = {1, 1};
    Convert_UI32_AARRGGBB(out, VRN_PALETTE8, 2, 1, idx, 4, nullptr);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    Convert_UI32_AARRGGBB(out, VRN_PALETTE8, 2, 1, idx, 4, kPalette.data());
    EXPECT_EQ(out[0], 0xFF0A141Eu);
    EXPECT_EQ(out[1], 0u);  // index 5 with 4 entries
}

TEST(Convert, UnsupportedInputWritesNothing)
{
    const uint8_t px[4] = {1, 2, 3, 4};
    // Each call below has one reason to be refused: a bad format, a value outside the known
    // formats, null pixels, a negative or zero width, or a null output. Both words must keep their
    // 7 through all of them.
    uint32_t out[2] = {7, 7};
    Convert_UI32_AARRGGBB(out, VRN_BADFORMAT, 1, 1, px, 0, nullptr);
    Convert_UI32_AARRGGBB(out, VRN_ImageFormat(42), 1, 1, px, 0, nullptr);
    Convert_UI32_AARRGGBB(out, VRN_RGBA8, 1, 1, nullptr, 0, nullptr);
    Convert_UI32_AARRGGBB(out, VRN_RGBA8, -1, 2, px, 0, nullptr);
    Convert_UI32_AARRGGBB(out, VRN_RGBA8, 0, 2, px, 0, nullptr);
    Convert_UI32_AARRGGBB(nullptr, VRN_RGBA8, 1, 1, px, 0, nullptr);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(out[1], 7u);
}

TEST(ConvertLuminance, Formats)
{
    // Brightness is (2 * red + 3 * green + blue + 3) / 6 in integers, where the 3 rounds to
    // nearest. Pure red gives (510 + 3) / 6 = 85, or 0x55. For 16-bit samples the divisor also
    // scales down to 8 bits: 6 * 257 = 1542. Alpha plays no part, in pixels or in palette entries.
    const struct
    {
        const char* what;
        VRN_ImageFormat format;
        std::vector<uint8_t> px;
        uint32_t expected;
    } cases[] = {
        {"white", VRN_RGB8, {255, 255, 255}, 0xFF030201},
        {"green", VRN_RGB8, {0, 255, 0}, 0x80030201},
        {"red", VRN_RGB8, {255, 0, 0}, 0x55030201},
        {"blue", VRN_RGB8, {0, 0, 255}, 0x2B030201},
        {"black", VRN_RGB8, {0, 0, 0}, 0x00030201},
        {"rgba ignores alpha", VRN_RGBA8, {255, 0, 0, 0}, 0x55030201},
        {"rgb16 white", VRN_RGB16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF030201},
        // (2 * 0x80FF + 771) / 1542
        {"rgb16 red", VRN_RGB16, {0x80, 0xFF, 0, 0, 0, 0}, 0x2B030201},
        {"rgba16 green", VRN_RGBA16, {0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, 0x80030201},
        {"grey", VRN_LUMINANCE8, {0x42}, 0x42030201},
        {"grey with alpha", VRN_LUMINANCE_ALPHA8, {0x42, 0}, 0x42030201},
        {"palette entry", VRN_PALETTE8, {1}, uint32_t((2 * 40 + 3 * 50 + 60 + 3) / 6) << 24 | 0x030201},
        {"palette alpha group", VRN_PALETTE8_A, {0}, uint32_t((2 * 10 + 3 * 20 + 30 + 3) / 6) << 24 | 0x030201},
        {"palette beyond", VRN_PALETTE8, {4}, 0x00FFFFFF},
    };
    // The first byte lands in the lowest bits, so 1, 2, 3 reads as 0x030201 under the brightness.
    const uint8_t xyz[3] = {1, 2, 3};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        uint32_t out[2] = {0xDEADBEEF, 0xDEADBEEF};
        ConvertLuminance_UI32_LLZZYYXX(out, xyz, c.format, 1, 1, c.px.data(), 4, kPalette.data());
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(out[1], 0xDEADBEEF);
        ConvertLuminance_UI32_LLZZYYXX(out, nullptr, c.format, 1, 1, c.px.data(), 4, kPalette.data());
        // With null coordinates the low 24 bits are 0. An index past the palette is the exception:
        // it gives 0x00FFFFFF whether or not coordinates are passed, and that value marks the case
        // here.
        uint32_t low = c.expected == 0x00FFFFFF ? 0x00FFFFFF : 0;
        EXPECT_EQ(out[0], (c.expected & 0xFF000000) | low);
    }
}

TEST(ConvertLuminance, OtherFormatsWriteNothing)
{
    const uint8_t px[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (VRN_ImageFormat f : {VRN_BADFORMAT, VRN_LUMINANCE1, VRN_LUMINANCE2, VRN_LUMINANCE4, VRN_LUMINANCE16,
                              VRN_LUMINANCE_ALPHA16, VRN_PALETTE1, VRN_PALETTE2, VRN_PALETTE4, VRN_PALETTE4_A})
    {
        // Four words match the 2 x 2 size, so a write to any pixel would replace a 9.
        uint32_t out[4] = {9, 9, 9, 9};
        ConvertLuminance_UI32_LLZZYYXX(out, nullptr, f, 2, 2, px, 4, kPalette.data());
        for (uint32_t v : out)
            EXPECT_EQ(v, 9u) << "format " << int(f);
    }
}

// Loads a file and converts it to 0xAARRGGBB; empty when loading fails.
std::vector<uint32_t> LoadArgb(const std::string& path, int* palsize)
{
    struct Out
    {
        std::vector<uint32_t> argb;
        int palsize = -1;
    } out;
    // The lambda captures nothing, so that it can be passed as a plain function pointer; its
    // results travel through the cookie instead.
    bool ok = vrnLoadImage(
        path.c_str(), &out,
        [](void* cookie, VRN_ImageFormat format, int w, int h, const void* data, int palsize, const void* palette) {
            Out* o = static_cast<Out*>(cookie);
            // The converter writes w * h values and cannot grow the vector, so the room must exist
            // before the call.
            o->argb.resize(size_t(w * h));
            o->palsize = palsize;
            Convert_UI32_AARRGGBB(o->argb.data(), format, w, h, data, palsize, palette);
        });
    *palsize = out.palsize;
    return ok ? out.argb : std::vector<uint32_t>();
}

// The converters read the loader's layout: an odd-width sub-byte image
// converts to the same pixels that were written.
TEST(Convert, LoadedSubByteImagesRoundTrip)
{
    TempDir dir;
    PngImage s;
    // Five 2-bit pixels take 10 bits, so the second row starts in the middle of a byte once the
    // rows are joined.
    s.width = 5;
    s.height = 3;
    s.colour_type = 3;
    s.depth = 2;
    s.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Two alphas for four colours: entry 1 gets 99, or 0x63, and the last two entries become
    // opaque.
    s.trns = {0, 99};
    s.samples = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
    std::string path = dir.File("p.png");
    ASSERT_TRUE(WritePng(path, s));
    int palsize = 0;
    std::vector<uint32_t> out = LoadArgb(path, &palsize);
    EXPECT_EQ(palsize, 4);
    ASSERT_EQ(out.size(), s.samples.size());
    const uint32_t argb[4] = {0x000A141E, 0x6328323C, 0xFF46505A, 0xFF646E78};
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i], argb[s.samples[i]]) << "pixel " << i;
}

// Pixels that index past the palette still load; they convert to 0.
TEST(Convert, LoadedIndexBeyondPalette)
{
    TempDir dir;
    std::vector<uint8_t> png = PngSignature();
    AddChunk(png, "IHDR", IhdrData(3, 1, 8, 3));
    AddChunk(png, "PLTE", {10, 20, 30, 40, 50, 60});
    // The leading 0 is the row's filter byte; the pixels are 1, 7 and 0, and 7 lies outside the
    // two-entry palette.
    AddChunk(png, "IDAT", Zlib({0, 1, 7, 0}));
    AddChunk(png, "IEND", {});
    std::string path = dir.File("p.png");
    WriteFile(path, std::string(png.begin(), png.end()));
    int palsize = 0;
    EXPECT_EQ(LoadArgb(path, &palsize), std::vector<uint32_t>({0xFF28323C, 0, 0xFF0A141E}));
    EXPECT_EQ(palsize, 2);
}

}  // namespace
