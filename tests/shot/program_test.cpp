// vornic-shot on generated content: the files it writes are the frame the
// game draws at that pose, and broken content or arguments end with a
// message and a failing status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "game/game.h"
#include "load/load.h"
#include "tests/shot/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/shot/shot.h"

namespace fs = std::filesystem;

namespace {

// The frame and its picture made in this process, as the tool makes them.
struct Reference
{
    // One cell per grid position, pose.columns x pose.rows of them. The size is not kept here, so
    // whoever prints the cells takes it from the same pose.
    std::vector<AnsiCell> cells;
    Picture picture;
};

// Loads the content, renders the pose, lays the map over it if asked, then draws the cells with
// the named font. A width of 0 asks for the grid alone. Content that fails to load records a
// failure and gives an empty Reference, so the caller's comparisons fail too instead of the test
// crashing.
Reference MakeReference(const ShotPose& pose, const std::string& font_file, int width, int height, bool terminal,
                        bool map = false)
{
    Reference ref;
    std::string err;
    Content* content = LoadShotContent(GeneratedContent(), &err);
    EXPECT_TRUE(content) << err;
    if (!content)
        return ref;
    float at[3];
    // RenderShot also fills in at, whose x and y place the mark on the map below, so it has to
    // come first. DrawMap then writes into the same cells.
    ref.cells = RenderShot(*content, pose, at);
    if (map)
        DrawMap(*content, FitMap(*content, pose.columns, pose.rows, terminal ? 2.0f : 1.0f),
                MapMarks{{at[0], at[1]}, pose.yaw, nullptr, 0}, ref.cells.data());
    FontSheet font;
    EXPECT_TRUE(LoadFontSheet(GeneratedContent() + "/" + font_file, &font, &err)) << err;
    // This must come before the size is worked out: the picture's width is taken from the font as
    // it stands after narrowing.
    if (terminal)
        font = NarrowFont(font);
    if (width == 0)
    {
        // Without a window the picture is exactly the grid: 160 x 90 cells of 8 x 8 pixels give
        // 1280 x 720.
        width = font.CellWidth() * pose.columns;
        height = font.CellHeight() * pose.rows;
    }
    ref.picture = DrawGridPicture(ref.cells.data(), pose.columns, pose.rows, font, width, height,
                                  terminal ? TerminalPalette() : WindowPalette());
    // The map needs the content as well as the frame does, so it is freed only after the last
    // drawing step. The early return above has nothing to free.
    FreeContent(content);
    return ref;
}

struct ShotRun
{
    const char* name;
    // Added after the content and output arguments that all runs share.
    std::vector<std::string> args;
    ShotPose pose;      // what the arguments ask for
    const char* font;   // the font the window would take
    int width, height;  // the window, or 0 for the grid alone
    // Has to agree with --terminal in args: it selects the narrowed font, the terminal palette and
    // the map's 2.0 cell ratio for the reference.
    bool terminal = false;
    bool map = false;
};

// Fields not named here keep ShotPose's defaults. Cases that give no --dir or --frame pass 0 and
// -1 for them.
ShotPose Pose(float x, float y, float yaw, float dir, int frame, int columns, int rows)
{
    ShotPose p;
    p.x = x, p.y = y, p.yaw = yaw, p.dir = dir, p.frame = frame, p.columns = columns, p.rows = rows;
    return p;
}

// The terminal's aspect-correct picture, hidden players shown.
ShotPose AspectCorrect(ShotPose p)
{
    // Stands for --aspect and --silhouette together, so a case using it has to give both
    // arguments.
    p.vertical = TERMINAL_ASPECT;
    p.silhouette = true;
    return p;
}

// The window view's light: (1, 0, 1) over its length, ambient 0.5.
ShotPose WindowLit(ShotPose p)
{
    // The length is the square root of 2, about 1.4142, so the direction becomes (0.7071, 0,
    // 0.7071). The ambient part is not scaled. The results are compared exactly, so a light
    // rounded differently could show up as a mismatch.
    const float len = std::sqrt(1.0f * 1.0f + 0.0f * 0.0f + 1.0f * 1.0f);
    p.light[0] = 1.0f / len;
    p.light[1] = 0.0f / len;
    p.light[2] = 1.0f / len;
    p.light[3] = 0.5f;
    p.light_given = true;
    return p;
}

}  // namespace

