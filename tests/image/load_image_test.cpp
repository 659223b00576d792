// Tests of loading PNG files: every format, and damaged or hostile files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "png_writer.h"
#include "tests/sprite/alloc_probe.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes PNG files to a temporary directory, loads them, and compares what the loader hands to its
// callback with the samples that went in. The callback copies its arguments into a record that the
// tests inspect after the load returns, including how often it was called. Well-formed images come
// from a sample list, which also yields the expected bytes; damaged ones are put together chunk by
// chunk. A refused file must return false and leave the call count at 0. The last tests pin the
// size limits and the memory used on refusal.
struct Delivered
{
    int calls = 0;
    VRN_ImageFormat format = VRN_BADFORMAT;
    int width = 0, height = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> palette;
    int palsize = -1;
    bool palette_null = false;
};

void Receive(void* cookie, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
             const void* palette)
{
    Delivered* d = static_cast<Delivered*>(cookie);
    d->calls++;
    d->format = format;
    d->width = width;
    d->height = height;
    // Bits are rounded up once for the whole image, not per row. A 10 x 3 image at 1 bit has 30
    // bits and so 4 bytes, where padded rows would take 6. Multiplying as size_t keeps large
    // images from overflowing int.
    size_t bytes = (size_t(width) * size_t(height) * size_t(GetImageFormatBits(format)) + 7) / 8;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    d->data.assign(p, p + bytes);
    d->palsize = palsize;
    d->palette_null = palette == nullptr;
    if (palette)
    {
        const uint8_t* q = static_cast<const uint8_t*>(palette);
        // Palette entries take four bytes each, the fourth being alpha, although the file stores
        // three bytes per colour.
        d->palette.assign(q, q + 4 * palsize);
    }
}

