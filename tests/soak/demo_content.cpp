// The demo content, generated once into a temporary directory.
#include "demo_content.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <spawn.h>

#include <memory>

#include "tests/support/temp_dir.h"

extern char** environ;

const std::string& DemoContent()
{
    static std::unique_ptr<TempDir> dir;
    static std::string path;
    // dir is set before the generator runs, so a failed run is not repeated: path stays empty and
    // later calls return it at once.
    if (!dir)
    {
        dir = std::make_unique<TempDir>();
        std::string out = dir->Path() + "/content";
        const char* argv[] = {VORNIC_GEN, "--out", out.c_str(), nullptr};
        pid_t pid;
        // If the spawn fails this stays -1, whose low seven bits are set, so WIFEXITED is false
        // and the run counts as failed.
        int status = -1;
        if (posix_spawn(&pid, VORNIC_GEN, nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "vornic-gen failed";
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            path = out;
    }
    return path;
}
