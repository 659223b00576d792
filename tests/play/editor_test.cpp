// Edit mode through the wire, through the real server on a still world:
// the server runs each player's editor, draws its marker and status line
// into that player's pictures alone, keeps the edits it makes under the
// player's name (a place among them, of a mesh the world held no model of),
// and shows a refusal's reason on the player's status line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "play.h"
#include "still_world.h"
#include "store/store.h"
#include "tests/support/scene_fixture.h"

namespace {
constexpr int W = 80, H = 24;  // a Viewer's picture
// A cell over the land some 20 units from the players: a brush of radius
// 4 there leaves the ground they stand on alone, so they stand where they
// stood, and do so again once the edits are replayed.
constexpr int CX = W / 4, CY = H - 3;

// The picture's top two rows (the status line and the row a reason it has
// no room for goes to) as the text over them reads: each cell of text as
// its character, every other cell '`'.
std::string TopRows(const std::vector<AnsiCell>& cells)
{
    std::string rows;
    for (int row = H - 1; row >= H - 2 && cells.size() == (size_t)(W * H); row--)
        for (int x = 0; x <= W; x++)
        {
            const AnsiCell* c = x < W ? &cells[(size_t)row * W + (size_t)x] : nullptr;
            rows += !c                                                                      ? '\n'
                    : c->fg == TEXT_FG && c->bg == TEXT_BG && c->gl >= 0x20 && c->gl < 0x7F ? (char)c->gl
                                                                                            : '`';
        }
    return rows;
}

// Whether the picture holds the editor's marker, the white X on black of
// the point picked, below the top two rows.
bool Marked(const std::vector<AnsiCell>& cells)
{
    for (size_t i = 0; i < cells.size() && i < (size_t)(W * (H - 2)); i++)
        if (cells[i].gl == 'X' && cells[i].fg == TEXT_FG && cells[i].bg == TEXT_BG)
            return true;
    return false;
}

void Send(Viewer& v, std::vector<EditorCommand> commands, int cx = CX, int cy = CY)
{
    for (EditorCommand c : commands)
        SendEditorCommand(&v.Session(), (uint8_t)c, cx, cy);
    ASSERT_TRUE(FlushSession(&v.Session()));
}

// Frames until the status line (or the row below it) reads text (the commands before it are then
// done, their edits applied); false when it does not come.
bool Shows(Viewer& v, const std::string& text)
{
    for (int frames = 0; frames < 1000; frames++)
    {
        if (TopRows(v.Picture()).find(text) != std::string::npos)
            return true;
        if (!v.Frame())
            return false;
    }
    ADD_FAILURE() << "the status line never read \"" << text << "\":\n" << TopRows(v.Picture());
    return false;
}

// Edits as author and kind (and mesh, for a place).
using Edits = std::vector<std::pair<std::string, std::string>>;

// The edits the journal keeps.
Edits Kept(const EditContent& content, const EditServer& server)
{
    Edits kept;
    std::string why;
    Journal* j = OpenSqliteJournal(server.Journal(), content.GameData(), &why);
    EXPECT_NE(j, nullptr) << why;
    if (!j)
        return kept;
    EXPECT_TRUE(ReplayJournal(
        j,
        [](void* cookie, int64_t, std::string_view author, const Edit& e, std::string*) {
            auto* out = static_cast<Edits*>(cookie);
            const std::string what = e.kind == EditKind::Raise   ? "raise"
                                     : e.kind == EditKind::Place ? "place " + e.mesh
                                                                 : "another";
            out->emplace_back(std::string(author), what);
            return true;
        },
        &kept, &why))
        << why;
    CloseJournal(j);
    return kept;
}

TEST(ServedEditor, DrawsInItsPlayersPicturesAloneAndKeepsItsEditsUnderThePlayersName)
{
    EditContent content;
    // A mesh the world holds no model of: the editor's place can name it
    // all the same.
    WriteFile(content.scene.Dir().File("meshes/arch.ply"), BoxPly());
    TempDir dir;
    EditServer server(content, dir, {"--chat-lines", "0", "--still-water"});
    ASSERT_TRUE(server.Start());
    std::vector<AnsiCell> after_b;
    {
        TwoPlayers players(server.Address(), "ann", "bob");
        const std::vector<AnsiCell> before_b = players.b.Picture();
        using C = EditorCommand;
        // A smaller, stronger raise at the pointer; the weaker strength
        // after it shows once the raise is done.
        Send(players.a, {C::Toggle, C::Smaller, C::Smaller, C::Stronger, C::Stronger, C::Stronger, C::Stronger,
                         C::Apply, C::Weaker});
        ASSERT_TRUE(Shows(players.a, "edit raise  radius 4  strength 128"));
        EXPECT_TRUE(Marked(players.a.Picture())) << "no marker in the editing player's picture";
        ASSERT_TRUE(players.b.Still());
        EXPECT_FALSE(Viewer::Same(players.b.Picture(), before_b)) << "the other player sees no hill";
        EXPECT_FALSE(Marked(players.b.Picture())) << "the marker is in the other player's picture";
        EXPECT_EQ(TopRows(players.b.Picture()).find("edit"), std::string::npos)
            << "the status line is in the other player's picture";

        // The first mesh in the order of their names, arch.ply.
        std::vector<C> place(7, C::NextTool);
        place.insert(place.end(), {C::Apply, C::NextChoice});
        Send(players.a, place);
        ASSERT_TRUE(Shows(players.a, "edit place  box.ply (2 of 3)"));
        ASSERT_TRUE(players.b.Still());
        after_b = players.b.Picture();
    }
    server.Stop();
    EXPECT_EQ(Kept(content, server), (Edits{{"ann", "raise"}, {"ann", "place arch.ply"}}));
    // Started again, the server replays both edits, the model of a mesh the
    // game data names no model of among them.
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(server.Process().WaitForText("vornic: 2 edits replayed from " + server.Journal()));
    TwoPlayers players(server.Address(), "ann", "bob");
    EXPECT_TRUE(Viewer::Same(players.b.Picture(), after_b)) << "the edits are not as they were";
}

// What the editor cannot do through the server is said on the status line
// until the next command, and nothing more is kept: the editor's edits
// share the player's ten a second with its other edits.
TEST(ServedEditor, ARefusalIsToldOnTheStatusLineAndNothingIsKept)
{
    using C = EditorCommand;
    struct Case
    {
        std::vector<std::string> options;
        std::vector<C> commands;
        const char* said;
        size_t kept = 0;
    };
    std::vector<C> eleven(12, C::Apply);
    eleven[0] = C::Toggle;
    const Case cases[] = {
        {{"--edit", "bob"}, {C::Toggle, C::Apply}, "| editing is not allowed on this server"},
        {{}, {C::Toggle, C::Save}, "| the server keeps every edit itself"},
        {{}, {C::Toggle, C::Undo}, "| nothing to undo"},
        {{}, eleven, "| too many edits: at most 10 a second", 10},
    };
    EditContent content;
    for (const Case& c : cases)
    {
        TempDir dir;
        EditServer server(content, dir, c.options);
        ASSERT_TRUE(server.Start());
        {
            Viewer v(server.Address(), "ann");
            ASSERT_TRUE(v.Frame());
            Send(v, c.commands);
            EXPECT_TRUE(Shows(v, c.said));
        }
        server.Stop();
        EXPECT_EQ(Kept(content, server), Edits(c.kept, {"ann", "raise"})) << c.said;
    }
}
}  // namespace

