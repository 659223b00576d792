// The terrain section of the game data file, through real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "terrain/terrain.h"
#include "helpers.h"

namespace {

// unique_ptr skips the deleter when it holds null, so a failed fopen never reaches fclose.
struct FileCloser
{
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

using Bytes = std::vector<uint8_t>;

// Needs a running test, since current_test_info() is null outside one. The test's name in the path
// keeps tests that pass the same short name from sharing a file.
std::string TempPath(const char* name)
{
    return testing::TempDir() + "terrain_" + name + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".vrn";
}

void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Lowest byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Builds 16 bytes: four characters of magic without a terminator, then three 32-bit words. magic
// must point to at least four characters.
Bytes Header(uint32_t count, uint32_t size = 16, uint32_t spare = 0, const char* magic = "VRNT")
{
    Bytes b(magic, magic + 4);
    Put32(b, size);
    Put32(b, count);
    Put32(b, spare);
    return b;
}

// Takes 8 + 128 + 50 + 2 = 188 bytes in the file. Append writes it field by field, so padding and
// host byte order never reach the file.
struct Record
{
    int32_t x, y;
    uint16_t visual[64];
    uint16_t height[25];
    uint16_t diag;
};

Record MakeRecord(int32_t x, int32_t y, uint16_t seed)
{
    Record r{x, y, {}, {}, uint16_t(seed * 31 + 7)};
    // Values rise with i, so a shifted or swapped entry shows. The largest, at i = 63, is seed +
    // 189 + 32256, which fits 16 bits for the small seeds used here.
    for (int i = 0; i < 64; i++)
        r.visual[i] = uint16_t(seed + 3 * i + (i << 9));
    // Heights rise strictly with i, so the lowest is at index 0 and the highest at 24. Seed 5
    // gives 50 up to 50 + 97 * 24 = 2378.
    for (int i = 0; i < 25; i++)
        r.height[i] = uint16_t(seed * 10 + 97 * i);
    return r;
}

// The order of these writes is the record layout: x at offset 0, y at 4, visuals at 8, heights at
// 136, diag at 186.
void Append(Bytes& b, const Record& r)
{
    Put32(b, uint32_t(r.x));
    Put32(b, uint32_t(r.y));
    for (uint16_t v : r.visual)
        Put16(b, v);
    for (uint16_t h : r.height)
        Put16(b, h);
    Put16(b, r.diag);
}

// Closes the file after writing, which flushes it, and opens it again for reading, so the loader
// starts at byte 0. The caller owns the returned handle.
FilePtr WriteFile(const std::string& path, const Bytes& b)
{
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    // data() of an empty vector may be null, so the empty case writes nothing and leaves a file of
    // zero length.
    if (!b.empty())
        fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return FilePtr(fopen(path.c_str(), "rb"));
}

Bytes ReadFile(const std::string& path)
{
    FilePtr f(fopen(path.c_str(), "rb"));
    Bytes b;
    // An int, not a byte, so that a stored 0xFF stays distinct from EOF.
    int c;
    while ((c = fgetc(f.get())) != EOF)
        b.push_back(uint8_t(c));
    return b;
}

TEST(TerrainFile, CountZeroGivesEmptyTerrain)
{
    Bytes b = Header(0, 16, 0xDEADBEEF);  // the fourth word is ignored
    // One byte past the section: the loader must stop at offset 16 and leave it for the next
    // reader.
    b.push_back('M');
    FilePtr f = WriteFile(TempPath("empty"), b);
    TerrainPtr t(LoadTerrain(f.get()));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->levels, -1);
    EXPECT_EQ(GetTerrainPatches(t.get()), 0);
    EXPECT_EQ(ftell(f.get()), 16);
    EXPECT_EQ(fgetc(f.get()), 'M');
}

TEST(TerrainFile, OneRecordLoadsAsStored)
{
    const Record r = MakeRecord(3, -2, 5);
    Bytes b = Header(1, 16, 77);
    Append(b, r);
    // 16 header bytes and one record of 188.
    ASSERT_EQ(b.size(), 204u);
    b.push_back('N');  // the next section
    FilePtr f = WriteFile(TempPath("one"), b);
    TerrainPtr t(LoadTerrain(f.get()));
    ASSERT_TRUE(t);
    EXPECT_EQ(ftell(f.get()), 204);
    EXPECT_EQ(fgetc(f.get()), 'N');
    int base[2];
    GetTerrainBase(t.get(), base);
    // The base comes back as the lone patch's position negated: (3, -2) gives (-3, 2).
    EXPECT_EQ(base[0], -3);
    EXPECT_EQ(base[1], 2);
    EXPECT_EQ(GetTerrainPatches(t.get()), 1);
    Patch* p = GetTerrainPatch(t.get(), 3, -2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(GetTerrainHeightMap(p), r.height, sizeof r.height), 0);
    EXPECT_EQ(memcmp(GetTerrainVisualMap(p), r.visual, sizeof r.visual), 0);
    EXPECT_EQ(GetTerrainDiag(p), r.diag);
    uint16_t lo, hi;
    GetTerrainLimits(p, &lo, &hi);
    // MakeRecord's heights rise with the index, so the limits are the first and last samples.
    EXPECT_EQ(lo, r.height[0]);
    EXPECT_EQ(hi, r.height[24]);
}

TEST(TerrainFile, DamagedSectionsAreRefused)
{
    Bytes good_two = Header(2);
    Append(good_two, MakeRecord(0, 0, 1));
    Append(good_two, MakeRecord(1, 0, 2));
    Bytes truncated = good_two;
    // Leaves 391 of 392 bytes, so the last record lacks the high byte of its diag.
    truncated.resize(truncated.size() - 1);
    Bytes huge = Header(0xFFFFFFFFu);
    Append(huge, MakeRecord(0, 0, 1));
    Bytes large = Header(0x7FFFFFFFu);
    Bytes far = Header(2);
    Append(far, MakeRecord(0, 0, 1));
    // Both coordinates sit at the ends of the int32 range, far from the first record at (0, 0).
    // The minimum is spelled as a difference because 2147483648 does not fit an int.
    Append(far, MakeRecord(-2147483647 - 1, 2147483647, 2));
    const struct Case
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"nothing", {}},
        {"short header", Bytes(good_two.begin(), good_two.begin() + 15)},
        {"magic", Header(0, 16, 0, "VRNX")},
        {"header size", Header(0, 20)},
        {"truncated record", truncated},
        {"header only, count 1", Header(1)},
        {"count beyond the data", huge},
        {"large count, no data", large},
        {"coordinates out of range", far},
    };
    // The cases share one path, which works because f closes at the end of a pass, before the next
    // pass rewrites the file.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FilePtr f = WriteFile(TempPath("bad"), c.bytes);
        EXPECT_EQ(LoadTerrain(f.get()), nullptr);
    }
    EXPECT_EQ(LoadTerrain(nullptr), nullptr);
    // The undamaged bytes that the truncated and short header cases were cut from do load, so
    // those refusals come from the cut.
    FilePtr ok = WriteFile(TempPath("good"), good_two);
    TerrainPtr t(LoadTerrain(ok.get()));
    ASSERT_TRUE(t);
    EXPECT_EQ(GetTerrainPatches(t.get()), 2);
}