// The pixel data as it should arrive: sub-byte pixels as one bit stream,
// wider samples in bytes, 16-bit ones big-endian.
std::vector<uint8_t> Expected(const PngImage& s)
{
    std::vector<uint8_t> out;
    if (s.depth < 8)
    {
        // The bytes must start at zero because samples are merged in with OR; unused bits at the
        // end then stay 0.
        out.assign((s.samples.size() * size_t(s.depth) + 7) / 8, 0);
        for (size_t i = 0; i < s.samples.size(); i++)
        {
            size_t bit = i * size_t(s.depth);
            // The first sample goes into the highest bits. At depth 2, sample 5 starts at bit 10,
            // which is byte 1 with a shift of 8 - 2 - 2 = 4. Depths 1, 2 and 4 divide 8, so a
            // sample never spans two bytes.
            out[bit / 8] |= uint8_t(s.samples[i] << (8 - s.depth - bit % 8));
        }
        return out;
    }
    for (unsigned v : s.samples)
    {
        if (s.depth == 16)
            out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

// Deterministic sample values in range for the depth.
std::vector<unsigned> Samples(const PngImage& s, unsigned seed)
{
    // Size, colour type and depth must be set before this is called, since they decide the count
    // and the range.
    std::vector<unsigned> v(size_t(s.width) * size_t(s.height) * size_t(SamplesPerPixel(s.colour_type)));
    unsigned mask = s.depth == 16 ? 0xFFFF : (1u << s.depth) - 1;
    for (size_t i = 0; i < v.size(); i++)
    {
        // Unsigned arithmetic wraps, so a seed gives the same sequence on each run. The lowest
        // bits of such a generator repeat quickly, which is why the next line drops eight of them.
        seed = seed * 1103515245u + 12345u;
        v[i] = (seed >> 8) & mask;
    }
    return v;
}

// Gives each load its own file and a fresh record, so a call counted for one image cannot show up
// in the next, even when a test loads many.
class LoadImage : public ::testing::Test
{
protected:
    Delivered Load(const PngImage& image, bool* ok)
    {
        std::string path = NextPath();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(WritePng(path, image));
        return LoadPath(path, ok);
    }
    Delivered LoadBytes(const std::vector<uint8_t>& bytes, bool* ok)
    {
        std::string path = NextPath();
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return LoadPath(path, ok);
    }
    Delivered LoadPath(const std::string& path, bool* ok)
    {
        Delivered d;
        *ok = vrnLoadImage(path.c_str(), &d, Receive);
        return d;
    }
    std::string NextPath()
    {
        char name[32];
        // The counter keeps names apart within a test: f0.png, f1.png and so on.
        std::snprintf(name, sizeof name, "f%d.png", n_++);
        return dir_.File(name);
    }
    TempDir dir_;
    int n_ = 0;
};

TEST_F(LoadImage, Rgba8ArrivesTopRowFirst)
{
    // Colour type and depth are left at their defaults, which the checks below expect to mean RGBA
    // at 8 bits.
    PngImage s;
    s.width = 2;
    s.height = 2;
    s.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    bool ok = false;
    Delivered d = Load(s, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.format, VRN_RGBA8);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.data, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(d.palsize, 0);
}

TEST_F(LoadImage, OneBitRowsFormOneBitStream)
{
    PngImage s;
    s.width = 10;
    s.height = 3;
    s.colour_type = 0;
    s.depth = 1;
    s.samples = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  //
                 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool ok = false;
    Delivered d = Load(s, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.format, VRN_LUMINANCE1);
    // bits 0 and 9, then the second row from bit 10, the last pixel at bit 29
    EXPECT_EQ(d.data, std::vector<uint8_t>({0x80, 0x70, 0x00, 0x04}));
}

TEST_F(LoadImage, EveryFormatArrivesInItsOwnLayout)
{
    const struct
    {
        int colour_type, depth;
        VRN_ImageFormat format;
    } cases[] = {
        {2, 8, VRN_RGB8},
        {2, 16, VRN_RGB16},
        {6, 8, VRN_RGBA8},
        {6, 16, VRN_RGBA16},
        {0, 1, VRN_LUMINANCE1},
        {0, 2, VRN_LUMINANCE2},
        {0, 4, VRN_LUMINANCE4},
        {0, 8, VRN_LUMINANCE8},
        {0, 16, VRN_LUMINANCE16},
        {4, 8, VRN_LUMINANCE_ALPHA8},
        {4, 16, VRN_LUMINANCE_ALPHA16},
        {3, 1, VRN_PALETTE1},
        {3, 2, VRN_PALETTE2},
        {3, 4, VRN_PALETTE4},
        {3, 8, VRN_PALETTE8},
    };
    // Interlacing changes the order of pixels in the file but not in the delivered data, so both
    // settings share one expected result. The widths are all odd, so below 8 bits no row ends on a
    // byte boundary and rows must be joined bit by bit.
    for (bool interlaced : {false, true})
        for (const auto& c : cases)
            for (int width : {1, 3, 7, 13})
            {
                SCOPED_TRACE("type " + std::to_string(c.colour_type) + " depth " + std::to_string(c.depth) + " width " +
                             std::to_string(width) + (interlaced ? " interlaced" : ""));
                PngImage s;
                s.width = width;
                s.height = 5;
                s.colour_type = c.colour_type;
                s.depth = c.depth;
                s.interlaced = interlaced;
                if (c.colour_type == 3)
                    s.palette.assign(size_t(3) << c.depth, 0x40);
                s.samples = Samples(s, unsigned(width * 31 + c.depth));
                bool ok = false;
                Delivered d = Load(s, &ok);
                ASSERT_TRUE(ok);
                EXPECT_EQ(d.format, c.format);
                EXPECT_EQ(d.width, width);
                EXPECT_EQ(d.height, 5);
                EXPECT_EQ(d.data, Expected(s));
            }
}

TEST_F(LoadImage, SixteenBitSamplesAreBigEndian)
{
    PngImage s;
    s.colour_type = 2;
    s.depth = 16;
    // One RGB pixel. The two bytes of the first two samples differ, so swapped bytes could not
    // pass.
    s.samples = {0x1234, 0xABCD, 0x00FF};
    bool ok = false;
    Delivered d = Load(s, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.format, VRN_RGB16);
    EXPECT_EQ(d.data, std::vector<uint8_t>({0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}));
}

TEST_F(LoadImage, PaletteWithoutTransparencyIsOpaque)
{
    PngImage s;
    s.width = 16;
    s.colour_type = 3;
    s.depth = 8;
    for (int i = 0; i < 16; i++)
    {
        s.palette.insert(s.palette.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)});
        // Indices run backwards from 15, so a pixel's index never equals its position.
        s.samples.push_back(unsigned(15 - i));
    }
    bool ok = false;
    Delivered d = Load(s, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.format, VRN_PALETTE8);
    // The loop below reads four bytes for each of 16 entries, so a shorter palette has to stop the
    // test here.
    ASSERT_EQ(d.palsize, 16);
    for (int i = 0; i < 16; i++)
    {
        EXPECT_EQ(d.palette[4 * i + 0], i);
        EXPECT_EQ(d.palette[4 * i + 1], 2 * i);
        EXPECT_EQ(d.palette[4 * i + 2], 255 - i);
        EXPECT_EQ(d.palette[4 * i + 3], 255);
    }
    EXPECT_EQ(d.data, Expected(s));
}

