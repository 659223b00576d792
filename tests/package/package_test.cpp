// What the Debian package holds: its name and control fields, what lintian
// says of it, every program with its manual page and version, the
// documents, and the demo content as ./play makes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/package/package.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Field(const std::string& deb, const std::string& name)
{
    std::string out;
    EXPECT_EQ(RunProgram({Which("dpkg-deb"), "-f", deb, name}, "/", &out, nullptr), 0);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(Package, IsNamedAfterItsVersionAndArchitectureWithItsLibrariesFound)
{
    const std::string deb = PackageFile();
    struct stat st;
    ASSERT_EQ(stat(deb.c_str(), &st), 0) << deb << " was not built";
    EXPECT_EQ(Field(deb, "Package"), "vornic");
    EXPECT_EQ(Field(deb, "Version"), VORNIC_VERSION);
    EXPECT_EQ(Field(deb, "Section"), "games");
    EXPECT_NE(Field(deb, "Maintainer").find('<'), std::string::npos);
    // dpkg-shlibdeps found what the programs link, with their versions.
    const std::string depends = Field(deb, "Depends");
    for (const char* lib : {"libc6 (>=", "libstdc++6 (>=", "libpng16-16 (>=", "zlib1g (>=", "libx11-6", "adduser"})
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " missing from " << depends;
    // The changelog's newest entry is this version.
    std::string version;
    EXPECT_EQ(RunProgram({Which("dpkg-parsechangelog"), "-l", VORNIC_SOURCE_DIR "/dist/changelog", "-S", "Version"},
                         "/", &version, nullptr),
              0);
    EXPECT_EQ(version, VORNIC_VERSION "\n");
}

TEST(Package, LintianFindsNoError)
{
    if (Which("lintian").empty())
        GTEST_SKIP() << "lintian is not installed (tools/setup.sh --test installs it)";
    std::string out, err;
    const int status = RunProgram({Which("lintian"), "--fail-on", "error", PackageFile()}, "/", &out, &err);
    EXPECT_EQ(status, 0) << out << err;
    EXPECT_EQ(out.find("E: "), std::string::npos) << out;
}

// Each program, where Debian keeps it, with its manual page.
struct Program
{
    const char* name;
    const char* path;
    const char* page;
};
const Program kPrograms[] = {
    {"vornic", "usr/games/vornic", "usr/share/man/man6/vornic.6.gz"},
    {"vornic-gen", "usr/bin/vornic-gen", "usr/share/man/man1/vornic-gen.1.gz"},
    {"vornic-shot", "usr/bin/vornic-shot", "usr/share/man/man1/vornic-shot.1.gz"},
    {"vornic-load", "usr/bin/vornic-load", "usr/share/man/man1/vornic-load.1.gz"},
};

TEST(Package, EachProgramTellsItsVersionAndHasAManualPageThatRendersCleanly)
{
    UnpackedPackage root;
    TempDir elsewhere;
    for (const Program& p : kPrograms)
    {
        SCOPED_TRACE(p.name);
        std::string out, err;
        EXPECT_EQ(RunProgram({root / p.path, "--version"}, elsewhere.Path(), &out, &err, 60000), 0) << err;
        EXPECT_EQ(out, std::string(p.name) + " " VORNIC_VERSION "\n");

        // man -l reads the compressed page; groff's warnings go to stderr.
        out.clear();
        err.clear();
        EXPECT_EQ(RunProgram({Which("env"), "MANWIDTH=80", Which("man"), "--warnings", "--nj", "-l", root / p.page},
                             elsewhere.Path(), &out, &err, 60000),
                  0);
        EXPECT_EQ(err, "");
        EXPECT_NE(out.find("NAME"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(p.name) + " - "), std::string::npos) << out;
        EXPECT_NE(out.find(VORNIC_VERSION), std::string::npos) << out;
    }
}

TEST(Package, HoldsTheDocumentsAndTheUnitButNoDocsHelper)
{
    UnpackedPackage root;
    for (const char* f :
         {"usr/share/doc/vornic/README.md", "usr/share/doc/vornic/copyright", "usr/share/doc/vornic/changelog.gz",
          "usr/share/doc/vornic/docs/window.png", "usr/lib/systemd/system/vornic-server.service"})
        EXPECT_FALSE(ReadFile(root / f).empty()) << f;
    struct stat st;
    EXPECT_NE(stat((root / "usr/bin/vornic-sheet").c_str(), &st), 0) << "the docs helper is not installed";
    EXPECT_NE(stat((root / "usr/bin/vornic").c_str(), &st), 0) << "the game is in usr/games";
}

// The content made at build time, the packaged content and what ./play
// makes (`vornic-gen --out DIR`, nothing else) are the same files; the
// package leaves out the generator's stamp, which names the binary that
// made the content (the package's generator is built apart).
TEST(Package, ContentIsWhatPlayMakes)
{
    TempDir dir;
    const std::string made = dir.Path() + "/content";
    std::string err;
    ASSERT_EQ(RunProgram({VORNIC_GEN, "--out", made}, dir.Path(), nullptr, &err, 120000), 0) << err;
    const auto play = TreeFiles(made);
    ASSERT_FALSE(play.empty());
    EXPECT_TRUE(play.count("vrn/game.vrn") && play.count("sprites/player.xp") && play.count("icons/app.png"));

    UnpackedPackage root;
    const std::string trees[] = {VORNIC_BUILD_CONTENT, root / "usr/share/vornic"};
    for (const std::string& tree : trees)
    {
        SCOPED_TRACE(tree);
        const bool packaged = tree != VORNIC_BUILD_CONTENT;
        const auto files = TreeFiles(tree);
        if (packaged)
        {
            EXPECT_FALSE(files.count("vornic-gen.stamp"));
        }
        for (const auto& [name, bytes] : play)
        {
            if (!(packaged && name == "vornic-gen.stamp"))
            {
                EXPECT_TRUE(files.count(name) && files.at(name) == bytes) << name << " differs or is missing";
            }
        }
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(play.count(name)) << name << " is not made by vornic-gen";
    }
}

}  // namespace