// Runs the tool as a child process for each case, then makes the same frame and picture here from
// the pose written in the table, and compares the two outputs byte for byte.
TEST(ShotProgram, WritesTheFrameOfThePoseAsPictureAndText)
{
    // The expected values are worked out by hand, not parsed from the arguments. In the walking
    // case --font-px only steers the choice of font: 100 x 60 cells of 10 x 10 make a 1000 x 600
    // picture, not 1280 x 720. In the whole window, 700 / 8 is 87.5, so 87 rows cover 696 of the
    // 700 pixel rows.
    const ShotRun runs[] = {
        // The defaults: the start pose, 160 x 90, the font of an 800 x 600 window.
        {"defaults", {}, ShotPose{}, "fonts/cp437_08x08.png", 0, 0},
        // The same size as the frame before, in this process: the
        // renderer's state from that frame must not show.
        {"another yaw", {"--yaw", "300"}, Pose(0, 15, 300, 0, -1, 160, 90), "fonts/cp437_08x08.png", 0, 0},
        {"a pose walking",
         {"--pos", "20.5,-30", "--yaw", "120", "--dir", "90", "--frame", "2", "--size", "100x60", "--font-px",
          "1280x720"},
         Pose(20.5f, -30, 120, 90, 2, 100, 60),
         "fonts/cp437_10x10.png",
         0,
         0},
        // 10937 cells of 8 x 8 against 7000 of 10 x 10; 125 x 87 cells,
        // centred; in the window game's light.
        {"a whole window",
         {"--window", "1000x700", "--yaw", "200", "--light", "1,0,1,0.5"},
         WindowLit(Pose(0, 15, 200, 0, -1, 125, 87)),
         "fonts/cp437_08x08.png",
         1000,
         700},
        {"the terminal's look",
         {"--terminal", "--font", GeneratedContent() + "/fonts/cp437_16x16.png", "--size", "120x45"},
         Pose(0, 15, 45, 0, -1, 120, 45),
         "fonts/cp437_16x16.png",
         0,
         0,
         true},
        {"the terminal's aspect-correct picture, hidden players shown",
         {"--terminal", "--aspect", "--silhouette", "--font", GeneratedContent() + "/fonts/cp437_16x16.png", "--pos",
          "24,6", "--size", "60x30"},
         AspectCorrect(Pose(24, 6, 45, 0, -1, 60, 30)),
         "fonts/cp437_16x16.png",
         0,
         0,
         true},
        {"the map in a terminal",
         {"--terminal", "--map", "--font", GeneratedContent() + "/fonts/cp437_16x16.png", "--size", "80x24"},
         Pose(0, 15, 45, 0, -1, 80, 24),
         "fonts/cp437_16x16.png",
         0,
         0,
         true,
         true},
        {"the map in the window's square cells",
         {"--map", "--window", "800x600", "--yaw", "90"},
         Pose(0, 15, 90, 0, -1, 100, 75),
         "fonts/cp437_08x08.png",
         800,
         600,
         false,
         true},
    };
    for (const ShotRun& r : runs)
    {
        SCOPED_TRACE(r.name);
        // A new directory for each case, so files left by an earlier run cannot pass for this
        // one's.
        TempDir cwd;
        std::vector<std::string> args = {VORNIC_SHOT_BINARY, "--content", GeneratedContent(), "--png",
                                         "shot.png",         "--ansi",    "out/shot.ans"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        // The directory has to exist beforehand: an output path in a missing directory is one of
        // the failures the next test expects.
        fs::create_directory(cwd.Path() + "/out");
        std::string out, err;
        // Stops the whole test on a failed run, since the comparisons below would have no files to
        // work on.
        ASSERT_EQ(RunProgram(args, cwd.Path(), &out, &err), 0) << err;
        EXPECT_NE(out.find("wrote shot.png"), std::string::npos) << out;
        EXPECT_NE(out.find("wrote out/shot.ans"), std::string::npos) << out;

        const Reference ref = MakeReference(r.pose, r.font, r.width, r.height, r.terminal, r.map);
        EXPECT_EQ(ReadFile(cwd.Path() + "/out/shot.ans"), PrintedFrame(ref.cells.data(), r.pose.columns, r.pose.rows));
        const RgbaImage png = ReadRgbaPng(cwd.Path() + "/shot.png");
        // A file that is not an 8-bit RGBA PNG reads as 0 x 0 and fails here already.
        EXPECT_EQ(png.width, ref.picture.width);
        EXPECT_EQ(png.height, ref.picture.height);
        // Compared as a bool, so that a mismatch prints this sentence and not raw pixel values.
        EXPECT_TRUE(png.rgba == ref.picture.rgba) << "the PNG is not the drawing of the frame";
    }
}

// Status 1 stands for content, fonts or outputs that fail, status 2 for arguments that make no
// sense. In either case the message must appear on standard error and no output file may be left
// in the working directory.
TEST(ShotProgram, BrokenContentOrArgumentsEndWithAMessage)
{
    const std::string good = GeneratedContent();
    TempDir dir;
    // Content with one piece missing or damaged, the rest linked in.
    auto content = [&](const std::string& name, std::vector<std::string> pieces) {
        const std::string d = dir.Path() + "/" + name;
        fs::create_directories(d);
        // The pieces are links into the content shared by the whole test program, so nothing may
        // be written through them.
        for (const std::string& p : pieces)
            fs::create_directory_symlink(good + "/" + p, d + "/" + p);
        return d;
    };
    const std::string no_sprite = content("no_sprite", {"vrn", "meshes", "fonts"});
    const std::string no_data = content("no_data", {"sprites", "meshes", "fonts"});
    // vrn is left out of the links on purpose: cutting game.vrn short through a linked directory
    // would damage the shared content for the other tests.
    const std::string damaged = content("damaged", {"sprites", "meshes", "fonts"});
    const std::string whole = ReadFile(good + "/vrn/game.vrn");
    // The first half is intact, so the file opens and begins as good data but breaks off midway.
    WriteFile(damaged + "/vrn/game.vrn", whole.substr(0, whole.size() / 2));
    const std::string no_fonts = content("no_fonts", {"sprites", "meshes", "vrn"});
    // A FIFO would keep the tool waiting for a writer: it cannot be read.
    const std::string fifo_sprite = content("fifo_sprite", {"vrn", "meshes", "fonts"});
    // A real directory, not a link, so that the FIFO lands here and not in the shared content.
    fs::create_directories(fifo_sprite + "/sprites");
    EXPECT_EQ(mkfifo((fifo_sprite + "/sprites/player.xp").c_str(), 0644), 0);
    const std::string fifo_data = content("fifo_data", {"sprites", "meshes", "fonts"});
    fs::create_directories(fifo_data + "/vrn");
    EXPECT_EQ(mkfifo((fifo_data + "/vrn/game.vrn").c_str(), 0644), 0);
    const std::string fifo_font = dir.Path() + "/fifo.png";
    EXPECT_EQ(mkfifo(fifo_font.c_str(), 0644), 0);
    // A font whose glyph cells (128 x 128) times the grid make a picture too
    // large to draw.
    const std::string huge_font = dir.Path() + "/huge.png";
    // The default 160 x 90 grid makes 160 * 128 = 20480 by 90 * 128 = 11520 pixels. The width
    // alone passes the limit of 16384.
    WriteTestPng(huge_font, 2048, 2048, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(2048 * 2048, 255));

    const struct
    {
        std::vector<std::string> args;
        int status;
        // Looked for anywhere in standard error, so a part of the full message is enough.
        std::string message;
    } cases[] = {
        {{"--content", dir.Path() + "/nowhere", "--png", "a.png"}, 1, "cannot enter the content directory"},
        {{"--content", no_sprite, "--png", "a.png"}, 1, "no player sprite"},
        {{"--content", no_data, "--ansi", "a.ans"}, 1, "no game data"},
        {{"--content", damaged, "--ansi", "a.ans"}, 1, "game data vrn/game.vrn is damaged"},
        {{"--content", no_fonts, "--png", "a.png"}, 1, "no font for the picture"},
        {{"--content", good, "--png", "a.png", "--font", "missing.png"},
         1,
         "cannot read font missing.png: No such file or directory"},
        {{"--content", fifo_sprite, "--ansi", "a.ans"},
         1,
         "the player sprite sprites/player.xp cannot be read: not a regular file"},
        {{"--content", fifo_data, "--ansi", "a.ans"},
         1,
         "the game data vrn/game.vrn cannot be read: not a regular file"},
        {{"--content", good, "--png", "a.png", "--font", fifo_font},
         1,
         "cannot read font " + fifo_font + ": not a regular file"},
        {{"--content", good, "--png", "a.png", "--font", huge_font},
         1,
         "the picture would be 20480 x 11520 pixels, more than 16384 x 16384"},
        {{"--content", good, "--ansi", dir.Path() + "/nowhere/a.ans"}, 1, "cannot write"},
        {{"--content", good}, 2, "nothing to write"},
        {{"--content", good, "--ansi", "a.ans", "--size", "161x90"}, 2, "bad grid size"},
        {{"--content", good, "--ansi", "a.ans", "--pos", "1"}, 2, "bad position"},
        {{"--content", good, "--ansi", "a.ans", "--light", "0,0,0,0.5"}, 2, "bad light"},
        {{"--content", good, "--ansi", "a.ans", "--window", "800x600", "--size", "10x10"}, 2, "leave out --size"},
        {{"--content", good, "--ansi", "a.ans", "--yaw"}, 2, "incomplete argument"},
        {{"--content", good, "--png", "a.png", "--window", "800x600", "--terminal"}, 2, "leave out --terminal"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {VORNIC_SHOT_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        TempDir cwd;
        std::string out, err;
        // EXPECT and not ASSERT, so one failing case does not keep the others from running.
        EXPECT_EQ(RunProgram(args, cwd.Path(), &out, &err, 60000), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(cwd.Path() + "/a.png") || fs::exists(cwd.Path() + "/a.ans")) << "nothing written";
    }
}

// The same lack of fonts ends a --png run with a failure in the test above; a run that writes only
// text must not look for one.
TEST(ShotProgram, TextNeedsNoFontAndHelpExplainsTheOptions)
{
    TempDir dir;
    const std::string no_fonts = dir.Path() + "/content";
    fs::create_directories(no_fonts);
    for (const char* p : {"sprites", "meshes", "vrn"})
        fs::create_directory_symlink(GeneratedContent() + "/" + p, no_fonts + "/" + p);
    std::string out, err;
    EXPECT_EQ(RunProgram({VORNIC_SHOT_BINARY, "--content", no_fonts, "--ansi", "a.ans"}, dir.Path(), &out, &err), 0)
        << err;
    EXPECT_TRUE(fs::exists(dir.Path() + "/a.ans"));

    // Help counts as success: status 0, and the text on standard output, with no content or output
    // file named.
    EXPECT_EQ(RunProgram({VORNIC_SHOT_BINARY, "--help"}, dir.Path(), &out, &err), 0);
    for (const char* option :
         {"--content", "--png", "--ansi", "--size", "--pos", "--yaw", "--dir", "--light", "--frame", "--stand",
          "--font", "--font-px", "--window", "--terminal", "--aspect", "--silhouette", "--map"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

// A mesh the tool cannot read is left out of the picture and named, as in
// the game; the frame is still made. A FIFO would otherwise keep the tool
// waiting for a writer; a sparse file holds no line behind its header.
TEST(ShotProgram, UnreadableMeshesAreLeftOutAndNamed)
{
    // ASSERT_EQ returns from the lambda only, so a failure here is recorded and the test goes on.
    auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); };
    // The length of 20 takes in the literal's closing NUL after its 19 characters, so the file
    // holds a zero byte as well as control and non-ASCII bytes.
    auto garbage = [](const std::string& path) { WriteFile(path, std::string("no mesh \x01\x02\xff at all\n", 20)); };
    auto sparse = [](const std::string& path) {
        // The header is well formed and promises 100000 vertices. Growing the file to 1 GiB then
        // adds only zero bytes, with no newline for a line reader to stop at, and takes hardly any
        // disk space.
        WriteFile(path, "ply\nformat ascii 1.0\nelement vertex 100000\nproperty float x\nend_header\n");
        ASSERT_EQ(truncate(path.c_str(), 1ll << 30), 0);
    };
    const std::string not_read = "not a regular file", damaged = "damaged: not a usable ASCII PLY mesh";
    const struct
    {
        const char* name;
        // Pairs of a mesh file name and the function that makes the bad file at a given path. With
        // all set the name is not used and the first function serves every mesh.
        std::vector<std::pair<std::string, std::function<void(const std::string&)>>> meshes;  // the rest linked in
        std::string why;
        bool all = false;  // every mesh made so
    } cases[] = {
        {"FIFOs", {{"", fifo}}, not_read, true},
        {"garbage and a sparse file", {{"pine.ply", garbage}, {"oak.ply", sparse}}, damaged},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string content = dir.Path() + "/content";
        // A real directory filled file by file, so good meshes can be linked beside bad ones.
        // Fonts are not linked, as only text is written.
        fs::create_directories(content + "/meshes");
        for (const char* p : {"sprites", "vrn"})
            fs::create_directory_symlink(GeneratedContent() + "/" + p, content + "/" + p);
        std::vector<std::string> left_out;
        for (const fs::directory_entry& e : fs::directory_iterator(GeneratedContent() + "/meshes"))
        {
            const std::string name = e.path().filename().string();
            auto bad = std::find_if(c.meshes.begin(), c.meshes.end(), [&](const auto& m) { return m.first == name; });
            // With all set, bad may be end(). The choice below then takes the first entry and
            // never dereferences it.
            if (c.all || bad != c.meshes.end())
            {
                (c.all ? c.meshes.front() : *bad).second(content + "/meshes/" + name);
                left_out.push_back(name);
            }
            else
                fs::create_symlink(e.path(), content + "/meshes/" + name);
        }
        std::string out, err;
        EXPECT_EQ(
            RunProgram({VORNIC_SHOT_BINARY, "--content", content, "--ansi", "a.ans"}, dir.Path(), &out, &err, 60000), 0)
            << err;
        EXPECT_NE(out.find("wrote a.ans"), std::string::npos) << out;
        for (const std::string& name : left_out)
            EXPECT_NE(err.find("vornic: " + content + "/meshes/" + name + ": " + c.why + "\n"), std::string::npos)
                << name << err;
        // One line for each mesh left out and nothing else: two bad meshes give exactly two
        // newlines. Together with the search above, this means no mesh is reported twice.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), (long)left_out.size()) << err;
    }
}

// Memory running out while the picture is made ends with a message, not an
// uncaught exception. The sanitizer allocator is told to fail an allocation
// above 256 MiB, as a memory limit would; the 15360 x 15360 picture needs
// 900 MiB. The tool is the one whose operator new throws then.
TEST(ShotProgram, RunningOutOfMemoryEndsWithAMessage)
{
#if !defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test, so nothing below runs without the address sanitizer.
    GTEST_SKIP() << "needs the sanitizer allocator";
#endif
    TempDir dir;
    const std::string font = dir.Path() + "/big.png";
    // Its 128 x 128 glyphs on a 120 x 120 grid give 15360 pixels a side. That is under the limit
    // of 16384, so the tool gets past its size check and reaches the allocation: 15360 * 15360 * 4
    // bytes are 900 MiB.
    WriteTestPng(font, 2048, 2048, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(2048 * 2048, 255));
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards asan only
    // tells whether the variable was set at all.
    const std::string saved = asan ? asan : "";
    // The new options follow the saved ones so that they win where both name the same option. The
    // sanitizer reads the variable at program start, so it affects the child and not this process.
    setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1:max_allocation_size_mb=256").c_str(), 1);
    std::string out, err;
    const int status = RunProgram({VORNIC_SHOT_MALLOC_NEW, "--content", GeneratedContent(), "--png", "a.png", "--font",
                                   font, "--size", "120x120"},
                                  dir.Path(), &out, &err, 120000);
    // Restored before the checks, and removed if it was not there before, so that programs started
    // by later tests do not inherit the limit.
    if (asan)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("vornic-shot: out of memory"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir.Path() + "/a.png"));
}

// Without --content the tool finds the content as the game does; where no
// place holds any, it says where it looked.
TEST(ShotProgram, FindsTheContentAsTheGameDoes)
{
    TempDir dir;
    // Neither directory is created, so a search there finds nothing.
    const std::string home = dir.Path() + "/home", data = dir.Path() + "/data";
    const auto shot = [&](const std::string& variable, std::string* err) {
        std::string out;
        // env changes the variables for the child alone. XDG_DATA_HOME is removed so that the
        // search falls back to .local/share under the given HOME, a path the test knows.
        return RunProgram({"/usr/bin/env", "-u", "XDG_DATA_HOME", "HOME=" + home, "XDG_DATA_DIRS=" + data,
                           "VORNIC_CONTENT=" + variable, VORNIC_SHOT_BINARY, "--ansi", "a.ans"},
                          dir.Path(), &out, err, 60000);
    };
    std::string err;
    ASSERT_EQ(shot(GeneratedContent(), &err), 0) << err;
    std::string given_err, out;
    ASSERT_EQ(RunProgram({VORNIC_SHOT_BINARY, "--content", GeneratedContent(), "--ansi", "given.ans"}, dir.Path(), &out,
                         &given_err),
              0)
        << given_err;
    // Equal frames show that the content found through the variable is the content given by
    // --content.
    EXPECT_EQ(ReadFile(dir.Path() + "/a.ans"), ReadFile(dir.Path() + "/given.ans"));

    // Removed so that the last check can tell that the failing run wrote nothing.
    fs::remove(dir.Path() + "/a.ans");
    EXPECT_EQ(shot("", &err), 1);
    // rfind with position 0 matches only at the very start, so this message has to be the first
    // thing on standard error.
    EXPECT_EQ(err.rfind("vornic-shot: no content found: none of these holds vrn/game.vrn\n", 0), 0u) << err;
    // Each place stands on a line of its own, indented by two spaces. Their order is not checked.
    for (const std::string& place : {dir.Path() + " (the working directory)",
                                     home + "/.local/share/vornic (~/.local/share)", data + "/vornic ($XDG_DATA_DIRS)"})
        EXPECT_NE(err.find("\n  " + place + "\n"), std::string::npos) << place << "\n" << err;
    EXPECT_FALSE(fs::exists(dir.Path() + "/a.ans"));
}
