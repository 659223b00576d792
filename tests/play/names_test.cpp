// Names and chat in the served world, through the real server on a still
// world: each player's name unique and clean, drawn above that player's
// sprite in the others' pictures; joining and leaving told to everyone;
// chat lines shown to every player and logged, inert, within their length
// and rate; the number of players known to each; the line a player types
// in the real client.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "play.h"
#include "still_world.h"

namespace {
constexpr int W = 80, H = 24;  // a Viewer's picture

// The picture's rows from the top as the text over it reads: each cell of
// text as its character, every other cell '`'.
std::vector<std::string> TextRows(const std::vector<AnsiCell>& cells)
{
    std::vector<std::string> rows((size_t)H);
    for (int row = 0; row < H && cells.size() == (size_t)(W * H); row++)
        for (int x = 0; x < W; x++)
        {
            const AnsiCell& c = cells[(size_t)(H - 1 - row) * W + (size_t)x];
            if (c.fg != TEXT_FG || c.bg != TEXT_BG)
            {
                rows[(size_t)row] += '`';
                continue;
            }
            const uint32_t cp = Cp437ToUnicode(c.gl);
            char utf8[4];
            const int n = cp < 0x80 ? (utf8[0] = (char)cp, 1)
                          : cp < 0x800
                              ? (utf8[0] = (char)(0xC0 | cp >> 6), utf8[1] = (char)(0x80 | (cp & 0x3F)), 2)
                              : (utf8[0] = (char)(0xE0 | cp >> 12), utf8[1] = (char)(0x80 | ((cp >> 6) & 0x3F)),
                                 utf8[2] = (char)(0x80 | (cp & 0x3F)), 3);
            rows[(size_t)row].append(utf8, (size_t)n);
        }
    return rows;
}

std::string Shown(const std::vector<AnsiCell>& cells)
{
    std::string all;
    for (const std::string& row : TextRows(cells))
        all += row + "\n";
    return all;
}

// Where text stands as a word of its own in the picture: its row from the
// top and first column (the rows hold one byte a cell where text is ASCII);
// false when it does not.
bool Find(const std::vector<AnsiCell>& cells, const std::string& text, int* row, int* column)
{
    const std::vector<std::string> rows = TextRows(cells);
    for (int r = 0; r < H; r++)
    {
        // Not a part of a longer word.
        const std::string& line = rows[(size_t)r];
        const auto apart = [&](size_t i) { return i >= line.size() || !std::isalnum((unsigned char)line[i]); };
        for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1))
            if ((at == 0 || apart(at - 1)) && apart(at + text.size()))
            {
                *row = r;
                *column = (int)at;
                return true;
            }
    }
    return false;
}

// Frames until the picture's text holds text (as a line of chat is drawn,
// with a blank either side), up to a bound of frames.
bool Shows(Viewer& v, const std::string& text)
{
    for (int frames = 0; frames < 900; frames++)
    {
        if (Shown(v.Picture()).find(" " + text + " ") != std::string::npos)
            return true;
        if (!v.Frame())
            return false;
    }
    ADD_FAILURE() << "never shown: " << text << "\n" << Shown(v.Picture());
    return false;
}

// Frames until the player's session says there are n players.
bool Counts(Viewer& v, int n)
{
    for (int frames = 0; frames < 900 && v.Session().players != n; frames++)
        if (!v.Frame())
            return false;
    return v.Session().players == n;
}

// The cells of now that differ from before, with the row from the top of
// the highest and the columns they span, leaving out the text over the
// picture.
struct Sprite
{
    int cells = 0, top = H, left = W, right = -1;
};

Sprite Appeared(const std::vector<AnsiCell>& before, const std::vector<AnsiCell>& now)
{
    Sprite s;
    for (size_t i = 0; i < now.size() && i < before.size(); i++)
    {
        const AnsiCell &a = before[i], &b = now[i];
        if (std::memcmp(&a, &b, sizeof a) == 0 || (b.fg == TEXT_FG && b.bg == TEXT_BG))
            continue;
        const int x = (int)(i % W), row = H - 1 - (int)(i / W);
        s.cells++;
        s.top = std::min(s.top, row);
        s.left = std::min(s.left, x);
        s.right = std::max(s.right, x);
    }
    return s;
}

