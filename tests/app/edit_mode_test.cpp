// Edit mode in the local terminal game, the whole program on a real
// pseudo-terminal: F3, an edit at the pointer and Ctrl-S save the game data
// as the edit library makes it, a save that cannot be written says why and
// leaves the old file whole, and the mouse's motion reports go on and off
// with edit mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "edit/edit.h"
#include "tests/support/edit_fixture.h"
#include "tests/support/pty_harness.h"
#include "tests/support/sprite_fixture.h"

namespace {
const std::string POINTER_ON = "\033[?1003h", POINTER_OFF = "\033[?1003l";
const std::string LEAVE = "\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l";
const std::string F3 = "\033OR", ENTER = "\r", CTRL_S = "\x13", CTRL_C = "\x03";

// The text the terminal shows, the escape sequences taken out.
std::string Text(const std::string& out)
{
    std::string text;
    for (size_t i = 0; i < out.size(); i++)
    {
        if (out[i] != '\033')
            text += out[i];
        else if (i + 1 < out.size() && out[i + 1] == '[')
        {
            i += 2;
            while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E))
                i++;
        }
        else
            i++;
    }
    return text;
}

// The points edit mode's status line named, in sixteenths of a world unit:
// each one is shown rounded to a tenth, so every sixteenth it can stand for.
std::set<std::pair<int32_t, int32_t>> NamedPoints(const std::string& text)
{
    const std::string status = "edit raise  radius 8  strength 16  at ";
    std::set<std::pair<int32_t, int32_t>> points;
    for (size_t at = text.find(status); at != std::string::npos; at = text.find(status, at + 1))
    {
        double x = 0, y = 0;
        if (std::sscanf(text.c_str() + at + status.size(), "%lf %lf", &x, &y) != 2)
            continue;
        for (int32_t sx = int32_t(std::floor((x - 0.05) * 16)); sx <= int32_t(std::ceil((x + 0.05) * 16)); sx++)
            for (int32_t sy = int32_t(std::floor((y - 0.05) * 16)); sy <= int32_t(std::ceil((y + 0.05) * 16)); sy++)
                points.insert({sx, sy});
    }
    return points;
}

// The last status line shown, for a failure's message.
std::string LastStatus(const std::string& out)
{
    const std::string text = Text(out);
    const size_t at = text.rfind("edit ");
    return at == std::string::npos ? "no status line" : text.substr(at, 150);
}

// The status line of the newest whole frame that began after from ("" when
// none has yet).
std::string NewestStatus(const std::string& out, size_t from)
{
    const std::string home = "\033[H\033[38;2;";
    const size_t last = out.rfind(home);
    if (last == std::string::npos || last < from)
        return "";
    const size_t before = out.rfind(home, last - 1);
    if (before == std::string::npos || before < from)
        return "";
    const std::string text = Text(out.substr(before, last - before));
    const size_t at = text.rfind("edit ");
    return at == std::string::npos ? "" : text.substr(at, 150);
}

// The land the game plays: the edit tests' scene with a player sprite.
struct EditGame
{
    EditScene scene{8};
    std::string original;

    EditGame()
    {
        WritePlayerSprite(scene.Dir().File("sprites/player.xp"));
        original = ReadFile(scene.GamePath());
    }

    PtyOptions Options() const
    {
        PtyOptions o;
        o.program = VORNIC_BIN;
        o.args = {"-term"};
        o.dir = scene.Dir().Path();
        o.columns = 150;
        o.rows = 16;
        o.env = {{"DISPLAY", ""}, {"TERM", "xterm-256color"}};
        o.attributes = DefaultPtyAttributes();
        return o;
    }
};

// Waits for the text to show in the terminal, looking only at what came
// since from.
bool WaitForShown(PtyProcess& p, const std::string& text, size_t from = 0)
{
    return p.WaitFor([&](const std::string& out) { return Text(out.substr(from)).find(text) != std::string::npos; });
}
}  // namespace

