// Opening content files: only regular files, never waiting on the open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/stream.h"
#include "tests/support/temp_dir.h"

// Runs OpenRegularFile over a plain file, a FIFO, a directory, a device and a missing path, and
// checks that the file reads back and the others return null with their reason in errno. The FIFO
// has no writer, so an ordinary blocking open for reading would hang the test.
TEST(OpenRegularFile, OpensRegularFilesAndRefusesEverythingElse)
{
    TempDir dir;
    WriteFile(dir.File("file"), "content");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    const struct
    {
        std::string path;
        int err;  // 0: opens
    } cases[] = {
        {dir.File("file"), 0},           {dir.File("fifo"), NOT_REGULAR_FILE}, {dir.Path(), NOT_REGULAR_FILE},
        {"/dev/null", NOT_REGULAR_FILE}, {dir.File("missing"), ENOENT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Cleared so that a code left by the row before cannot satisfy the errno check below.
        errno = 0;
        FILE* f = OpenRegularFile(c.path.c_str());
        if (c.err == 0)
        {
            ASSERT_NE(f, nullptr);
            char buf[16] = {};
            EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 7u) << "the file reads to its end";
            EXPECT_EQ(std::string(buf), "content");
            std::fclose(f);
        }
        else
        {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(errno, c.err);
        }
    }
    EXPECT_STREQ(DescribeOpenFailure(NOT_REGULAR_FILE), "not a regular file");
    EXPECT_STREQ(DescribeOpenFailure(ENOENT), "No such file or directory");
}
