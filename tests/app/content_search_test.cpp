// Where the programs find their content: --content, then the working
// directory, $VORNIC_CONTENT, the XDG data directories and the share/vornic
// installed beside the program, each step looked at in that order; and what
// they say when none holds any.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The places in the order they are looked in.
enum Place
{
    GIVEN,      // --content
    WORKING,    // the working directory
    VARIABLE,   // $VORNIC_CONTENT
    DATA_HOME,  // $XDG_DATA_HOME/vornic
    DATA_DIR1,  // the first of $XDG_DATA_DIRS, /vornic
    DATA_DIR2,  // the second
    INSTALLED,  // share/vornic beside the program's bin/
    PLACES
};

// A prefix with the game installed in bin/ (a copy of the built program,
// so that /proc/self/exe is there), a home and a directory for each place.
class Places
{
public:
    Places()
    {
        fs::create_directories(root_.Path() + "/prefix/bin");
        std::error_code ec;
        fs::create_hard_link(VORNIC_BIN, Program(), ec);
        if (ec)
            fs::copy_file(VORNIC_BIN, Program());
        fs::create_directories(Home());
        fs::create_directories(Dir(GIVEN));
        fs::create_directories(Dir(WORKING));
    }

    std::string Program() const { return root_.Path() + "/prefix/bin/vornic"; }
    std::string Home() const { return root_.Path() + "/home"; }
    std::string State() const { return root_.Path() + "/state"; }
    std::string Dir(Place p) const
    {
        static const char* const dirs[PLACES] = {"given",       "work",        "variable",           "data_home/vornic",
                                                 "dir1/vornic", "dir2/vornic", "prefix/share/vornic"};
        return root_.Path() + "/" + dirs[p];
    }

    // Content that the search finds but that ends the game at once: game
    // data (the search looks for it) without a player sprite, which the
    // game reads first and names in its message.
    void Hold(Place p) const { WriteFile(Dir(p) + "/vrn/game.vrn", ""); }

    // The game in the working directory with the places' variables set and
    // nothing else that could be looked in.
    PtyOptions Game(std::vector<std::string> args) const
    {
        PtyOptions o;
        o.program = Program();
        o.args = std::move(args);
        o.dir = Dir(WORKING);
        o.env = {{"DISPLAY", ""},
                 {"TERM", "xterm-256color"},
                 {"HOME", Home()},
                 {"VORNIC_CONTENT", Dir(VARIABLE)},
                 {"XDG_DATA_HOME", root_.Path() + "/data_home"},
                 {"XDG_DATA_DIRS", root_.Path() + "/dir1:" + root_.Path() + "/dir2"},
                 {"XDG_STATE_HOME", State()}};
        return o;
    }

private:
    TempDir root_;
};

struct Ended
{
    int status = -1;
    std::string output;
};

Ended RunGame(const PtyOptions& o, bool serving = false)
{
    Ended r;
    PtyProcess p;
    if (!p.Start(o))
        return r;
    if (serving && p.WaitForText("vornic: serving"))
        p.Signal(SIGTERM);
    EXPECT_TRUE(p.WaitExit(&r.status));
    r.output = p.Output();
    return r;
}

// The sprite the game missed names the directory it took as the content.
std::string MissingSprite(const std::string& dir)
{
    return "vornic: " + dir + "/sprites/player.xp: No such file or directory\r\n";
}

}  // namespace

TEST(ContentSearch, TakesTheFirstPlaceThatHoldsContent)
{
    for (int first = GIVEN; first < PLACES; first++)
        for (const char* mode : {"", "-serve"})  // the window, the server
        {
            SCOPED_TRACE(std::string(*mode ? mode : "window") + " from place " + std::to_string(first));
            Places places;
            // This place and every later one hold content; the given
            // directory is the content whatever it holds.
            for (int p = std::max(first, (int)WORKING); p < PLACES; p++)
                places.Hold((Place)p);
            std::vector<std::string> args;
            if (*mode)
                args.push_back(mode);
            if (first == GIVEN)
                args.insert(args.end(), {"--content", places.Dir(GIVEN)});
            const Ended r = RunGame(places.Game(args));
            EXPECT_EQ(r.status, 255);
            const std::string dir = first == WORKING ? "." : places.Dir((Place)first);
            EXPECT_EQ(r.output, MissingSprite(dir));
        }
}

TEST(ContentSearch, RelativeDataDirectoriesAreIgnored)
{
    // Relative XDG paths are invalid: neither is taken from the working
    // directory, and the home's default stands in for the first.
    struct Case
    {
        const char* name;
        const char* data_home;
        const char* data_dirs;
        Place found;
    };
    const Case cases[] = {
        {"relative home", "rel", "", DATA_HOME},
        {"relative dirs", "", "rel:dirs", DATA_DIR1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Places places;
        PtyOptions o = places.Game({});
        const std::string work = places.Dir(WORKING);
        WriteFile(work + "/rel/vornic/vrn/game.vrn", "");
        WriteFile(work + "/dirs/vornic/vrn/game.vrn", "");
        const std::string dir1 = fs::path(places.Dir(DATA_DIR1)).parent_path().string();
        std::string found;
        for (auto& [name, value] : o.env)
        {
            if (name == "VORNIC_CONTENT")
                value = "";
            if (name == "XDG_DATA_HOME")
                value = c.data_home;
            if (name == "XDG_DATA_DIRS")
                value = *c.data_dirs ? std::string(c.data_dirs) + ":" + dir1 : "";
        }
        if (c.found == DATA_HOME)
            found = places.Home() + "/.local/share/vornic";
        else
            found = places.Dir(DATA_DIR1);
        WriteFile(found + "/vrn/game.vrn", "");
        const Ended r = RunGame(o);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.output, MissingSprite(found));
    }
}

