// Directory listing and the current directory on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {
// Lists a temporary directory through callbacks, then changes and reads back the current
// directory. The listing calls a function per entry with a cookie that carries the test's own
// state, and the function's result decides whether it goes on. Collect gathers names and kinds
// into a map, while StopAtOnce counts its calls and ends the listing at the first.
bool Collect(VRN_DirItem item, const char* name, void* cookie)
{
    (*(std::map<std::string, int>*)cookie)[name] = item;
    return true;
}

bool StopAtOnce(VRN_DirItem, const char*, void* cookie)
{
    ++*(int*)cookie;
    return false;
}
}  // namespace

TEST(ListDir, ReportsDirectoriesAndRegularFilesOnly)
{
    TempDir d;
    WriteFile(d.File("a.png"), "");
    WriteFile(d.File("b.txt"), "");
    mkdir(d.File("sub").c_str(), 0755);
    // The link points at a regular file, yet it is left out like the fifo.
    symlink("a.png", d.File("link").c_str());
    mkfifo(d.File("fifo").c_str(), 0644);

    std::map<std::string, int> seen;
    EXPECT_EQ(vrnListDir(d.Path().c_str(), Collect, &seen), 5);
    EXPECT_EQ(seen, (std::map<std::string, int>{
                        {".", VRN_DIR}, {"..", VRN_DIR}, {"sub", VRN_DIR}, {"a.png", VRN_FILE}, {"b.txt", VRN_FILE}}));
    // Without a callback the entries are still counted.
    EXPECT_EQ(vrnListDir(d.Path().c_str(), nullptr, nullptr), 5);

    int calls = 0;
    // The entry at which the callback stops is not counted.
    EXPECT_EQ(vrnListDir(d.Path().c_str(), StopAtOnce, &calls), 0);
    EXPECT_EQ(calls, 1);
}

TEST(ListDir, MissingDirectoryMakesNoCall)
{
    int calls = 0;
    // -1 tells a failed listing apart from one stopped early, which gives 0.
    EXPECT_EQ(vrnListDir("/no/such/dir", StopAtOnce, &calls), -1);
    EXPECT_EQ(vrnListDir(nullptr, StopAtOnce, &calls), -1);
    EXPECT_EQ(calls, 0);
}

TEST(CurDir, SetAndGetWithTheSlashOnlyWhenThereIsRoom)
{
    char saved[4096];
    // The current directory belongs to the whole process, so it is put back at the end for later
    // tests.
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    TempDir d;
    ASSERT_TRUE(vrnSetCurDir(d.Path().c_str()));
    EXPECT_FALSE(vrnSetCurDir("/no/such/dir"));
    const int len = (int)d.Path().size();

    char buf[4096];
    // The returned length leaves out the added slash; the failed change just before had no effect.
    EXPECT_EQ(vrnGetCurDir(buf, sizeof(buf)), len);
    EXPECT_EQ(std::string(buf), d.Path() + "/");

    char exact[4096];
    // For a path of 10 characters, 11 bytes fit it and its zero, 12 also fit the slash, and 10
    // give 0.
    EXPECT_EQ(vrnGetCurDir(exact, len + 1), len);  // path and its zero, no room for the slash
    EXPECT_EQ(std::string(exact), d.Path());

    EXPECT_EQ(vrnGetCurDir(exact, len + 2), len);
    EXPECT_EQ(std::string(exact), d.Path() + "/");  // just room for both

    EXPECT_EQ(vrnGetCurDir(buf, len), 0);  // too small
    EXPECT_EQ(vrnGetCurDir(nullptr, 100), 0);
    ASSERT_TRUE(vrnSetCurDir(saved));
}
