// The journal on a real SQLite file: replayed over the game data it follows,
// it gives the world the edits made live (compactions between them
// included); it keeps numbering after a reopen; one server at a time; a
// journal kept for another file, or a file that is no journal, is refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <random>

#include "tests/store/journal_fixture.h"

namespace {

// Drives journals through whole lifetimes: open, replay, commit, perhaps compact, close, then open
// again over a freshly loaded game. What the reopened journal yields is compared with the state
// that took the edits live. A replay has to come before the first append, even on an empty
// journal, so the tests call ReplayInto right after opening. To damage or build files, the helpers
// go to SQLite directly, with the journal closed.
const char* const kAuthors[] = {"anna", "ben", ""};

std::string JournalPath(const EditScene& scene)
{
    return DefaultJournalPath(scene.GamePath());
}

// Six seeds make six different runs of 120 random edits; the even ones compact once, after step
// 60, so the second load starts from a newer file and replays only the later rows.
TEST(Journal, ReplayedOverItsGameDataGivesTheLiveWorld)
{
    for (unsigned seed = 1; seed <= 6; seed++)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EditScene scene;
        const bool compact = seed % 2 == 0;
        Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
        ASSERT_NE(j, nullptr);
        std::string why;
        ASSERT_TRUE(ReplayInto(j, scene.game.state, &why)) << why;
        std::mt19937 rng(seed);
        int committed = 0;
        for (int step = 0; step < 120; step++)
        {
            const char* author = kAuthors[step % 3];
            // Refusals are expected, since random edits can name missing instances or meshes; only
            // the committed ones are counted.
            if (Commit(j, scene.game.state, author, RandomEdit(rng, scene.game.state, scene.size, true), &why))
                committed++;
            if (compact && step == 60)
            {
                ASSERT_TRUE(CompactJournal(j, scene.game.state, scene.game.materials.data(), &why)) << why;
                EXPECT_EQ(GetJournalStats(j).rows, 0);
            }
        }
        // Numbers start at 1 and a compaction empties the rows without restarting them, so the
        // last number equals the count of commits in both kinds of run.
        EXPECT_EQ(GetJournalStats(j).last, committed);
        CloseJournal(j);

        // A second game is read from the file on disk, so what it knows of the edits comes from
        // that file and the journal alone.
        LoadedGame again;
        ASSERT_TRUE(again.Load(scene.GamePath(), scene.MeshDir(), &why)) << why;
        Journal* k = OpenOrFail(JournalPath(scene), scene.GamePath());
        ASSERT_NE(k, nullptr);
        ASSERT_TRUE(ReplayInto(k, again.state, &why)) << why;
        EXPECT_TRUE(SameBytes(DescribeTerrain(again.terrain), DescribeTerrain(scene.game.terrain)));
        EXPECT_TRUE(SameBytes(DescribeWorld(again.state), DescribeWorld(scene.game.state)));
        // After a compaction one world was loaded from the saved file and the other grew live, so
        // only the descriptions, which ignore tree shapes, are compared. Without one, both started
        // from the same file and took the same edits, and the bytes must agree.
        if (!compact)
        {
            EXPECT_TRUE(SameBytes(GameDataBytes(again.state, again.materials),
                                  GameDataBytes(scene.game.state, scene.game.materials)));
        }
        // The histories came back too: the same undos are open to the same
        // authors.
        for (const char* author : kAuthors)
        {
            // Holds for compacted runs too, although the rows from before the compaction are gone
            // by then.
            EXPECT_EQ(CountUndo(again.state, author), CountUndo(scene.game.state, author)) << author;
            EXPECT_EQ(CountRedo(again.state, author), CountRedo(scene.game.state, author)) << author;
        }
        CloseJournal(k);
    }
}

// Takes whole units and stores sixteenths, as edits hold positions: Raise(5, 5) has x and y of 80.
Edit Raise(int x, int y)
{
    Edit e = EditOf(EditKind::Raise);
    e.x = x * 16;
    e.y = y * 16;
    e.radius = 4;
    e.strength = 100;
    return e;
}