// The name is drawn in the row just above the sprite (or the one above
// that, for an image lower than the tallest), centred over it.
void ExpectAbove(const std::vector<AnsiCell>& picture, const std::string& name, const Sprite& sprite)
{
    int row = 0, column = 0;
    ASSERT_TRUE(Find(picture, name, &row, &column)) << name << " is not drawn:\n" << Shown(picture);
    ASSERT_GE(sprite.cells, 4) << "no sprite appeared";
    EXPECT_LT(row, sprite.top) << name;
    EXPECT_GE(row + 2, sprite.top) << name;
    const int centre = column + (int)name.size() / 2;
    EXPECT_GE(centre, sprite.left) << name;
    EXPECT_LE(centre, sprite.right) << name;
}

// Players join one after the other: in the first one's picture each
// newcomer's name stands above the sprite that came with it, bob's and
// dan's on either side of the first; cid stands behind a model, and its
// name still shows where it is. Nobody sees its own name.
TEST(Names, DrawnAboveTheRightSprite)
{
    EditContent content(3, 4);
    TempDir dir;
    EditServer server(content, dir, {"--chat-lines", "0"});
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<Viewer>> players;
    std::vector<std::vector<AnsiCell>> pictures;  // the first player's, as each joined
    for (const char* name : {"ann", "bob", "cid", "dan"})
    {
        players.push_back(std::make_unique<Viewer>(server.Address(), name));
        ASSERT_TRUE(players.back()->Still()) << name;
        ASSERT_TRUE(players[0]->Still()) << name;
        pictures.push_back(players[0]->Picture());
    }
    const Sprite bobs = Appeared(pictures[0], pictures[1]), dans = Appeared(pictures[2], pictures[3]);
    ExpectAbove(pictures[1], "bob", bobs);
    ExpectAbove(pictures[3], "bob", bobs);
    ExpectAbove(pictures[3], "dan", dans);
    EXPECT_TRUE(bobs.right < dans.left || dans.right < bobs.left) << "bob and dan stand in one place";
    int row, column;
    EXPECT_TRUE(Find(pictures[3], "cid", &row, &column)) << Shown(pictures[3]);
    EXPECT_FALSE(Find(pictures[3], "ann", &row, &column)) << Shown(pictures[3]);
    Viewer& bob = *players[1];
    ASSERT_TRUE(bob.Still());
    EXPECT_TRUE(Find(bob.Picture(), "ann", &row, &column)) << Shown(bob.Picture());
    EXPECT_FALSE(Find(bob.Picture(), "bob", &row, &column)) << Shown(bob.Picture());
}

// Without --name the hello carries the login name of the real user, which
// $USER does not change.
TEST(Names, ByDefaultTheLoginName)
{
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw && pw->pw_name);
    const std::string login = pw->pw_name;
    FakeServer server;
    PtyOptions o = JoinOptionsAt(server.Address(), 60, 20);
    o.env.push_back({"USER", "mallory"});
    PtyProcess client;
    ASSERT_TRUE(client.Start(o));
    NetMessage hello;
    ASSERT_TRUE(server.TakeHello(&hello));
    EXPECT_EQ(std::string((const char*)hello.body, hello.body_size), login);
    std::vector<uint8_t> bye;
    PutBye(&bye, "that is all");
    server.Send(bye);
    int status = -1;
    EXPECT_TRUE(client.WaitExit(&status, 60000));
    EXPECT_EQ(status, 1) << client.Output();
}