TEST(TerrainFile, RepeatedRecordOverwrites)
{
    // Three records but two positions: the third lands on (4, 4) again, so the patch count is 2
    // and the later data wins.
    Bytes b = Header(3);
    Append(b, MakeRecord(4, 4, 1));
    Append(b, MakeRecord(5, 4, 2));
    const Record last = MakeRecord(4, 4, 3);
    Append(b, last);
    FilePtr f = WriteFile(TempPath("repeat"), b);
    TerrainPtr t(LoadTerrain(f.get()));
    ASSERT_TRUE(t);
    EXPECT_EQ(GetTerrainPatches(t.get()), 2);
    Patch* p = GetTerrainPatch(t.get(), 4, 4);
    EXPECT_EQ(memcmp(p->height, last.height, sizeof last.height), 0);
    EXPECT_EQ(p->diag, last.diag);
    EXPECT_EQ(CheckTree(t.get()), "");
}

TEST(TerrainFile, SavedBytesAreLittleEndianRecords)
{
    TerrainPtr t(CreateTerrain(0x1234));
    Patch* p = GetTerrainPatch(t.get(), 0, 0);
    p->visual[0] = 0xA1B2;
    p->visual[63] = 0x0102;
    SetTerrainDiag(p, 0x8001);
    // Adding a neighbour can change heights and diagonals of patches already there, so the
    // expected records are copied from p and q after this call.
    Patch* q = AddTerrainPatch(t.get(), -1, 2, 0x1234);
    ASSERT_NE(q, nullptr);
    const std::string path = TempPath("save");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(SaveTerrain(t.get(), f));
    fclose(f);
    const Bytes b = ReadFile(path);
    ASSERT_EQ(b.size(), 16u + 2 * 188);
    Bytes want = Header(2);
    // Slot order: (0,0) lies in the lower half of the root, (-1,2) above.
    Record r0{0, 0, {}, {}, p->diag}, r1{-1, 2, {}, {}, q->diag};
    memcpy(r0.visual, p->visual, sizeof r0.visual);
    memcpy(r0.height, p->height, sizeof r0.height);
    memcpy(r1.visual, q->visual, sizeof r1.visual);
    memcpy(r1.height, q->height, sizeof r1.height);
    Append(want, r0);
    Append(want, r1);
    EXPECT_EQ(b, want);
    EXPECT_EQ(b[16 + 8], 0xB2);
    EXPECT_EQ(b[16 + 9], 0xA1);
    // Offset 136 is where the heights start, after 8 bytes of position and 128 of visuals. The low
    // byte of 0x1234 comes first.
    EXPECT_EQ(b[16 + 136], 0x34);
    EXPECT_EQ(b[16 + 188 + 0], 0xFF);  // x = -1
    EXPECT_EQ(b[16 + 188 + 3], 0xFF);

    EXPECT_FALSE(SaveTerrain(nullptr, stdout));
    EXPECT_FALSE(SaveTerrain(t.get(), nullptr));
    TerrainPtr empty(CreateTerrain(-1));
    f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(SaveTerrain(empty.get(), f));
    fclose(f);
    // An empty terrain still writes a full header, with count 0.
    EXPECT_EQ(ReadFile(path), Header(0));
}

