// Edits in the served world, through the real server on a Unix socket: an
// edit one player makes shows in every player's picture and outlives the
// server killed with SIGKILL, replayed from its journal; --compact writes
// the world the edits made; a player without the right to edit, or making
// too many edits, is refused with the reason; a damaged journal stops the
// start unless the world is served read-only.
#include <gtest/gtest.h>

#include <poll.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "play.h"
#include "still_world.h"
#include "store/store.h"
#include "tests/support/edit_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/sprite_fixture.h"

namespace {
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A hill in view of the start (0, 15), clear of the ground the players
// stand on: the patches a brush rebuilds (and the ring around them, whose
// diagonals may turn) end short of the first player's, so it stands where
// it stood before the edit, and again once it is replayed.
Edit Hill()
{
    Edit e;
    e.kind = EditKind::Raise;
    e.x = 0 * 16;
    e.y = 48 * 16;
    e.radius = 16;
    e.strength = 400;
    return e;
}

TEST(Edits, OnePlayersHillIsInEveryPictureAndOutlivesTheServerKilled)
{
    EditContent content;
    const std::string original = ReadAll(content.GameData());
    TempDir dir;
    // The pictures compared are the world's, across a restart: chat lines,
    // which come and go, are not drawn, nor the water's shimmer, which runs
    // by the server's clock.
    EditServer server(content, dir, {"--chat-lines", "0", "--still-water"});
    ASSERT_TRUE(server.Start());
    std::vector<AnsiCell> before_a, before_b, after_a, after_b;
    {
        TwoPlayers players(server.Address());
        before_a = players.a.Picture();
        before_b = players.b.Picture();
        const uint32_t seq = SendEdit(&players.a.Session(), Hill());
        ASSERT_EQ(seq, 1u);
        EditAnswer answer;
        ASSERT_TRUE(players.a.Answer(seq, &answer));
        EXPECT_TRUE(answer.accepted) << answer.reason;
        EXPECT_EQ(answer.order, 1u);
        ASSERT_TRUE(players.a.Still(45));
        ASSERT_TRUE(players.b.Still(45));
        after_a = players.a.Picture();
        after_b = players.b.Picture();
        EXPECT_FALSE(Viewer::Same(after_a, before_a)) << "the player who edited sees no hill";
        EXPECT_FALSE(Viewer::Same(after_b, before_b)) << "the other player sees no hill";
        EXPECT_TRUE(players.b.Session().answers.empty()) << "an answer went to the player who did not edit";
        // Killed without a word: the journal alone keeps the hill.
        server.Kill();
    }
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(server.Process().WaitForText("vornic: 1 edits replayed from " + server.Journal()));
    {
        TwoPlayers players(server.Address());
        EXPECT_TRUE(Viewer::Same(players.a.Picture(), after_a)) << "the hill is not as it was";
        EXPECT_TRUE(Viewer::Same(players.b.Picture(), after_b)) << "the hill is not as it was";
    }
    server.Stop();

    // --compact writes the world the edit made: the same as the edit applied
    // here to the game data, the journal emptied; the server starts from it.
    std::string out, err;
    EXPECT_EQ(RunProgram({VORNIC_BIN, "-serve", "--compact", "--content", content.Dir(), "--world", server.Journal()},
                         dir.Path(), &out, &err, 60000),
              0)
        << err;
    const std::string data = WorldDataPath(server.Journal());
    EXPECT_EQ(err, "vornic: 1 edits of " + server.Journal() + " compacted into " + data + "\n");
    LoadedGame live;
    std::string why;
    ASSERT_TRUE(live.Load(content.GameData(), content.scene.MeshDir(), &why)) << why;
    ASSERT_TRUE(ApplyEdit(live.state, "anyone", Hill(), &why)) << why;
    EXPECT_TRUE(SameBytes(ReadAll(data), GameDataBytes(live.state, live.materials)));
    EXPECT_TRUE(SameBytes(ReadAll(content.GameData()), original)) << "the content was written";
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(server.Process().WaitForText("vornic: 0 edits replayed from " + server.Journal() + " over " + data));
    TwoPlayers players(server.Address());
    EXPECT_TRUE(Viewer::Same(players.a.Picture(), after_a)) << "the compacted world has no hill";
}

// Edits that are refused come back with the reason, and the connection
// goes on.
TEST(Edits, RefusedWithTheReason)
{
    EditContent content;
    struct Case
    {
        std::vector<std::string> options;
        Edit edit;
        const char* reason;  // empty: accepted
        std::string name = "";
    };
    Edit nowhere = Hill();
    nowhere.x = 1000 * 16;
    Edit unknown;
    unknown.kind = EditKind::Place;
    unknown.mesh = "castle.ply";
    const Case cases[] = {
        {{"--edit", "none"}, Hill(), "editing is not allowed on this server"},
        // A list of names admits those names alone: not a name that only
        // looks alike, nor the second alice, who is "alice 2".
        {{"--edit", "alice,bob"}, Hill(), "editing is not allowed on this server"},
        {{"--edit", "alice,bob"}, Hill(), "editing is not allowed on this server", "Alice"},
        {{"--edit", "alice,bob"}, Hill(), "", "alice"},
        {{}, nowhere, "the brush meets no land"},
        {{}, unknown, "no mesh is named castle.ply"},
        {{}, EditOf(EditKind::Undo), "nothing to undo"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        EditServer server(content, dir, c.options);
        ASSERT_TRUE(server.Start());
        Viewer v(server.Address(), c.name);
        ASSERT_TRUE(v.Frame());
        EditAnswer answer;
        ASSERT_TRUE(v.Answer(SendEdit(&v.Session(), c.edit), &answer));
        EXPECT_EQ(answer.accepted, !*c.reason) << c.name << ": " << answer.reason;
        EXPECT_EQ(answer.reason, c.reason);
        if (c.name == "alice")
        {
            Viewer second(server.Address(), "alice");
            ASSERT_TRUE(second.Frame());
            ASSERT_TRUE(second.Answer(SendEdit(&second.Session(), c.edit), &answer));
            EXPECT_EQ(answer.reason, "editing is not allowed on this server") << "the second alice may edit";
        }
        EXPECT_TRUE(v.Frame()) << "the connection ended after " << c.reason;
    }
}

// More than ten edits a second are refused, not dropped: eleven at once
// take the budget and one more.
TEST(Edits, TooManyAreRefusedAndTheConnectionGoesOn)
{
    EditContent content;
    TempDir dir;
    EditServer server(content, dir);
    ASSERT_TRUE(server.Start());
    Viewer v(server.Address());
    ASSERT_TRUE(v.Frame());
    Edit small = Hill();
    small.strength = 1;
    std::vector<uint32_t> seqs;
    for (int i = 0; i < 11; i++)
        seqs.push_back(SendEdit(&v.Session(), small));
    ASSERT_TRUE(FlushSession(&v.Session()));
    EditAnswer last;
    ASSERT_TRUE(v.Answer(seqs.back(), &last));
    ASSERT_EQ(v.Session().answers.size(), 11u);
    for (size_t i = 0; i < 10; i++)
    {
        EXPECT_EQ(v.Session().answers[i].seq, seqs[i]);
        EXPECT_TRUE(v.Session().answers[i].accepted) << i << ": " << v.Session().answers[i].reason;
        EXPECT_EQ(v.Session().answers[i].order, i + 1);
    }
    EXPECT_FALSE(last.accepted);
    EXPECT_EQ(last.reason, "too many edits: at most 10 a second");
    EXPECT_TRUE(v.Frame());
}

// A journal with a damaged row: the server refuses to start, naming the
// row; told to take no edits it serves the edits before it.
TEST(Edits, ADamagedJournalStopsTheStartUnlessServedReadOnly)
{
    EditContent content;
    TempDir dir;
    const std::string journal = dir.Path() + "/world.db";
    {
        std::string why;
        Journal* j = OpenSqliteJournal(journal, content.GameData(), WorldDataPath(journal), &why);
        ASSERT_NE(j, nullptr) << why;
        ASSERT_TRUE(ReplayJournal(
            j, [](void*, int64_t, std::string_view, const Edit&, std::string*) { return true; }, nullptr, &why));
        for (int i = 0; i < 3; i++)
            ASSERT_TRUE(AppendJournal(j, "player 1 #0", Hill(), nullptr, &why)) << why;
        CloseJournal(j);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE edits SET edit = x'0163' WHERE seq = 2", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::string out, err;
    EXPECT_EQ(RunProgram({VORNIC_BIN, "-serve", "unix:" + dir.Path() + "/game.sock", "--content", content.Dir(),
                          "--world", journal},
                         dir.Path(), &out, &err, 60000),
              1);
    EXPECT_EQ(err, "vornic: " + journal +
                       ": edit 2 is damaged (its bytes: no edit of kind 99); the 1 edits before it were "
                       "replayed and every edit is kept\nvornic: --edit none serves the edits before it without "
                       "taking new ones; or move " +
                       journal + " away to start from the game data alone\n");

    EditServer server(content, dir, {"--edit", "none"});
    ASSERT_TRUE(server.Start());
    EXPECT_NE(server.Process().Output().find("edit 2 is damaged"), std::string::npos);
    EXPECT_NE(server.Process().Output().find("the world is served as far as it replayed, and takes no edits"),
              std::string::npos);
    Viewer v(server.Address());
    ASSERT_TRUE(v.Frame());
    EditAnswer answer;
    ASSERT_TRUE(v.Answer(SendEdit(&v.Session(), Hill()), &answer));
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(answer.reason, "editing is not allowed on this server");
}

// The edit options are checked before anything starts, and --help says
// what a list of names admits.
TEST(Edits, TheOptionsAreCheckedAndExplained)
{
    TempDir dir;
    const std::string address = "unix:" + dir.Path() + "/game.sock";
    const std::string edit = "vornic: --edit takes all, none or login names separated by commas\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--edit", "some"}, ""},
        {{"--edit", "a b"}, edit},
        {{"--edit", "alice,,bob"}, edit},
        {{"--edit", "-rf"}, edit},
        {{"--edit"}, edit},
        {{"--world", "game.vrn"},
         "vornic: --world needs the journal's file (its game data goes beside it as "
         "NAME.vrn)\n"},
        {{"--compact-at", "0"}, "vornic: --compact-at needs a number from 1 to 100000000\n"},
    };
    for (const auto& [options, said] : cases)
    {
        std::vector<std::string> args = {VORNIC_BIN, "-serve", address, "--content", dir.Path()};
        args.insert(args.end(), options.begin(), options.end());
        std::string err;
        const int status = RunProgram(args, dir.Path(), nullptr, &err, 10000);
        if (said.empty())
        {
            // A name is accepted (and the empty content then refused).
            EXPECT_NE(status, 2) << options[1] << ": " << err;
            EXPECT_EQ(err.find("--edit"), std::string::npos) << err;
            continue;
        }
        EXPECT_EQ(status, 2) << options[0];
        EXPECT_EQ(err.rfind(said, 0), 0u) << err;
    }
    std::string out;
    EXPECT_EQ(RunProgram({VORNIC_BIN, "--help"}, dir.Path(), &out, nullptr, 10000), 0);
    EXPECT_NE(out.find("or players' names separated by commas (as they join with\n"
                       "                 --name, by default their login names)"),
              std::string::npos)
        << out;
}

