// The terminal text file against what the game's Print writes itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/shot/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/shot/shot.h"

namespace {

struct stat StdoutId()
{
    struct stat st = {};
    fstat(1, &st);
    return st;
}

}  // namespace

TEST(WriteAnsiFile, HoldsExactlyWhatPrintWritesAndLeavesStandardOutputAlone)
{
    // Neighbours that share one colour or the other, glyphs that are
    // control codes, the code page's house and the blank codes.
    const AnsiCell cells[] = {
        {196, 16, 'a', 0}, {196, 16, 1, 0},  {196, 21, 127, 0},  // bottom row
        {16, 196, 0, 0},   {240, 3, 255, 0}, {240, 3, 219, 0},   // top row
    };
    TempDir dir;
    const std::string path = dir.File("frame.ans");
    const struct stat before = StdoutId();
    std::string err;
    ASSERT_TRUE(WriteAnsiFile(path, cells, 3, 2, &err)) << err;
    const struct stat after = StdoutId();
    EXPECT_TRUE(before.st_dev == after.st_dev && before.st_ino == after.st_ino);

    const std::string file = ReadFile(path);
    EXPECT_EQ(file, PrintedFrame(cells, 3, 2));
    // The top row comes first, in the terminal's palette.
    EXPECT_EQ(file.substr(0, 30), "\033[H\033[38;2;0;0;0;48;2;255;0;0m ");
    EXPECT_NE(file.find("\n"), std::string::npos);
}

TEST(WriteAnsiFile, AnUnwritablePathIsReportedAndStandardOutputStays)
{
    const AnsiCell cell = {16, 16, 'x', 0};
    TempDir dir;
    const std::string path = dir.Path() + "/missing/frame.ans";
    const struct stat before = StdoutId();
    std::string err;
    EXPECT_FALSE(WriteAnsiFile(path, &cell, 1, 1, &err));
    EXPECT_NE(err.find(path), std::string::npos) << err;
    const struct stat after = StdoutId();
    EXPECT_TRUE(before.st_dev == after.st_dev && before.st_ino == after.st_ino);
    EXPECT_EQ(access((dir.Path() + "/missing").c_str(), F_OK), -1) << "nothing is made on the way";
}