TEST(TerrainFile, RoundTripKeepsPatches)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pos(-20, 20), height(0, 60000), any(0, 65535);
    TerrainPtr t(CreateTerrain(-1));
    for (int i = 0; i < 120; i++)
    {
        // 120 draws over 41 x 41 positions can repeat, so the checks below take the count from the
        // terrain, not from the loop. The result is used at once, so a repeat must also yield a
        // patch.
        Patch* p = AddTerrainPatch(t.get(), pos(rng), pos(rng), height(rng));
        for (int k = 0; k < 64; k++)
            p->visual[k] = uint16_t(any(rng));
        if (i % 3 == 0)
            SetHeights(p, [&](int, int) { return height(rng); });
    }
    const std::string path = TempPath("round");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(SaveTerrain(t.get(), f));
    // Closing flushes the data, without which the size check and the load could see a short file.
    fclose(f);
    EXPECT_EQ(ReadFile(path).size(), 16u + 188u * GetTerrainPatches(t.get()));
    FilePtr in(fopen(path.c_str(), "rb"));
    TerrainPtr back(LoadTerrain(in.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(CheckTree(back.get()), "");
    ASSERT_EQ(GetTerrainPatches(back.get()), GetTerrainPatches(t.get()));
    for (int y = -20; y <= 20; y++)
        for (int x = -20; x <= 20; x++)
        {
            Patch* a = GetTerrainPatch(t.get(), x, y);
            Patch* b = GetTerrainPatch(back.get(), x, y);
            // A position must be filled in both terrains or in neither; after this, testing a
            // alone is enough.
            ASSERT_EQ(a == nullptr, b == nullptr) << x << "," << y;
            if (!a)
                continue;
            EXPECT_EQ(memcmp(a->height, b->height, sizeof a->height), 0) << x << "," << y;
            EXPECT_EQ(memcmp(a->visual, b->visual, sizeof a->visual), 0) << x << "," << y;
            EXPECT_EQ(a->flags, b->flags) << x << "," << y;
            EXPECT_EQ(a->lo, b->lo);
            EXPECT_EQ(a->hi, b->hi);
        }
}

// Diagonals follow the last record among the patches touching a cell: a
// stored bit survives when its own patch comes last.
TEST(TerrainFile, StoredDiagonalOfTheLastRecordStays)
{
    Bytes b = Header(2);
    Record first = MakeRecord(0, 0, 1), second = MakeRecord(1, 0, 2);
    // Cells at x = 3 hold bits 3, 7, 11 and 15, together 0x8888. Starting from all bits set, first
    // must end as 0x7777.
    first.diag = 0xFFFF;
    second.diag = 0x0000;
    // Equal heights on both sides leave nothing for stitching to change, so the diagonals alone
    // decide the outcome.
    for (uint16_t& h : first.height)
        h = 100;
    for (uint16_t& h : second.height)
        h = 100;
    Append(b, first);
    Append(b, second);
    FilePtr f = WriteFile(TempPath("diag"), b);
    TerrainPtr t(LoadTerrain(f.get()));
    ASSERT_TRUE(t);
    // Flat: the second record recomputes first's cells at x = 3 to clear.
    EXPECT_EQ(GetTerrainDiag(GetTerrainPatch(t.get(), 0, 0)), 0xFFFF & ~0x8888);
    EXPECT_EQ(GetTerrainDiag(GetTerrainPatch(t.get(), 1, 0)), 0);
}

}  // namespace

