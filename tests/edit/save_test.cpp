// The atomic save: what is saved loads as the same sections, the old file
// becomes the backup, and a save that fails on the way (a stream that stops
// taking bytes, a file size limit, a full filesystem) says why and leaves
// the old file whole.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "tests/support/edit_fixture.h"
#include "world/mesh.h"

namespace {

// Applies 60 random edits in place. ApplyEdit's result is ignored, so an edit it refuses does not
// stop the run. The edits drawn depend on the seed and on the state they start from.
void Shape(EditScene& scene, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int k = 0; k < 60; k++)
    {
        std::string why;
        ApplyEdit(scene.game.state, "", RandomEdit(rng, scene.game.state, scene.size, true), &why);
    }
}

TEST(Save, WhatIsSavedLoadsAsTheSameSections)
{
    EditScene scene;
    // Saved as loaded: the same bytes.
    EXPECT_TRUE(SameBytes(GameDataBytes(scene.game.state, scene.game.materials), ReadFile(scene.GamePath())));
    // The scene is not reset between rounds: each seed adds its 60 edits to what the earlier ones
    // left, so the sixth save comes after 360 attempted edits.
    for (unsigned seed = 1; seed <= 6; seed++)
    {
        Shape(scene, seed);
        std::string why;
        ASSERT_TRUE(SaveGameData(scene.GamePath(), scene.game.state, scene.game.materials.data(), &why)) << why;
        LoadedGame back;
        ASSERT_TRUE(back.Load(scene.GamePath(), scene.MeshDir(), &why)) << why;
        EXPECT_TRUE(SameBytes(DescribeTerrain(back.terrain), DescribeTerrain(scene.game.terrain))) << seed;
        // The live world is renumbered before the comparison, so that ids left over from the edits
        // do not count as a difference. This comes after the save, and the next round goes on from
        // the renumbered state.
        RenumberInstances(scene.game.state);
        EXPECT_TRUE(SameBytes(DescribeWorld(back.state), DescribeWorld(scene.game.state))) << seed;
    }
}

TEST(Save, TheOldFileBecomesTheBackupAndNoTemporaryFileStays)
{
    EditScene scene;
    // Read before the save, because afterwards this path holds the new bytes.
    const std::string first = ReadFile(scene.GamePath());
    Shape(scene, 3);
    std::string why;
    ASSERT_TRUE(SaveGameData(scene.GamePath(), scene.game.state, scene.game.materials.data(), &why)) << why;
    EXPECT_TRUE(SameBytes(ReadFile(GameDataBackupPath(scene.GamePath())), first));
    const std::string second = ReadFile(scene.GamePath());
    // The two saves must differ, or the check after the second one could not tell whether the
    // backup had been renewed or was still the first file.
    EXPECT_FALSE(second == first);
    Shape(scene, 4);
    ASSERT_TRUE(SaveGameData(scene.GamePath(), scene.game.state, scene.game.materials.data(), &why)) << why;
    EXPECT_TRUE(SameBytes(ReadFile(GameDataBackupPath(scene.GamePath())), second));
    EXPECT_FALSE(std::filesystem::exists(scene.GamePath() + ".tmp"));
}

// A stream whose writes fail once it has taken `room` bytes.
struct Room
{
    // Counts down as writes are accepted; it is what remains, not the total.
    size_t left;
};

