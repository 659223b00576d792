// Every file the generator writes goes through one helper: the file is
// replaced whole or left as it was, and no temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/temp_dir.h"
#include "tools/gen/gen.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(AtomicWrite, ReplacesAFileWholeOrLeavesItAsItWas)
{
    // Half the new bytes, then a failure with a reason.
    auto half_then_fail = [](FILE* f) {
        fputs("ne", f);
        errno = EIO;
        return false;
    };
    const struct
    {
        const char* name;
        std::function<bool(FILE*)> write;
        const char* left;  // what the file holds afterwards
        const char* why;   // after "cannot write PATH: ", empty when the write succeeds
    } cases[] = {
        {"written", [](FILE* f) { return fputs("new", f) >= 0; }, "new", ""},
        {"the write fails", half_then_fail, "old", "Input/output error"},
        {"the write fails without a reason",
         [](FILE*) {
             errno = 0;
             return false;
         },
         "old", "the write failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("file");
        WriteFile(path, "old");
        std::string err;
        EXPECT_EQ(WriteAtomically(path, c.write, &err), !*c.why);
        EXPECT_EQ(err, *c.why ? "cannot write " + path + ": " + c.why : "");
        EXPECT_EQ(ReadFile(path), c.left);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"file"}) << "a temporary file stayed";
    }
}

TEST(AtomicWrite, ANewFileHasTheModeFopenGives)
{
    TempDir dir;
    FILE* f = fopen(dir.File("by_fopen").c_str(), "wb");
    ASSERT_TRUE(f);
    fclose(f);
    std::string err;
    ASSERT_TRUE(WriteBytesAtomically(dir.File("new"), "x", 1, &err)) << err;
    struct stat by_fopen, written;
    ASSERT_EQ(stat(dir.File("by_fopen").c_str(), &by_fopen), 0);
    ASSERT_EQ(stat(dir.File("new").c_str(), &written), 0);
    EXPECT_EQ(written.st_mode, by_fopen.st_mode);
}

TEST(AtomicWrite, WhatCannotBeReplacedIsLeftAlone)
{
    TempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string err;
    EXPECT_FALSE(WriteBytesAtomically(fifo, "x", 1, &err));
    EXPECT_EQ(err, "cannot write " + fifo + ": not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));

    const std::string nowhere = dir.Path() + "/missing/file";
    EXPECT_FALSE(WriteBytesAtomically(nowhere, "x", 1, &err));
    EXPECT_EQ(err, "cannot write " + nowhere + ": No such file or directory");

    // A write that throws leaves the file and no temporary file either.
    const std::string path = dir.File("file");
    WriteFile(path, "old");
    EXPECT_THROW(WriteAtomically(
                     path, [](FILE*) -> bool { throw std::runtime_error("out of memory"); }, &err),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(path), "old");
    std::vector<std::string> names = Names(dir.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo", "file"}));
}