namespace {

// Diagonals computed from stitched heights come back the same wherever a
// cell's touching patches all exist, whatever the record order.
TEST(TerrainFile, RuleDiagonalsSurviveInsideTheTerrain)
{
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> height(0, 5000);
    std::vector<std::pair<int, int>> order;
    for (int y = -3; y <= 3; y++)
        for (int x = -3; x <= 3; x++)
            order.push_back({x, y});
    // Shuffled, so patches are added and stitched in an order unrelated to the slot order in which
    // they are saved and loaded.
    std::shuffle(order.begin(), order.end(), rng);
    TerrainPtr t(CreateTerrain(-1));
    for (const auto& c : order)
        AddTerrainPatch(t.get(), c.first, c.second, height(rng));
    const std::string path = TempPath("rule");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(SaveTerrain(t.get(), f));
    fclose(f);
    FilePtr in(fopen(path.c_str(), "rb"));
    TerrainPtr back(LoadTerrain(in.get()));
    ASSERT_TRUE(back);
    int inner = 0;
    for (const auto& c : order)
    {
        Patch* a = GetTerrainPatch(t.get(), c.first, c.second);
        // 0xFF means all eight neighbours exist. Patches on the rim lack some, and their diagonals
        // may differ after loading.
        if (a->flags != 0xFF)
            continue;
        inner++;
        EXPECT_EQ(GetTerrainDiag(GetTerrainPatch(back.get(), c.first, c.second)), GetTerrainDiag(a))
            << c.first << "," << c.second;
    }
    // The 7 x 7 block has a rim one patch wide, which leaves 5 x 5. This also proves the loop did
    // not skip everything.
    EXPECT_EQ(inner, 25);
}

}  // namespace