// The session takes one answer for each edit it sent, in order; a server
// that answers anything else ends the game rather than fill the session's
// memory with answers.
TEST(Edits, TheSessionTakesOneAnswerForEachEditSent)
{
    struct Case
    {
        const char* what;
        int edits;                      // sent by the session first
        std::vector<uint32_t> answers;  // what the server answers
        size_t taken;                   // answers the session keeps
        bool ends;
    };
    const Case cases[] = {
        {"an answer to each", 2, {1, 2}, 2, false},
        {"an answer to no edit", 0, {1}, 0, true},
        {"the same edit answered twice", 1, {1, 1}, 1, true},
        {"answers out of order", 2, {2, 1}, 0, true},
    };
    for (const Case& c : cases)
    {
        FakeServer fake;
        JoinSession s;
        NetAddress a;
        std::string error;
        ASSERT_TRUE(ParseAddress(fake.Address().c_str(), &a, &error)) << error;
        ASSERT_TRUE(ConnectSession(&s, a, &error)) << error;
        SayHello(&s, 80, 24, 0);
        for (int i = 0; i < c.edits; i++)
            SendEdit(&s, Hill());
        ASSERT_TRUE(FlushSession(&s));
        NetMessage hello;
        ASSERT_TRUE(fake.TakeHello(&hello));
        std::vector<uint8_t> bytes;
        for (uint32_t seq : c.answers)
            PutAnswer(&bytes, seq, true, seq, "");
        PutBye(&bytes, "the end");
        fake.Send(bytes);
        JoinEvent e = JoinEvent::none;
        for (int turns = 0; turns < 300 && e != JoinEvent::ended; turns++)
        {
            pollfd p = {s.fd, POLLIN, 0};
            poll(&p, 1, 100);
            e = ReceiveSession(&s, 0);
        }
        EXPECT_EQ(e, JoinEvent::ended) << c.what;
        EXPECT_EQ(s.answers.size(), c.taken) << c.what;
        EXPECT_EQ(s.ended, c.ends ? "the server answered an edit never sent" : "the server ended the game: the end")
            << c.what;
        CloseSession(&s);
    }
}

