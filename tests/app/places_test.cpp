// The named places of a content directory, read by LoadContent from
// vrn/places.txt: none without the file, the lines that fit kept and each
// other one told, a file that cannot be read or is too long refused whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "game/game.h"
#include "load/load.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"

TEST(LoadContent, ReadsThePlacesFileBesideTheGameData)
{
    const struct
    {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::vector<std::string> places;
        std::string problems;  // after "vornic: <path>: ", one per line
    } cases[] = {
        {"no places file", [](const std::string&) {}, {}, ""},
        {"good lines",
         [](const std::string& p) { WriteFile(p, "# the bay\n-10 0 10 20 The pier\n0 0 40 40 Bay village\n"); },
         {"The pier", "Bay village"},
         ""},
        {"bad lines among them",
         [](const std::string& p) { WriteFile(p, "0 0 10 The pier\n0 0 40 40 Bay village\n0 0 1 1 Esc\x1b[2J\n"); },
         {"Bay village"},
         "line 1: not four numbers (x0 y0 x1 y1) and a name (left out)\n"
         "line 3: the name holds a control character (left out)\n"},
        {"an empty file", [](const std::string& p) { WriteFile(p, ""); }, {}, ""},
        {"too long",
         [](const std::string& p) {
             std::string text;
             while (text.size() <= PLACES_FILE_BYTES)
                 text += "0 0 10 10 A place of a long file\n";
             WriteFile(p, text);
         },
         {},
         "longer than 64 KiB: no places\n"},
        {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, {}, "not a regular file\n"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, {}, "not a regular file\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteScene(dir.Path());
        const std::string path = dir.Path() + "/vrn/places.txt";
        c.make(path);
        std::string problems;
        std::unique_ptr<Content, void (*)(Content*)> content(LoadContent(dir.Path().c_str(), &problems), FreeContent);
        ASSERT_TRUE(content && content->terrain && content->world);
        std::vector<std::string> names;
        for (const NamedPlace& p : content->places)
            names.push_back(p.name);
        EXPECT_EQ(names, c.places);
        std::string want;
        for (size_t at = 0; at < c.problems.size();)
        {
            const size_t end = c.problems.find('\n', at) + 1;
            want += "vornic: " + path + ": " + c.problems.substr(at, end - at);
            at = end;
        }
        // The scene's world names a mesh without a file; that is said too.
        std::string said;
        for (size_t at = 0; at < problems.size();)
        {
            const size_t end = problems.find('\n', at) + 1;
            if (problems.find(path, at) < end)
                said += problems.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(said, want);
    }
}
