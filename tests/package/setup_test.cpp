// tools/setup.sh where it cannot install: with a PATH that lacks apt-get
// and dpkg-query it names the Debian packages and fails; VORNIC_NO_SETUP=1
// makes it do nothing at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/package/package.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// A bin directory with the shell's few tools and no package manager.
struct BareBin
{
    TempDir dir;
    // Links to the tools found on the test's own PATH, so each must be installed here. The
    // directory and its links live as long as this object, which must therefore outlast the runs
    // that use it.
    BareBin()
    {
        for (const char* tool : {"bash", "env", "id", "grep", "cat"})
        {
            const std::string from = Which(tool);
            EXPECT_FALSE(from.empty()) << tool;
            EXPECT_EQ(symlink(from.c_str(), (dir.Path() + "/" + tool).c_str()), 0) << tool;
        }
    }
    std::string Path() const { return dir.Path(); }
};

int RunSetup(const BareBin& bin, const std::vector<std::string>& env, const std::vector<std::string>& args,
             std::string* out, std::string* err)
{
    // env -i drops the caller's environment, so a VORNIC_NO_SETUP or VORNIC_CROSS set outside
    // cannot change the result. The variables must come before bash: env runs the first word
    // without "=" as the command and hands it the rest.
    std::vector<std::string> cmd = {Which("env"), "-i", "PATH=" + bin.Path(), "HOME=/nonexistent"};
    cmd.insert(cmd.end(), env.begin(), env.end());
    cmd.push_back(bin.Path() + "/bash");
    cmd.push_back(VORNIC_SOURCE_DIR "/tools/setup.sh");
    cmd.insert(cmd.end(), args.begin(), args.end());
    return RunProgram(cmd, "/", out, err, 60000);
}

TEST(Setup, WithoutAptNamesTheDebianPackagesAndFails)
{
    BareBin bin;
    struct Case
    {
        std::vector<std::string> args;
        std::vector<const char*> named, not_named;
    };
    const Case cases[] = {
        {{},
         {"build-essential", "cmake", "libpng-dev", "libepoxy-dev", "fonts-dejavu-core"},
         {"libgtest-dev", "lintian"}},
        {{"--test"}, {"cmake", "libgtest-dev", "tmux", "lintian", "dpkg-dev"}, {"qemu-user"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.empty() ? "runtime" : c.args[0]);
        std::string out, err;
        EXPECT_EQ(RunSetup(bin, {}, c.args, &out, &err), 1) << out << err;
        EXPECT_NE(err.find("no apt-get"), std::string::npos) << err;
        EXPECT_NE(err.find("VORNIC_NO_SETUP=1"), std::string::npos) << err;
        // A wanted package must follow a space, so the tail of a longer name does not count. An
        // unwanted one must not appear at all, even inside another word.
        for (const char* p : c.named)
            EXPECT_NE(err.find(std::string(" ") + p), std::string::npos) << p << " not named in: " << err;
        for (const char* p : c.not_named)
            EXPECT_EQ(err.find(p), std::string::npos) << p << " named in: " << err;
    }
    // The cross build's packages only when asked for.
    std::string out, err;
    // The arguments are those of the second case above; only the variable differs, so it alone
    // brings in the cross compiler.
    EXPECT_EQ(RunSetup(bin, {"VORNIC_CROSS=1"}, {"--test"}, &out, &err), 1);
    EXPECT_NE(err.find("g++-aarch64-linux-gnu"), std::string::npos) << err;
}

TEST(Setup, SkippedWithNoSetup)
{
    BareBin bin;
    for (const char* args : {"", "--test"})
    {
        // The starting text shows that the run really replaced both strings: had either been left
        // alone, the comparison with "" would fail.
        std::string out = "unset", err = "unset";
        EXPECT_EQ(RunSetup(bin, {"VORNIC_NO_SETUP=1"}, {args}, &out, &err), 0) << args;
        EXPECT_EQ(out + err, "") << args;
    }
}

}  // namespace