// What a player asks to be called is what the others see, but for blanks at
// either end and past 24 characters; a name that is taken (whatever its
// case) gets the next free number; a name that would act on a terminal or
// is not text is refused with the reason.
TEST(Names, UniqueCleanOrRefused)
{
    EditContent content;
    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    struct Case
    {
        std::string asked;
        std::string given;  // empty: refused, with the reason
        std::string reason = "";
    };
    const Case cases[] = {
        {"ann", "ann"},
        {"ann", "ann 2"},
        {"ANN", "ANN 3"},
        {"  bob  ", "bob"},
        {"", "player"},
        {"", "player 2"},
        {std::string(30, 'z'), std::string(24, 'z')},
        {std::string(30, 'z'), std::string(22, 'z') + " 2"},
        {"Zo\xc3\xab \\o/", "Zo\xc3\xab \\\\o/"},
        {"a\x1b[2Jb", "", "the name holds a control character"},
        {"ann\nvornic: player 99 joined at 1x1 as root", "", "the name holds a control character"},
        {"abc\xe2\x80\xae"
         "def",
         "", "the name holds a control character"},
        {"\xff"
         "ann",
         "", "the name is not UTF-8"},
    };
    std::vector<std::unique_ptr<RawClient>> players;
    for (const Case& c : cases)
    {
        players.push_back(std::make_unique<RawClient>(server.Address()));
        std::vector<uint8_t> hello;
        PutHello(&hello, NET_VERSION, 80, 24, c.asked);
        players.back()->Send(hello);
        const std::string id = "player " + std::to_string(players.size()) + " ";
        if (c.given.empty())
        {
            std::string reason;
            ASSERT_TRUE(players.back()->WaitBye(&reason));
            EXPECT_EQ(reason, c.reason);
            EXPECT_TRUE(server.Process().WaitForText(id + "dropped: " + c.reason));
            continue;
        }
        uint32_t seq = 0;
        ASSERT_TRUE(players.back()->WaitFrame(&seq)) << c.asked;
        // The log shows the name inert: a backslash as \\.
        EXPECT_TRUE(server.Process().WaitForText(id + "joined at 80x24 as " + c.given + "\r\n")) << c.given;
        EXPECT_TRUE(server.Process().WaitForText("vornic: chat: " + c.given + " joined\r\n")) << c.given;
    }
}

// Every player sees who joins and leaves, and how many are in the world;
// a chat line shows in every picture as "name: text", with whatever would
// act made visible, and is logged the same way.
TEST(Chat, JoiningLeavingAndLinesAreShownToEveryoneAndLogged)
{
    EditContent content;
    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    Viewer ann(server.Address(), "ann");
    ASSERT_TRUE(Shows(ann, "ann joined"));
    ASSERT_TRUE(Counts(ann, 1));
    {
        Viewer bob(server.Address(), "bob");
        ASSERT_TRUE(Shows(ann, "bob joined"));
        ASSERT_TRUE(Counts(ann, 2));
        ASSERT_TRUE(Counts(bob, 2));
        ASSERT_TRUE(SendChat(&bob.Session(), "hi \x1b]0;owned\a \xe2\x80\xae"
                                             "evil \xff!"));
        ASSERT_TRUE(FlushSession(&bob.Session()));
        const std::string shown = "bob: hi \\x1b]0;owned\\x07 \\u202eevil \\xff!";
        EXPECT_TRUE(Shows(ann, shown));
        EXPECT_TRUE(Shows(bob, shown));
        EXPECT_TRUE(server.Process().WaitForText("vornic: chat: " + shown + "\r\n"));
        EXPECT_FALSE(SendChat(&bob.Session(), "   ")) << "a blank line is sent";
    }
    // bob's connection closes without a word; the name leaves with it.
    EXPECT_TRUE(Shows(ann, "bob left"));
    EXPECT_TRUE(Counts(ann, 1));
    EXPECT_TRUE(server.Process().WaitForText("vornic: chat: bob left\r\n"));
    Viewer again(server.Address(), "bob");
    EXPECT_TRUE(Shows(ann, "bob joined"));
    EXPECT_TRUE(server.Process().WaitForText("player 3 joined at 80x24 as bob\r\n"));
}

// The server holds a line to 120 characters, whatever a client sends;
// three lines at once and one a second after: a line beyond is not shown to
// the others nor logged, a notice in its sender's picture says why, and the
// sender plays on.
TEST(Chat, LengthAndRateAreBounded)
{
    EditContent content;
    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    Viewer ann(server.Address(), "ann"), bob(server.Address(), "bob");
    ASSERT_TRUE(Counts(ann, 2));
    ASSERT_TRUE(Counts(bob, 2));

    // The first past the session's own bound, as a client of its own may
    // send it; all four at once.
    PutChat(&bob.Session().out, std::string(300, 'x'));
    for (const char* line : {"two", "three", "four"})
        PutChat(&bob.Session().out, line);
    ASSERT_TRUE(FlushSession(&bob.Session()));
    EXPECT_TRUE(server.Process().WaitForText("vornic: chat: bob: " + std::string(CHAT_CHARS, 'x') + "\r\n"));
    const std::string notice = "not sent: at most one line a second";
    ASSERT_TRUE(Shows(bob, notice));
    EXPECT_TRUE(Shows(ann, "bob: three"));
    // Frames drawn after the notice was posted: it is bob's alone.
    for (int i = 0; i <= NET_MAX_IN_FLIGHT; i++)
        ASSERT_TRUE(ann.Frame());
    EXPECT_EQ(Shown(ann.Picture()).find(notice), std::string::npos) << Shown(ann.Picture());
    EXPECT_EQ(Shown(ann.Picture()).find("bob: four"), std::string::npos) << Shown(ann.Picture());
    EXPECT_TRUE(bob.Frame()) << "the sender was dropped";
    // The whole log, once the server has ended.
    server.Stop();
    EXPECT_NE(server.Process().Output().find("vornic: chat: bob: three\r\n"), std::string::npos);
    EXPECT_EQ(server.Process().Output().find("bob: four"), std::string::npos);
}

