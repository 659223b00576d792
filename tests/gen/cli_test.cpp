// The generator program as ./play runs it.
#include "generated.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(GeneratorProgram, SameSeedGivesTheSameBytesAndAnotherSeedAnotherWorld)
{
    std::string a = MakeTempDir(), b = MakeTempDir(), c = MakeTempDir();
    ASSERT_EQ(RunGenerator({"--out", a, "--seed", "42"}), 0);
    ASSERT_EQ(RunGenerator({"--out", b, "--seed", "42"}), 0);
    ASSERT_EQ(RunGenerator({"--out", c, "--seed", "43"}), 0);
    auto ta = ReadTree(a), tb = ReadTree(b), tc = ReadTree(c);
    for (const char* f : {"vrn/game.vrn", "sprites/player.xp", "icons/app.png", "meshes/pine.ply",
                          "fonts/cp437_08x08.png", "fonts/cp437_32x32.png"})
        EXPECT_TRUE(ta.count(f)) << f;
    ASSERT_EQ(ta.size(), tb.size());
    for (const auto& [name, bytes] : ta)
        EXPECT_TRUE(tb.count(name) && tb[name] == bytes) << name << " differs between two runs";
    EXPECT_NE(ta["vrn/game.vrn"], tc["vrn/game.vrn"]);
}

TEST(GeneratorProgram, SizeOptionSetsThePatchCount)
{
    std::string d = MakeTempDir();
    ASSERT_EQ(RunGenerator({"--out", d, "--size", "136", "--seed", "3"}), 0);
    std::vector<unsigned char> data = ReadBytes(d + "/vrn/game.vrn");
    ASSERT_GE(data.size(), 16u);
    // The patch count is a little-endian number at offset 8: 136 * 136 = 18496 = 0x4840 is stored
    // as 40 48 00 00. The top byte is cast before its shift because a value of 128 or more would
    // not fit a signed int.
    uint32_t count = data[8] | data[9] << 8 | data[10] << 16 | (uint32_t)data[11] << 24;
    EXPECT_EQ(count, 136u * 136u);
}

TEST(GeneratorProgram, RefusesBadArgumentsWithoutWriting)
{
    std::string d = MakeTempDir();
    struct Case
    {
        std::vector<std::string> args;
    } cases[] = {
        {{}},                                           // no output directory
        {{"--out"}},                                    // option without its value
        {{"--out", d + "/x", "--size", "127"}},         // smaller than the world's design
        {{"--out", d + "/x", "--size", "12abc"}},       // not a number
        {{"--out", d + "/x", "--seed", "-1"}},          // negative seed
        {{"--out", d + "/x", "--seed", "4294967296"}},  // beyond 32 bits
        {{"--out", d + "/x", "--colour", "red"}},       // unknown option
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RunGenerator(c.args), 2) << (c.args.empty() ? std::string("(none)") : c.args.back());
        // The cases share this path, so a directory left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(d + "/x"));
    }
}

TEST(GeneratorProgram, ReportsAnOutputDirectoryItCannotCreate)
{
    // A regular file takes the place of a parent directory, so no path below it can be created.
    std::string d = MakeTempDir();
    FILE* f = fopen((d + "/file").c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    EXPECT_EQ(RunGenerator({"--out", d + "/file/content"}), 1);
}

// --update, as ./play runs it, writes the content only when it is not whole
// (what counts as whole is the stamp's test), and then says why; what it
// writes is whole again.
TEST(GeneratorProgram, UpdateWritesTheContentOnlyWhenItIsNotWhole)
{
    const std::string d = MakeTempDir() + "/content";
    std::string out;
    ASSERT_EQ(RunGenerator({"--update", "--out", d}, &out), 0);
    EXPECT_EQ(out.rfind("vornic-gen: writing the content into " + d + " (" + d + "/vornic-gen.stamp: No such file", 0),
              0u)
        << out;
    const auto tree = ReadTree(d);
    EXPECT_TRUE(tree.count("vornic-gen.stamp"));

    // Whole: nothing is said and nothing written (a file written anew is a
    // new file under the old name).
    struct stat before, after;
    ASSERT_EQ(stat((d + "/vrn/game.vrn").c_str(), &before), 0);
    out.clear();
    ASSERT_EQ(RunGenerator({"--out", d, "--update"}, &out), 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(stat((d + "/vrn/game.vrn").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the game data was written again";

    fs::resize_file(d + "/vrn/game.vrn", 1 << 20);
    out.clear();
    ASSERT_EQ(RunGenerator({"--update", "--out", d}, &out), 0);
    EXPECT_EQ(out, "vornic-gen: writing the content into " + d + " (" + d + "/vrn/game.vrn is not what was written)\n");
    EXPECT_TRUE(ReadTree(d) == tree) << "not the content it was";
}