TEST(ContentSearch, WithoutContentAnywhereSaysWhereItLooked)
{
    Places places;
    const std::string list = "vornic: no content found: none of these holds vrn/game.vrn\r\n"
                             "  " +
                             places.Dir(WORKING) + " (the working directory)\r\n  " + places.Dir(VARIABLE) +
                             " ($VORNIC_CONTENT)\r\n  " + places.Dir(DATA_HOME) + " ($XDG_DATA_HOME)\r\n  " +
                             places.Dir(DATA_DIR1) + " ($XDG_DATA_DIRS)\r\n  " + places.Dir(DATA_DIR2) +
                             " ($XDG_DATA_DIRS)\r\n  " + places.Dir(INSTALLED) +
                             " (installed with the program)\r\n"
                             "vornic: --content DIR names the content directory\r\n";
    // The window is the mode without an argument.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-term"}, {}, {"-serve"}})
    {
        SCOPED_TRACE(mode.empty() ? "window" : mode[0]);
        PtyOptions o = places.Game(mode);
        o.attributes = DefaultPtyAttributes();
        PtyProcess p;
        ASSERT_TRUE(p.Start(o));
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, 1);
        // Said before anything else: the terminal was never switched.
        EXPECT_EQ(p.Output(), list);
        EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes));
    }
}

TEST(ContentSearch, WithoutDataVariablesTheirDefaultsAreLookedIn)
{
    for (const char* dir : {"/usr/local/share/vornic/vrn/game.vrn", "/usr/share/vornic/vrn/game.vrn"})
        if (fs::exists(dir))
            GTEST_SKIP() << "content is installed on this machine: " << dir;
    Places places;
    PtyOptions o = places.Game({});
    for (auto& [name, value] : o.env)
        if (name == "XDG_DATA_HOME" || name == "XDG_DATA_DIRS" || name == "VORNIC_CONTENT")
            value = "";
    const Ended r = RunGame(o);
    EXPECT_EQ(r.status, 1);
    for (const std::string& line : {places.Home() + "/.local/share/vornic (~/.local/share)",
                                    std::string("/usr/local/share/vornic (the default "
                                                "data directories)"),
                                    std::string("/usr/share/vornic (the default data directories)")})
        EXPECT_NE(r.output.find("  " + line + "\r\n"), std::string::npos) << line << "\n" << r.output;
}

TEST(ContentSearch, ContentFoundAnywherePlays)
{
    // A real scene in each place: the terminal game plays it and the server
    // serves it, run from a working directory without content.
    for (Place place : {GIVEN, VARIABLE, DATA_HOME, INSTALLED})
        for (const char* mode : {"-term", "-serve"})
        {
            SCOPED_TRACE(std::string(mode) + " from place " + std::to_string(place));
            Places places;
            WriteScene(places.Dir(place));
            std::vector<std::string> args = {mode};
            if (place == GIVEN)
                args.insert(args.end(), {"--content", places.Dir(GIVEN)});
            if (std::string(mode) == "-serve")
                args.push_back("unix:" + places.Home() + "/vornic.sock");
            PtyOptions o = places.Game(args);
            if (std::string(mode) == "-serve")
            {
                const Ended r = RunGame(o, true);
                EXPECT_EQ(r.status, 0) << r.output;
                EXPECT_NE(r.output.find("vornic: server stopped"), std::string::npos) << r.output;
                // The edits' journal: beside the game data of content given,
                // in the user's state for content installed or looked up.
                const bool own = place == GIVEN;
                EXPECT_EQ(fs::exists(places.Dir(place) + "/vrn/world.db"), own);
                EXPECT_EQ(fs::exists(places.State() + "/vornic/world.db"), !own);
                continue;
            }
            PtyProcess p;
            ASSERT_TRUE(p.Start(o));
            // A frame: the cursor home, then the first cell's colours.
            ASSERT_TRUE(p.WaitForText("\033[H\033[38;2;")) << p.Output();
            p.Signal(SIGTERM);
            int status = -1;
            ASSERT_TRUE(p.WaitExit(&status));
            EXPECT_EQ(status, 0);
            // The scene's one missing mesh is named in the content found.
            EXPECT_NE(p.Output().find("vornic: " + places.Dir(place) + "/meshes/missing.ply"), std::string::npos)
                << p.Output();
        }
}

TEST(ContentSearch, ContentNeedsADirectory)
{
    Places places;
    const Ended r = RunGame(places.Game({"-term", "--content"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "vornic: --content needs a directory\r\n");
}