// The cells of the world (not the text over it) that differ between two
// pictures.
int WorldChanges(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b)
{
    int changed = 0;
    const auto text = [](const AnsiCell& c) { return c.fg == TEXT_FG && c.bg == TEXT_BG; };
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        changed += !text(a[i]) && !text(b[i]) && std::memcmp(&a[i], &b[i], sizeof a[i]) != 0;
    return changed + (a.size() != b.size());
}

// Looks at the pane's bottom row until it holds text (or, with gone, no
// longer does).
bool BottomRowHas(TmuxServer& panes, const std::string& session, const std::string& text, bool gone = false)
{
    return PaneShows(panes, session, [&](const std::vector<std::string>& rows) {
        return !rows.empty() && (rows.back().find(text) != std::string::npos) != gone;
    });
}

// The chat line of the real client in a terminal: Enter opens it on the
// bottom row, the keys type into it (walking and turning keys too, which
// then neither walk nor turn), Backspace takes the last character back,
// Enter sends it to everyone as "name: text" and closes it; Escape closes
// it unsent, and the game goes on.
TEST(Chat, TypedIntoTheClientsLine)
{
    EditContent content(3, 4);
    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    TmuxServer panes("vornic-chat", 60, 20);
    panes.Start("ann", "env DISPLAY= TERM=xterm-256color " + std::string(VORNIC_BIN) + " -join " + server.Address() +
                           " -term --name ann");
    ASSERT_TRUE(server.Process().WaitForText("joined at 60x20 as ann"));
    Viewer bob(server.Address(), "bob");
    ASSERT_TRUE(Shows(bob, "bob joined"));
    ASSERT_TRUE(BottomRowHas(panes, "ann", "")) << "no picture";
    ASSERT_TRUE(bob.Still());
    const std::vector<AnsiCell> before = bob.Picture();
    int row = 0, column = 0;
    ASSERT_TRUE(Find(before, "ann", &row, &column)) << "bob does not see ann:\n" << Shown(before);

    const auto keys = [&](std::vector<std::string> k) {
        k.insert(k.begin(), {"send-keys", "-t", "ann"});
        panes.Run(k);
    };
    keys({"Enter"});
    ASSERT_TRUE(BottomRowHas(panes, "ann", " > _"));
    // One key at a time: each a report of its own, as a held key's are.
    for (const char* k : {"w", "w", "w", "a", "d", "d", "q", "q", "e", " ", "h", "i", "x"})
        keys({"-l", k});
    keys({"BSpace"});
    ASSERT_TRUE(BottomRowHas(panes, "ann", " > wwwaddqqe hi_"));
    keys({"Enter"});
    ASSERT_TRUE(Shows(bob, "ann: wwwaddqqe hi"));
    ASSERT_TRUE(BottomRowHas(panes, "ann", ">", true));
    ASSERT_TRUE(bob.Still());
    EXPECT_EQ(WorldChanges(before, bob.Picture()), 0) << "ann moved while typing:\n" << Shown(bob.Picture());

    keys({"Enter"});
    keys({"-l", "nope"});
    ASSERT_TRUE(BottomRowHas(panes, "ann", " > nope_"));
    keys({"Escape"});
    ASSERT_TRUE(BottomRowHas(panes, "ann", ">", true));
    keys({"Enter"});
    keys({"-l", "done"});
    ASSERT_TRUE(BottomRowHas(panes, "ann", " > done_"));
    keys({"Enter"});
    ASSERT_TRUE(Shows(bob, "ann: done"));
    EXPECT_EQ(Shown(bob.Picture()).find("nope"), std::string::npos) << Shown(bob.Picture());
    server.Stop();
    EXPECT_NE(server.Process().Output().find("vornic: chat: ann: done\r\n"), std::string::npos);
    EXPECT_EQ(server.Process().Output().find("nope"), std::string::npos);
}
}  // namespace
