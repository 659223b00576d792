// Content that never ends: a mesh file that is a device of endless zero
// bytes or a sparse file of a terabyte of them, or game data announcing
// billions of patch records over such a file, must not hold the game in its
// loading with the terminal in game mode. The game either refuses the file
// and plays (or ends at once restoring the terminal, status 1); a
// termination signal is always obeyed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "game_terminal.h"
#include "tests/support/pty_harness.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct Endless
{
    const char* name;
    const char* file;  // in the scene directory
    void (*make)(const std::string& path);
};

void ZeroDevice(const std::string& path)
{
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << std::strerror(errno);
}

void SparseTerabyte(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(ftruncate(fd, off_t(1) << 40), 0) << std::strerror(errno);
    close(fd);
}

// A terrain section announcing 2^32 - 1 records, the file a terabyte long
// (sparse: its records are all zero, the same patch again and again).
void EndlessTerrain(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const unsigned char head[16] = {'V', 'R', 'N', 'T', 16, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(write(fd, head, sizeof head), (ssize_t)sizeof head);
    EXPECT_EQ(ftruncate(fd, off_t(1) << 40), 0) << std::strerror(errno);
    close(fd);
}

void PrintTo(const Endless& e, std::ostream* os)
{
    *os << e.name;
}

class EndlessContent : public ::testing::TestWithParam<Endless>
{
};

TEST_P(EndlessContent, NeitherHoldsTheGameNorLeavesTheTerminalBroken)
{
    TempDir dir;
    WriteScene(dir.Path());
    const std::string file = dir.File(GetParam().file);
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(GetParam().make(file));

    PtyOptions o = GameOptions(dir.Path(), 40, 12);
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    ASSERT_TRUE(p.WaitForText(ENTER));
    // Loading ends and frames come, or the game ends by itself.
    const bool drawing = p.WaitFor(
        [](const std::string& out) {
            return out.find("\033[H\033[38;2;") != std::string::npos || out.find(LEAVE) != std::string::npos;
        },
        20000);
    EXPECT_TRUE(drawing) << "still loading after 20 s";
    p.Signal(SIGTERM);
    // Game data refused ends the game at once, saying why: a failed run.
    ExpectRestored(p, o, std::strcmp(GetParam().file, "vrn/game.vrn") == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, EndlessContent,
                         ::testing::Values(Endless{"MeshFromZeroDevice", "meshes/box.ply", ZeroDevice},
                                           Endless{"MeshOfATerabyteOfZeros", "meshes/box.ply", SparseTerabyte},
                                           Endless{"TerrainOfBillionsOfRecords", "vrn/game.vrn", EndlessTerrain}),
                         [](const ::testing::TestParamInfo<Endless>& info) { return std::string(info.param.name); });

}  // namespace
