// A generator run that cannot write its content, on a full filesystem or
// past the file size limit, ends with its message and status 1 and leaves
// the content that was there whole: the game data, its meshes and the
// sprite still load, and no temporary file is left behind.
#include "generated.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sprite/sprite.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Copies the test content into dir, runs the generator there through the
// wrapper (for another world, so nothing it would write is what is there)
// and checks the outcome.
void ExpectFailedRunKeepsContent(const std::string& dir, const std::vector<std::string>& wrapper,
                                 const std::vector<std::string>& args, const std::string& reason)
{
    fs::copy(GeneratedDir(), dir, fs::copy_options::recursive);
    const auto before = ReadTree(dir);

    std::vector<std::string> command = wrapper;
    command.push_back(VORNIC_GEN_BINARY);
    command.insert(command.end(), {"--out", dir, "--seed", "8"});
    command.insert(command.end(), args.begin(), args.end());
    std::string err;
    EXPECT_EQ(RunProgram(command, ".", nullptr, &err), 1) << err;
    EXPECT_NE(err.find("vornic-gen: cannot write " + dir + "/vrn/game.vrn: " + reason), std::string::npos) << err;

    const auto after = ReadTree(dir);
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name)) << name << " was left behind";
    for (const char* name : {"vrn/game.vrn", "sprites/player.xp"})
        EXPECT_TRUE(after.count(name) && after.at(name) == before.at(name)) << name << " is not as it was";

    const GameData data(dir);
    EXPECT_TRUE(data.terrain && data.material_bytes == sizeof data.mats && data.world && data.at_end)
        << "the game data does not load whole";
    EXPECT_TRUE(data.meshes_refused.empty()) << data.meshes_refused.front() << " does not load";
    Sprite* sprite = LoadPlayer((dir + "/sprites/player.xp").c_str());
    EXPECT_TRUE(sprite) << "the sprite does not load";
    FreeSprite(sprite);
}

// A small filesystem of its own, mounted in this process's own mount
// namespace and gone with it.
struct SmallFilesystem
{
    std::string dir = MakeTempDir();
    std::string failure;

    explicit SmallFilesystem(const char* size)
    {
        if (unshare(CLONE_NEWNS) != 0)
            failure = std::string("no mount namespace of its own: ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failure = std::string("mounts cannot be made private: ") + std::strerror(errno);
        else if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()))
            failure = std::string("no tmpfs can be mounted: ") + std::strerror(errno);
    }
    ~SmallFilesystem()
    {
        if (failure.empty())
            umount2(dir.c_str(), MNT_DETACH);
    }
};

}  // namespace

// The content of 128 x 128 patches fills 3.5 MB of the 5; the game data of
// 256 x 256 (12.5 MB) does not fit beside it.
TEST(FailedWrite, AFullFilesystemKeepsTheContentThatWasThere)
{
    SmallFilesystem fs5("5m");
    if (!fs5.failure.empty())
        GTEST_SKIP() << fs5.failure;
    ExpectFailedRunKeepsContent(fs5.dir + "/content", {}, {"--size", "256"}, "No space left on device");
}

// A file size limit of 1 MiB, below the game data's 3.3 MB: writing past it
// fails with EFBIG once the signal it raises is ignored.
TEST(FailedWrite, AFileSizeLimitKeepsTheContentThatWasThere)
{
    ExpectFailedRunKeepsContent(MakeTempDir() + "/content",
                                {"/bin/bash", "-c", "trap '' XFSZ && ulimit -f 1024 && exec \"$@\"", "limited"}, {},
                                "File too large");
}
