// The content's stamp tells whole content (every file as it was written, by
// this generator, for the world asked for) from content that is not, and
// says why; a FIFO in a file's place does not keep the check waiting.
#include "generated.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/support/temp_dir.h"
#include "tools/gen/gen.h"

namespace fs = std::filesystem;

// Each case copies the generated content, damages the copy in one way and asks ContentIsWhole for
// a verdict and a reason. The table pairs the damage with the seed asked for and a piece of the
// expected message. Since every case has its own copy, the shared content stays intact and the
// order of cases does not matter.
TEST(Stamp, TellsWholeContentFromContentThatIsNot)
{
    auto edit = [](const std::string& path, const std::function<void(std::string&)>& change) {
        std::string bytes = ReadFile(path);
        change(bytes);
        WriteFile(path, bytes);
    };
    const struct
    {
        const char* name;
        std::function<void(const std::string& dir)> damage;
        unsigned seed;
        // Only a part of the message, looked for with find, so the directory in front of a path
        // need not be known.
        const char* why;  // empty for whole content
    } cases[] = {
        {"whole", [](const std::string&) {}, kTestSeed, ""},
        {"a mesh missing", [](const std::string& d) { fs::remove(d + "/meshes/pine.ply"); }, kTestSeed,
         "/meshes/pine.ply: No such file or directory"},
        {"the game data cut short", [](const std::string& d) { fs::resize_file(d + "/vrn/game.vrn", 1 << 20); },
         kTestSeed, "/vrn/game.vrn is not what was written"},
        {"a place renamed",
         [&](const std::string& d) {
             // Both names have eight characters, so the file keeps its size and only its bytes
             // give the change away.
             edit(d + "/vrn/places.txt", [](std::string& b) { b.replace(b.find("The pier"), 8, "The quay"); });
         },
         kTestSeed, "/vrn/places.txt is not what was written"},
        {"a byte of the sprite changed",
         [&](const std::string& d) { edit(d + "/sprites/player.xp", [](std::string& b) { b[b.size() / 2] ^= 1; }); },
         kTestSeed, "/sprites/player.xp is not what was written"},
        {"a font in a FIFO's place",
         [](const std::string& d) {
             // mkfifo fails on a name that exists, so the font has to go first. Opening a FIFO to
             // read normally blocks until a writer comes.
             fs::remove(d + "/fonts/cp437_08x08.png");
             ASSERT_EQ(mkfifo((d + "/fonts/cp437_08x08.png").c_str(), 0644), 0);
         },
         kTestSeed, "/fonts/cp437_08x08.png: not a regular file"},
        {"no stamp", [](const std::string& d) { fs::remove(d + "/vornic-gen.stamp"); }, kTestSeed,
         "/vornic-gen.stamp: No such file or directory"},
        {"a stamp of another generator",
         [&](const std::string& d) {
             edit(d + "/vornic-gen.stamp", [](std::string& b) {
                 // The searched text is 11 characters long with its newline, so at is the first
                 // character of the value. The swap below always yields a different one.
                 const size_t at = b.find("\ngenerator ") + 11;
                 b[at] = b[at] == '1' ? '2' : '1';
             });
         },
         kTestSeed, "written by another generator"},
        {"a stamp listing no file",
         [&](const std::string& d) {
             // The + 1 keeps the newline that ends the line before, so the stamp stops cleanly
             // there and everything from the first file entry on is gone.
             edit(d + "/vornic-gen.stamp", [](std::string& b) { b.resize(b.find("\nfile ") + 1); });
         },
         kTestSeed, "lists no file"},
        {"a damaged stamp",
         [&](const std::string& d) {
             // Misspells the keyword of the first entry only; the other lines stay as they were.
             edit(d + "/vornic-gen.stamp", [](std::string& b) { b.replace(b.find("\nfile "), 6, "\nfil "); });
         },
         kTestSeed, "vornic-gen.stamp is damaged"},
        {"another world asked for", [](const std::string&) {}, kTestSeed + 1, "of another world than seed 8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string d = MakeTempDir() + "/content";
        // The target does not exist yet; the copy creates it and puts the tree directly inside.
        fs::copy(GeneratedDir(), d, fs::copy_options::recursive);
        c.damage(d);
        std::string why;
        // An empty why means whole content is expected. The search below then passes by itself, as
        // an empty string is found at position 0.
        EXPECT_EQ(ContentIsWhole(d, c.seed, kTestSize, &why), !*c.why) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}