TEST_F(LoadImage, PaletteTakesAlphaFromTransparencyChunk)
{
    PngImage s;
    s.width = 5;
    s.colour_type = 3;
    s.depth = 4;
    s.palette = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52};
    // Three alphas for five colours: the remaining two must become 255. The presence of this chunk
    // also selects the palette format with alpha.
    s.trns = {0, 128, 7};
    s.samples = {0, 1, 2, 3, 4};
    bool ok = false;
    Delivered d = Load(s, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.format, VRN_PALETTE4_A);
    ASSERT_EQ(d.palsize, 5);
    EXPECT_EQ(d.palette,
              std::vector<uint8_t>({10, 11, 12, 0, 20, 21, 22, 128, 30, 31, 32, 7, 40, 41, 42, 255, 50, 51, 52, 255}));
    // Five 4-bit pixels fill two and a half bytes, and the last half byte is 0.
    EXPECT_EQ(d.data, std::vector<uint8_t>({0x01, 0x23, 0x40}));
}

// The header is not matched against the scanlines, which lets callers announce sizes or types the
// data does not fit. Each scanline must already begin with its filter byte, and no palette chunk
// is written.
std::vector<uint8_t> RawPng(uint32_t width, uint32_t height, int depth, int colour_type,
                            const std::vector<uint8_t>& scanlines)
{
    std::vector<uint8_t> png = PngSignature();
    AddChunk(png, "IHDR", IhdrData(width, height, depth, colour_type));
    AddChunk(png, "IDAT", Zlib(scanlines));
    AddChunk(png, "IEND", {});
    return png;
}