// Three commits take numbers 1 to 3; after the reopen, the next append has to get 4 rather than
// start over or reuse one.
TEST(Journal, NumbersGoOnAfterAReopenAndEachEditIsKeptOnce)
{
    EditScene scene;
    std::string why;
    Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
    // Opened but not yet replayed, the journal has to refuse even a valid edit.
    EXPECT_FALSE(AppendJournal(j, "anna", Raise(0, 0), nullptr, &why));
    EXPECT_NE(why.find("replay the journal before it takes edits"), std::string::npos) << why;
    ASSERT_TRUE(ReplayInto(j, scene.game.state, &why)) << why;
    for (int k = 0; k < 3; k++)
        ASSERT_TRUE(Commit(j, scene.game.state, "anna", Raise(k, 0), &why)) << why;
    CloseJournal(j);
    j = OpenOrFail(JournalPath(scene), scene.GamePath());
    LoadedGame again;
    ASSERT_TRUE(again.Load(scene.GamePath(), scene.MeshDir(), &why)) << why;
    ASSERT_TRUE(ReplayInto(j, again.state, &why)) << why;
    int64_t seq = 0;
    // Appended directly rather than through Commit, to read the number given back in seq; the edit
    // is not applied to again.
    ASSERT_TRUE(AppendJournal(j, "ben", Raise(5, 5), &seq, &why)) << why;
    EXPECT_EQ(seq, 4);
    const JournalStats st = GetJournalStats(j);
    EXPECT_EQ(st.rows, 4);
    EXPECT_EQ(st.last, 4);
    // One open journal replays once; a second pass would apply the edits to the state twice.
    EXPECT_FALSE(ReplayInto(j, again.state, &why));
    CloseJournal(j);
}

// The second open is tried while the first handle is alive and has to fail; after CloseJournal the
// same path opens again, so the claim ends with the handle.
TEST(Journal, OneServerAtATime)
{
    EditScene scene;
    Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
    std::string why;
    EXPECT_EQ(OpenSqliteJournal(JournalPath(scene), scene.GamePath(), &why), nullptr);
    EXPECT_NE(why.find("another server keeps this world"), std::string::npos) << why;
    CloseJournal(j);
    Journal* k = OpenOrFail(JournalPath(scene), scene.GamePath());
    CloseJournal(k);
}

// Both halves change the game data behind a closed journal's back. With one edit kept the open is
// refused, because that edit belongs to the earlier file; with none it succeeds, and replay and
// commit work as usual.
TEST(Journal, KeptForAnotherGameDataFileIsRefusedUnlessEmpty)
{
    EditScene scene;
    std::string why;
    Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
    ASSERT_TRUE(ReplayInto(j, scene.game.state, &why)) << why;
    ASSERT_TRUE(Commit(j, scene.game.state, "anna", Raise(0, 0), &why)) << why;
    CloseJournal(j);
    // The game data made anew, the journal left beside it.
    ASSERT_TRUE(SaveGameData(scene.GamePath(), scene.game.state, scene.game.materials.data(), &why)) << why;
    EXPECT_EQ(OpenSqliteJournal(JournalPath(scene), scene.GamePath(), &why), nullptr);
    EXPECT_NE(why.find("holds 1 edits of another game data file"), std::string::npos) << why;

    // With no edits kept there is nothing to lose: it follows the new file.
    EditScene fresh;
    j = OpenOrFail(JournalPath(fresh), fresh.GamePath());
    CloseJournal(j);
    // Changes the world first, so that the file saved next differs from the one the journal was
    // opened for.
    ASSERT_TRUE(ApplyEdit(fresh.game.state, "", Raise(1, 1), &why)) << why;
    ASSERT_TRUE(SaveGameData(fresh.GamePath(), fresh.game.state, fresh.game.materials.data(), &why)) << why;
    j = OpenOrFail(JournalPath(fresh), fresh.GamePath());
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(ReplayInto(j, fresh.game.state, &why)) << why;
    EXPECT_TRUE(Commit(j, fresh.game.state, "", Raise(2, 2), &why)) << why;
    CloseJournal(j);
}