// The real client in a terminal: F3 and Enter in `vornic -join -term` run
// edit mode on the server, whose status line comes back in the client's
// picture and whose raise at the pointer is kept under the player's name.
TEST(ServedEditor, TheClientsF3AndEnterEditThroughTheServer)
{
    EditContent content;
    TempDir dir;
    EditServer server(content, dir, {"--chat-lines", "0"});
    ASSERT_TRUE(server.Start());
    PtyOptions o = JoinOptionsAt(server.Address(), W, H);
    o.args.insert(o.args.end(), {"--name", "ann"});
    PtyProcess client;
    ASSERT_TRUE(client.Start(o));
    ASSERT_TRUE(server.Process().WaitForText("as ann")) << server.Process().Output();
    ASSERT_TRUE(client.WaitForText("\033[")) << client.Output();
    // F3, and once edit mode's status line shows, Enter at the pointer (the
    // centre of the picture, which no mouse has moved).
    client.Send("\033OR");
    ASSERT_TRUE(client.WaitForText("edit raise")) << client.Output();
    client.Send("\r");
    // The commands run in their order: once the bigger radius shows (the
    // status line's rest moved along, strength and all, sent again), the
    // raise before it is made.
    const size_t seen = client.Output().size();
    client.Send("]");
    ASSERT_TRUE(client.WaitFor([seen](const std::string& out) {
        return out.find("strength", seen) != std::string::npos;
    })) << client.Output();
    client.Send("\003");
    int status = -1;
    EXPECT_TRUE(client.WaitExit(&status));
    EXPECT_EQ(status, 0) << client.Output();
    server.Stop();
    EXPECT_EQ(Kept(content, server), (Edits{{"ann", "raise"}}));
}
