// `cmake --install` of this build into a prefix of the test's own: the
// programs in bin/ (the game too, outside /usr), the content, the manual
// pages, the documents and the unit where the usual directories put them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/package/package.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Install, PutsEachPartInTheUsualDirectories)
{
    TempDir prefix, elsewhere;
    std::string out, err;
    ASSERT_EQ(
        RunProgram({VORNIC_CMAKE, "--install", VORNIC_BINARY_DIR, "--prefix", prefix.Path()}, "/", &out, &err, 120000),
        0)
        << out << err;
    const char* const parts[] = {
        "bin/vornic",
        "bin/vornic-gen",
        "bin/vornic-shot",
        "bin/vornic-load",
        "share/vornic/vrn/game.vrn",
        "share/vornic/sprites/player.xp",
        "share/vornic/fonts/cp437_16x16.png",
        "share/vornic/icons/app.png",
        "share/man/man6/vornic.6.gz",
        "share/man/man1/vornic-gen.1.gz",
        "share/man/man1/vornic-shot.1.gz",
        "share/man/man1/vornic-load.1.gz",
        "share/doc/vornic/README.md",
        "share/doc/vornic/copyright",
        "share/doc/vornic/changelog.gz",
        "lib/systemd/system/vornic-server.service",
    };
    struct stat st;
    for (const char* part : parts)
        EXPECT_EQ(stat((prefix.Path() + "/" + part).c_str(), &st), 0) << part << " not installed";
    EXPECT_NE(stat((prefix.Path() + "/bin/vornic-sheet").c_str(), &st), 0) << "the docs helper is not installed";
    // The content as made at build time, but for the generator's stamp.
    auto made = TreeFiles(VORNIC_BUILD_CONTENT);
    made.erase("vornic-gen.stamp");
    const auto installed = TreeFiles(prefix.Path() + "/share/vornic");
    EXPECT_EQ(installed.size(), made.size());
    for (const auto& [name, bytes] : made)
        EXPECT_TRUE(installed.count(name) && installed.at(name) == bytes) << name << " differs or is missing";

    out.clear();
    EXPECT_EQ(RunProgram({prefix.Path() + "/bin/vornic", "--version"}, elsewhere.Path(), &out, &err, 60000), 0) << err;
    EXPECT_EQ(out, "vornic " VORNIC_VERSION "\n");
}

}  // namespace