TEST(EditMode, AnEditAtThePointerSavedWithCtrlSIsTheEditLibrarysEdit)
{
    EditGame game;
    PtyProcess p;
    ASSERT_TRUE(p.Start(game.Options()));
    ASSERT_TRUE(p.WaitForText("\033[H\033[38;2;")) << "no frame";
    // Edit mode on: the mouse's motion is reported, and the status line
    // names the tool and the point under the pointer (the picture's centre).
    p.Send(F3);
    ASSERT_TRUE(p.WaitForText(POINTER_ON));
    ASSERT_TRUE(WaitForShown(p, "edit raise  radius 8  strength 16  at ")) << Text(p.Output()).substr(0, 2000);
    // The centre looks out to sea: K moves the pointer down, towards the
    // player, until it is on the land.
    bool on_land = false;
    for (int press = 0; press < 40 && !on_land; press++)
    {
        p.Send("k");
        const size_t from = p.Output().size();
        ASSERT_TRUE(p.WaitFor([&](const std::string& out) { return NewestStatus(out, from) != ""; }));
        on_land = NewestStatus(p.Output(), from).find("(no land)") == std::string::npos;
    }
    ASSERT_TRUE(on_land) << LastStatus(p.Output());
    // A frame drawn after the last move shows the point the edit is made at.
    const size_t settled = p.Output().size();
    ASSERT_TRUE(p.WaitFor([&](const std::string& out) { return NewestStatus(out, settled) != ""; }));
    p.Send(ENTER);
    p.Send(CTRL_S);
    ASSERT_TRUE(WaitForShown(p, "| saved")) << LastStatus(p.Output());

    // The old file is the backup; the new one is the original with the
    // raise at one of the points the status line named, as ApplyEdit makes
    // it on the original loaded again.
    const std::string path = game.scene.GamePath();
    EXPECT_TRUE(SameBytes(ReadFile(GameDataBackupPath(path)), game.original));
    const std::string saved = ReadFile(path);
    ASSERT_FALSE(SameBytes(saved, game.original)) << LastStatus(p.Output());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::string why;
    const std::set<std::pair<int32_t, int32_t>> points = NamedPoints(Text(p.Output()));
    ASSERT_FALSE(points.empty());
    bool found = false;
    for (const auto& [x, y] : points)
    {
        Edit raise = EditOf(EditKind::Raise);
        raise.x = x;
        raise.y = y;
        raise.radius = 8;
        raise.strength = 16;
        LoadedGame original;
        ASSERT_TRUE(original.Load(GameDataBackupPath(path), game.scene.MeshDir(), &why)) << why;
        found =
            ApplyEdit(original.state, "", raise, &why) && GameDataBytes(original.state, original.materials) == saved;
        if (found)
            break;
    }
    EXPECT_TRUE(found) << "no raise at the " << points.size() << " points named gives the saved bytes";

    // Edit mode off: the mouse's motion is no longer reported and the
    // frames are the walking ones, without the status line.
    p.Clear();
    p.Send(F3);
    ASSERT_TRUE(p.WaitForText(POINTER_OFF));
    const size_t off = p.Output().find(POINTER_OFF) + POINTER_OFF.size();
    ASSERT_TRUE(p.WaitFor([&](const std::string& out) {
        const size_t first = out.find("\033[H\033[38;2;", off);
        return first != std::string::npos && out.find("\033[H\033[38;2;", first + 1) != std::string::npos;
    }));
    EXPECT_EQ(Text(p.Output().substr(off)).find("edit "), std::string::npos);

    // On again, then quit: leaving the game switches the reports off.
    p.Send(F3);
    ASSERT_TRUE(p.WaitForText(POINTER_ON));
    p.Send(CTRL_C);
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status));
    EXPECT_EQ(status, 0);
    EXPECT_NE(p.Output().find(POINTER_OFF + LEAVE), std::string::npos);
    EXPECT_TRUE(SameAttributes(p.Attributes(), *game.Options().attributes));
}

TEST(EditMode, ASaveThatCannotBeWrittenSaysWhyAndLeavesTheOldFileWhole)
{
    struct Case
    {
        const char* name;
        // Done to the content while the game runs; gives where the old
        // file is then.
        std::string (*spoil)(const EditGame& game);
        const char* said;
    };
    const Case cases[] = {
        {"a directory where the temporary file goes",
         [](const EditGame& g) {
             const std::string path = g.scene.Dir().Path() + "/vrn/game.vrn";
             std::filesystem::create_directory(path + ".tmp");
             return path;
         },
         "| not saved: "},
        {"the game data's directory replaced by a file",
         [](const EditGame& g) {
             const std::string vrn = g.scene.Dir().Path() + "/vrn";
             std::filesystem::rename(vrn, vrn + ".old");
             WriteFile(vrn, "not a directory");
             return vrn + ".old/game.vrn";
         },
         "| not saved: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditGame game;
        PtyProcess p;
        ASSERT_TRUE(p.Start(game.Options()));
        p.Send(F3);
        ASSERT_TRUE(WaitForShown(p, "edit raise"));
        const std::string old_file = c.spoil(game);
        p.Send(ENTER);
        p.Send(CTRL_S);
        ASSERT_TRUE(WaitForShown(p, c.said)) << LastStatus(p.Output());
        p.Send(CTRL_C);
        int status = -1;
        ASSERT_TRUE(p.WaitExit(&status));
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(SameBytes(ReadFile(old_file), game.original));
        EXPECT_FALSE(std::filesystem::exists(GameDataBackupPath(game.scene.Dir().Path() + "/vrn/game.vrn")));
    }
}