TEST_F(LoadImage, RefusesBadFiles)
{
    PngImage s;
    s.width = 4;
    s.height = 4;
    s.samples = std::vector<unsigned>(64, 200);
    std::string good_path = dir_.File("good.png");
    ASSERT_TRUE(WritePng(good_path, s));
    const std::string good_text = ReadFile(good_path);
    const std::vector<uint8_t> good(good_text.begin(), good_text.end());
    // a grey 8-bit 2 x 2 image, filter byte 0 per row
    const std::vector<uint8_t> grey = {0, 1, 2, 0, 3, 4};
    // Shows that a file built this way loads when nothing is wrong with it, so the refusals below
    // come from the damage and not from the construction.
    ASSERT_TRUE([&] {
        bool ok = false;
        Delivered d = LoadBytes(RawPng(2, 2, 8, 0, grey), &ok);
        return ok && d.data == std::vector<uint8_t>({1, 2, 3, 4});
    }());

    // Takes the bytes by value, so cutting leaves the caller's vector whole for the next case.
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    std::vector<uint8_t> bad_crc = good;
    bad_crc[bad_crc.size() - 20] ^= 0x55;  // inside the IDAT data
    std::vector<uint8_t> bad_zlib = PngSignature();
    AddChunk(bad_zlib, "IHDR", IhdrData(2, 2, 8, 0));
    // Begins with a valid zlib header, so the failure comes while unpacking and not at the header.
    AddChunk(bad_zlib, "IDAT", {0x78, 0x9c, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    AddChunk(bad_zlib, "IEND", {});
    std::vector<uint8_t> unknown_critical = PngSignature();
    AddChunk(unknown_critical, "IHDR", IhdrData(2, 2, 8, 0));
    // In PNG a capital first letter marks a chunk as critical, and a reader that does not know it
    // may not skip it.
    AddChunk(unknown_critical, "QUUX", {1, 2, 3});
    AddChunk(unknown_critical, "IDAT", Zlib(grey));
    AddChunk(unknown_critical, "IEND", {});
    // Four bytes leave the first row and just the filter byte of the second.
    std::vector<uint8_t> short_data = RawPng(2, 2, 8, 0, cut(grey, 4));
    // PNG defines row filters 0 to 4, so 9 is unknown.
    std::vector<uint8_t> bad_filter = RawPng(2, 2, 8, 0, {9, 1, 2, 9, 3, 4});
    std::vector<uint8_t> no_plte = RawPng(2, 2, 8, 3, grey);
    // headers announcing far more than the file holds
    std::vector<uint8_t> many = RawPng(10000, 10000, 8, 6, grey);
    // At 8 bytes per pixel this comes to nearly 2^65 bytes, more than a 64-bit size can hold, so a
    // size computed without a check would wrap.
    std::vector<uint8_t> enormous = RawPng(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, grey);
    std::vector<uint8_t> zero_width = RawPng(0, 2, 8, 0, grey);

    // The cuts follow the PNG layout: the signature is 8 bytes, byte 20 lies inside the header's
    // data, and the end chunk is 12 bytes, made of length, type and checksum with no data.
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty file", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"signature only", cut(good, 8)},
        {"cut in the header", cut(good, 20)},
        {"cut in the data", cut(good, good.size() - 20)},
        {"no end chunk", cut(good, good.size() - 12)},
        {"bad crc", bad_crc},
        {"corrupt zlib stream", bad_zlib},
        {"unknown critical chunk", unknown_critical},
        {"too little image data", short_data},
        {"unknown row filter", bad_filter},
        {"palette image without palette", no_plte},
        {"RGB at 4 bits", RawPng(2, 2, 4, 2, grey)},
        {"palette at 16 bits", RawPng(2, 2, 16, 3, grey)},
        {"colour type 5", RawPng(2, 2, 8, 5, grey)},
        {"100 million pixels", many},
        {"2^31 - 1 square", enormous},
        {"zero width", zero_width},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as true so that the false must come from the loader.
        bool ok = true;
        Delivered d = LoadBytes(c.file, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(d.calls, 0);
    }
}

TEST_F(LoadImage, MissingFile)
{
    Delivered d;
    EXPECT_FALSE(vrnLoadImage(dir_.File("absent.png").c_str(), &d, Receive));
    // A directory exists but is no image; it and a null path must be refused like a missing file.
    EXPECT_FALSE(vrnLoadImage(dir_.Path().c_str(), &d, Receive));
    EXPECT_FALSE(vrnLoadImage(nullptr, &d, Receive));
    EXPECT_EQ(d.calls, 0);
}

TEST_F(LoadImage, SizeLimits)
{
    // Complete 1-bit images: only the limits can refuse them.
    const struct
    {
        uint32_t width, height;
        bool loads;
    } cases[] = {
        {16384, 2, true},  {16385, 1, false},  {1, 16384, true},
        {1, 16385, false}, {8192, 8192, true}, {8193, 8192, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // One filter byte plus the pixels packed into whole bytes: a width of 16385 needs 1 + 2049
        // = 2050.
        size_t row = 1 + (c.width + 7) / 8;
        std::vector<uint8_t> scanlines(row * c.height, 0);
        // Starts as the opposite of the expected result, so an unset value would fail.
        bool ok = !c.loads;
        Delivered d = LoadBytes(RawPng(c.width, c.height, 1, 0, scanlines), &ok);
        EXPECT_EQ(ok, c.loads);
        EXPECT_EQ(d.calls, c.loads ? 1 : 0);
        if (c.loads)
        {
            EXPECT_EQ(d.data.size(), (size_t(c.width) * c.height + 7) / 8);
        }
    }
}

// Headers within the limits whose pixels could not fit in the file: refused
// before a pixel buffer is made.
TEST_F(LoadImage, SmallFileCannotAnnounceHugeImage)
{
    if (!AllocProbe::Available())
        GTEST_SKIP() << "needs the sanitizer allocator";
    const struct
    {
        uint32_t width, height;
        int depth, colour_type;
    } cases[] = {{8192, 8192, 16, 6}, {16384, 4096, 8, 0}, {4096, 4096, 1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<uint8_t> png = RawPng(c.width, c.height, c.depth, c.colour_type, std::vector<uint8_t>(64, 0));
        // Made after the PNG bytes are built, right before the load it is to measure.
        AllocProbe probe;
        bool ok = true;
        Delivered d = LoadBytes(png, &ok);
        EXPECT_FALSE(ok);
        EXPECT_LT(probe.Largest(), size_t(1) << 20);
    }
}

TEST_F(LoadImage, LargestSideLoads)
{
    PngImage s;
    s.width = 16384;
    s.height = 2;
    s.colour_type = 0;
    s.depth = 1;
    // Varied samples check the content at the longest allowed side, where the limits test uses
    // blank images and checks the size alone.
    s.samples = Samples(s, 5);
    bool ok = false;
    Delivered d = Load(s, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.data, Expected(s));
}

}  // namespace