// The stream keeps the bare pointer, so the caller's Room must outlive it. Only the write hook is
// set; the others stay null.
FILE* StreamWithRoom(Room* room)
{
    cookie_io_functions_t io{};
    io.write = [](void* c, const char*, size_t n) -> ssize_t {
        Room* r = static_cast<Room*>(c);
        // A write is taken whole or not at all, and a refused one uses up nothing. With 10 bytes
        // left, a write of 16 fails, yet a following write of 8 would pass and leave 2.
        if (n > r->left)
        {
            // The reason the test expects, "No space left on device", is the text of this errno.
            errno = ENOSPC;
            return -1;
        }
        r->left -= n;
        return ssize_t(n);
    };
    FILE* f = fopencookie(room, "w", io);
    // Without a buffer each write meets the limit at once. With one, a failure could surface only
    // at a later flush, when another section is being written.
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

TEST(Save, AStreamThatStopsTakingBytesIsNoticedInEverySection)
{
    EditScene scene;
    // The terrain comes to 16 + 3008 = 3024 bytes. So a room of 3023 falls one byte short of it,
    // and 3124 takes the terrain whole and leaves 100 bytes for the materials, which are not
    // enough.
    const size_t terrain = 16 + 188 * 16, materials = MATERIAL_TABLE_BYTES;
    const struct
    {
        size_t room;
        const char* why;
    } cases[] = {
        {0, "cannot write the terrain: No space left on device"},
        {terrain - 1, "cannot write the terrain: No space left on device"},
        {terrain + 100, "cannot write the materials: No space left on device"},
        {terrain + materials + 10, "cannot write the world: No space left on device"},
    };
    for (const auto& c : cases)
    {
        Room room{c.room};
        FILE* f = StreamWithRoom(&room);
        std::string why;
        EXPECT_FALSE(WriteGameData(f, scene.game.state, scene.game.materials.data(), &why)) << c.room;
        EXPECT_EQ(why, c.why) << c.room;
        fclose(f);
    }
    // The tree was put back whatever failed.
    const double from[3] = {3, 5, 60000}, down[3] = {0, 0, -1};
    // The starting hit lies on the same vertical line as the ray, far below the world, so a model
    // at (3, 5) is nearer than it.
    double hit[3] = {3, 5, -1e9};
    EXPECT_NE(HitWorld(scene.game.world, from, down, hit, nullptr, true), nullptr);
}

// Runs body in a child process; its exit status, and what it wrote to
// standard error as the reason.
int InChild(const std::function<int()>& body, std::string* said)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    // The child works on a copy of the memory, so its edits, limits and signal settings never
    // reach the test process. Only the exit status and the pipe carry anything back.
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(pipefd[0]);
        dup2(pipefd[1], 2);
        // _exit runs no destructors or exit handlers, so the child's copy of the scene does not
        // clean up files the parent still uses.
        _exit(body());
    }
    // While the parent held its own write end open, the read loop below would never see the end of
    // the pipe.
    close(pipefd[1]);
    char buf[512];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        said->append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, like a pipe that could not be made, so neither passes
    // for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In the child: a save that must fail, leaving path as it was.
int SaveMustFailLeavingTheFile(EditScene& scene, const std::string& path)
{
    const std::string before = ReadFile(path);
    std::string why;
    if (SaveGameData(path, scene.game.state, scene.game.materials.data(), &why))
    {
        fprintf(stderr, "the save succeeded");
        return 1;
    }
    if (ReadFile(path) != before)
    {
        fprintf(stderr, "the old file changed");
        return 1;
    }
    if (std::filesystem::exists(path + ".tmp"))
    {
        fprintf(stderr, "the temporary file stayed");
        return 1;
    }
    // The reason is sent on success too, since the caller checks its wording as well as the
    // status.
    fprintf(stderr, "%s", why.c_str());
    return 0;
}

TEST(Save, AFileSizeLimitHalfwayLeavesTheOldFileWhole)
{
    EditScene scene;
    Shape(scene, 5);
    std::string said;
    const int status = InChild(
        [&] {
            rlimit lim{64 * 1024, 64 * 1024};
            // By default this signal would kill the child at the limit. Ignored, it lets the write
            // fail with EFBIG, which the save can report.
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &lim);
            return SaveMustFailLeavingTheFile(scene, scene.GamePath());
        },
        &said);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
}

TEST(Save, AFullFilesystemLeavesTheOldFileWhole)
{
    EditScene scene;
    const std::string mount_point = scene.Dir().File("small/.keep");
    const std::string dir = std::filesystem::path(mount_point).parent_path().string();
    std::string said;
    // The mount lives in a namespace of the child's own, made private so that it does not spread
    // outside, and it goes when the child ends.
    const int status = InChild(
        [&] {
            // A filesystem of 512 KiB of this process's own.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0)
            {
                fprintf(stderr, "cannot mount a small filesystem here: %s", strerror(errno));
                // 77 tells the parent that the mount was refused, which skips the test instead of
                // failing it.
                return 77;
            }
            const std::string path = dir + "/game.vrn";
            std::string why;
            if (!SaveGameData(path, scene.game.state, scene.game.materials.data(), &why))
            {
                fprintf(stderr, "the first save failed: %s", why.c_str());
                return 1;
            }
            // Leave less room than a second save needs (the backup is a
            // second name for the first file and takes none).
            const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
            const std::string block(4096, 'x');
            struct statvfs fs;
            // Fills in steps of 4 KiB until at most 64 KiB are free: from 100 KiB, nine blocks. A
            // failing statvfs or write also ends the loop.
            while (statvfs(dir.c_str(), &fs) == 0 && fs.f_bavail * fs.f_frsize > 64 * 1024 &&
                   write(fd, block.data(), block.size()) > 0)
            {
            }
            close(fd);
            Shape(scene, 6);
            return SaveMustFailLeavingTheFile(scene, path);
        },
        &said);
    if (status == 77)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
}

TEST(Save, ADirectoryThatIsNotThereIsNamed)
{
    EditScene scene;
    std::string why;
    const std::string path = scene.Dir().Path() + "/missing/game.vrn";
    EXPECT_FALSE(SaveGameData(path, scene.game.state, scene.game.materials.data(), &why));
    // The reason names the temporary file, as that is the one that cannot be opened.
    EXPECT_EQ(why, "cannot write " + path + ".tmp: No such file or directory");
}

}  // namespace