// Runs SQL on a database file with SQLite itself.
void RunSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // ASSERT_EQ leaves only this helper, so the calling test goes on after a failed open.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Asks SQLite rather than the journal, which gives no access to its rows once it has refused a
// replay.
int64_t CountRows(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM edits", -1, &st, nullptr);
    sqlite3_step(st);
    const int64_t n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// One way to spoil a journal of five edits: the SQL that does it, the middle part of the expected
// message, and the rows that must remain.
struct Damage
{
    const char* name;
    const char* sql;
    const char* why;
    int64_t rows_after;
};

// Each statement hits row 3, so edits 1 and 2 can be replayed every time. The gap is reported at
// edit 4, the first row whose number does not follow the one before it, and it leaves four rows
// because the statement itself removed one.
const Damage kDamage[] = {
    {"bytes that do not decode", "UPDATE edits SET edit = X'0163' WHERE seq = 3",
     "edit 3 is damaged (its bytes: no edit of kind 99)", 5},
    {"a gap", "DELETE FROM edits WHERE seq = 3", "edit 4 is damaged (the numbering jumps from 2 to 4)", 4},
    {"an author that is text", "UPDATE edits SET author = 'anna' WHERE seq = 3",
     "edit 3 is damaged (its author is not bytes)", 5},
    {"an author with a control character", "UPDATE edits SET author = X'1B5B324A' WHERE seq = 3",
     "edit 3 is damaged (its author: an author's name holds a control character)", 5},
    // A deletion of instance 99, valid bytes that the world refuses.
    {"an edit that does not apply", "UPDATE edits SET edit = X'010C63000000' WHERE seq = 3",
     "edit 3 is damaged (it does not apply: no instance has the number 99)", 5},
};

// A second scene takes only the first two edits, and so shows what the land must look like when
// the replay stops at the damage.
TEST(Journal, ADamagedJournalIsRefusedAtItsFirstBadRowKeepingTheRest)
{
    for (const Damage& d : kDamage)
    {
        SCOPED_TRACE(d.name);
        EditScene scene, two_edits;
        std::string why;
        Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
        ASSERT_TRUE(ReplayInto(j, scene.game.state, &why)) << why;
        for (int k = 0; k < 5; k++)
        {
            ASSERT_TRUE(Commit(j, scene.game.state, "anna", Raise(2 * k, 0), &why)) << why;
            // k of 0 and 1 are edits 1 and 2, the ones before the damaged row.
            if (k < 2)
            {
                ASSERT_TRUE(ApplyEdit(two_edits.game.state, "anna", Raise(2 * k, 0), &why));
            }
        }
        CloseJournal(j);
        RunSql(JournalPath(scene), d.sql);

        LoadedGame again;
        ASSERT_TRUE(again.Load(scene.GamePath(), scene.MeshDir(), &why)) << why;
        j = OpenOrFail(JournalPath(scene), scene.GamePath());
        EXPECT_FALSE(ReplayInto(j, again.state, &why));
        EXPECT_EQ(why,
                  JournalPath(scene) + ": " + d.why + "; the 2 edits before it were replayed and every edit is kept");
        EXPECT_TRUE(SameBytes(DescribeTerrain(again.terrain), DescribeTerrain(two_edits.game.terrain)));
        // The failed replay sticks to the handle: an append is refused with the same message, and
        // a compaction is refused too, as it would save a world lacking the later edits and drop
        // their rows.
        std::string refusal;
        EXPECT_FALSE(AppendJournal(j, "anna", Raise(0, 0), nullptr, &refusal));
        EXPECT_EQ(refusal, why);
        EXPECT_FALSE(CompactJournal(j, again.state, again.materials.data(), &refusal));
        CloseJournal(j);
        EXPECT_EQ(CountRows(JournalPath(scene)), d.rows_after);
    }
}

// The cases get further into the checks one by one: not a database at all, a database with another
// application id, and the right id with another version. The bytes are compared afterwards because
// a refused open must not write to the file.
TEST(Journal, AFileThatIsNoJournalIsRefusedUntouched)
{
    EditScene scene;
    const std::string path = scene.Dir().File("other.db");
    struct
    {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"text", [&] { WriteFile(path, std::string(4096, 'x')); }, " is not a journal: file is not a database"},
        {"another application's database", [&] { RunSql(path, "CREATE TABLE notes (text TEXT);"); },
         " is an SQLite database of something else, not a journal of edits"},
        {"a journal of another version",
         [&] { RunSql(path, "PRAGMA application_id = 1448234570; PRAGMA user_version = 7; CREATE TABLE t (a);"); },
         " is a journal of another version (7, this is 1)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a new file; otherwise the SQL would run on what the case before it left
        // at the same path.
        std::remove(path.c_str());
        c.make();
        const std::string before = ReadFile(path);
        std::string why;
        EXPECT_EQ(OpenSqliteJournal(path, scene.GamePath(), &why), nullptr);
        EXPECT_EQ(why, path + c.why);
        EXPECT_TRUE(SameBytes(ReadFile(path), before));
    }
}

}  // namespace