// Unless named, the journal is vrn/world.db beside the content's game
// data; it holds the world for one server at a time.
TEST(Edits, TheJournalIsBesideTheContentUnlessNamed)
{
    EditContent content;
    TempDir dir;
    const std::string journal = content.Dir() + "/vrn/world.db";
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = {"-serve", "unix:" + dir.Path() + "/game.sock", "--threads", "2"};
    o.dir = content.Dir();
    o.env = {{"DISPLAY", ""}};
    PtyProcess server;
    ASSERT_TRUE(server.Start(o));
    ASSERT_TRUE(server.WaitForText("vornic: serving")) << server.Output();
    EXPECT_NE(server.Output().find("vornic: 0 edits replayed from vrn/world.db over vrn/game.vrn"), std::string::npos)
        << server.Output();
    {
        Viewer v("unix:" + dir.Path() + "/game.sock");
        ASSERT_TRUE(v.Frame());
        EditAnswer answer;
        ASSERT_TRUE(v.Answer(SendEdit(&v.Session(), Hill()), &answer));
        EXPECT_TRUE(answer.accepted) << answer.reason;
    }
    std::string out, err;
    EXPECT_EQ(
        RunProgram({VORNIC_BIN, "-serve", "unix:" + dir.Path() + "/other.sock"}, content.Dir(), &out, &err, 60000), 1);
    EXPECT_EQ(err, "vornic: vrn/world.db is in use (database is locked): another server keeps this world\n");
    server.Signal(SIGTERM);
    int status;
    ASSERT_TRUE(server.WaitExit(&status));
    EXPECT_EQ(status, 0);
    Journal* j = OpenSqliteJournal(journal, content.GameData(), &err);
    ASSERT_NE(j, nullptr) << err;
    EXPECT_EQ(GetJournalStats(j).last, 1);
    CloseJournal(j);
}
}  // namespace
