// Compaction: the edited world written into the game data and the journal
// emptied; a stop at either side of the rename is completed by the next
// open; and a server killed at random moments, edits and compactions
// going on, never loses an edit it acknowledged nor applies one twice.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/store/journal_fixture.h"

namespace {

std::string JournalPath(const EditScene& scene)
{
    return DefaultJournalPath(scene.GamePath());
}

void RunSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// The world a server starting now would serve: the game data loaded, the
// journal replayed over it.
struct Restarted
{
    LoadedGame game;
    Journal* journal = nullptr;
    std::string why;
    explicit Restarted(const EditScene& scene)
    {
        if (!game.Load(scene.GamePath(), scene.MeshDir(), &why))
            return;
        journal = OpenSqliteJournal(JournalPath(scene), scene.GamePath(), &why);
        if (journal && !ReplayInto(journal, game.state, &why))
        {
            CloseJournal(journal);
            journal = nullptr;
        }
    }
    ~Restarted() { CloseJournal(journal); }
};

testing::AssertionResult SameWorld(EditState* a, Terrain* ta, EditState* b, Terrain* tb)
{
    testing::AssertionResult terrain = SameBytes(DescribeTerrain(ta), DescribeTerrain(tb));
    if (!terrain)
        return terrain << " (terrain)";
    testing::AssertionResult world = SameBytes(DescribeWorld(a), DescribeWorld(b));
    if (!world)
        return world << " (world)";
    return testing::AssertionSuccess();
}

void Shape(Journal* j, EditScene& scene, unsigned seed, int edits)
{
    std::mt19937 rng(seed);
    std::string why;
    for (int k = 0; k < edits; k++)
        Commit(j, scene.game.state, k % 2 ? "anna" : "ben", RandomEdit(rng, scene.game.state, scene.size, true), &why);
}

TEST(Compaction, WritesTheWorldIntoTheGameDataAndEmptiesTheJournal)
{
    EditScene scene;
    const std::string before = ReadFile(scene.GamePath());
    Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
    std::string why;
    ASSERT_TRUE(ReplayInto(j, scene.game.state, &why)) << why;
    Shape(j, scene, 1, 40);
    const int64_t last = GetJournalStats(j).last;
    ASSERT_GT(last, 10);
    ASSERT_TRUE(CompactJournal(j, scene.game.state, scene.game.materials.data(), &why)) << why;
    EXPECT_EQ(GetJournalStats(j).rows, 0);
    EXPECT_EQ(GetJournalStats(j).last, last);
    EXPECT_TRUE(SameBytes(ReadFile(GameDataBackupPath(scene.GamePath())), before));
    EXPECT_TRUE(SameBytes(ReadFile(scene.GamePath()), GameDataBytes(scene.game.state, scene.game.materials)));
    EXPECT_EQ(CountUndo(scene.game.state, "anna"), 0);
    // Numbering goes on, and the new rows follow the new file.
    Shape(j, scene, 2, 10);
    EXPECT_GT(GetJournalStats(j).last, last);
    CloseJournal(j);
    Restarted again(scene);
    ASSERT_NE(again.journal, nullptr) << again.why;
    EXPECT_TRUE(SameWorld(again.game.state, again.game.terrain, scene.game.state, scene.game.terrain));
}

// The two moments a crash can leave behind, made by hand: the journal noted
// a new file that never got into place, or the new file got into place and
// the journal still holds its rows.
TEST(Compaction, AStopOnEitherSideOfTheRenameIsCompletedByTheNextOpen)
{
    {
        SCOPED_TRACE("before the rename");
        EditScene scene;
        Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
        std::string why;
        ASSERT_TRUE(ReplayInto(j, scene.game.state, &why)) << why;
        Shape(j, scene, 3, 20);
        const int64_t last = GetJournalStats(j).last;
        CloseJournal(j);
        RunSql(JournalPath(scene),
               "UPDATE binding SET pending = '1:0000000000000000', pending_base = " + std::to_string(last));
        Restarted again(scene);
        ASSERT_NE(again.journal, nullptr) << again.why;
        EXPECT_EQ(GetJournalStats(again.journal).rows, last);
        EXPECT_TRUE(SameWorld(again.game.state, again.game.terrain, scene.game.state, scene.game.terrain));
    }
    {
        SCOPED_TRACE("after the rename");
        EditScene scene;
        Journal* j = OpenOrFail(JournalPath(scene), scene.GamePath());
        std::string why;
        ASSERT_TRUE(ReplayInto(j, scene.game.state, &why)) << why;
        Shape(j, scene, 4, 20);
        const int64_t last = GetJournalStats(j).last;
        CloseJournal(j);
        ASSERT_TRUE(SaveGameData(scene.GamePath(), scene.game.state, scene.game.materials.data(), &why)) << why;
        const std::string fp = FingerprintFile(scene.GamePath(), &why);
        RunSql(JournalPath(scene), "UPDATE binding SET pending = '" + fp + "', pending_base = " + std::to_string(last));
        Restarted again(scene);
        ASSERT_NE(again.journal, nullptr) << again.why;
        EXPECT_EQ(GetJournalStats(again.journal).rows, 0);
        EXPECT_EQ(GetJournalStats(again.journal).last, last);
        RenumberInstances(scene.game.state);
        EXPECT_TRUE(SameWorld(again.game.state, again.game.terrain, scene.game.state, scene.game.terrain));
    }
}

// What the server child tells the test, one line each: an edit about to be
// committed (its author and bytes in hex), its acknowledgement, and a
// compaction begun and done.
std::string Hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& s)
{
    std::string out;
    for (size_t k = 0; k + 1 < s.size(); k += 2)
        out += char(std::stoi(s.substr(k, 2), nullptr, 16));
    return out;
}

// The child: a server that starts from the files, then edits for ever,
// compacting whenever the journal holds twelve. It only ever ends by being killed.
[[noreturn]] void Serve(const EditScene& scene, unsigned seed, int out)
{
    LoadedGame game;
    std::string why;
    Journal* j = nullptr;
    if (!game.Load(scene.GamePath(), scene.MeshDir(), &why) ||
        !(j = OpenSqliteJournal(JournalPath(scene), scene.GamePath(), &why)) || !ReplayInto(j, game.state, &why))
    {
        dprintf(out, "fail %s\n", why.c_str());
        _exit(1);
    }
    std::mt19937 rng(seed);
    for (int k = 1;; k++)
    {
        const char* author = k % 2 ? "anna" : "ben";
        const Edit e = RandomEdit(rng, game.state, scene.size, true);
        if (!CheckEdit(game.state, author, e, &why))
            continue;
        dprintf(out, "try %s %s\n", author, Hex(EncodeEdit(e)).c_str());
        if (!AppendJournal(j, author, e, nullptr, &why) || !ApplyEdit(game.state, author, e, &why))
        {
            dprintf(out, "fail %s\n", why.c_str());
            _exit(1);
        }
        dprintf(out, "ok\n");
        if (GetJournalStats(j).rows >= 12)
        {
            dprintf(out, "compacting\n");
            if (!CompactJournal(j, game.state, game.materials.data(), &why))
            {
                dprintf(out, "fail %s\n", why.c_str());
                _exit(1);
            }
            dprintf(out, "compacted\n");
        }
    }
}

TEST(Compaction, AServerKilledAtRandomMomentsLosesNoAcknowledgedEdit)
{
    EditScene scene;
    std::mt19937 rng(2024);
    for (int round = 0; round < 20; round++)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        // What the players were told: the world as the files give it now,
        // with every acknowledged edit applied.
        Restarted told(scene);
        ASSERT_NE(told.journal, nullptr) << told.why;
        CloseJournal(told.journal);
        told.journal = nullptr;

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            Serve(scene, 1000 + unsigned(round), fds[1]);
        }
        close(fds[1]);
        FILE* in = fdopen(fds[0], "r");
        const int acks = std::uniform_int_distribution<int>(1, 40)(rng);
        std::string pending_author, pending_edit, failure;
        bool compacting = false;
        // Reads on after the kill too: everything the server said before it
        // died counts as said.
        char line[512];
        for (int seen = 0; fgets(line, sizeof line, in);)
        {
            char word[16] = {}, author[80] = {}, hex[400] = {};
            sscanf(line, "%15s %79s %399s", word, author, hex);
            const std::string w = word;
            if (w == "try")
            {
                pending_author = author;
                pending_edit = Unhex(hex);
            }
            else if (w == "ok")
            {
                Edit e;
                std::string why;
                ASSERT_TRUE(DecodeEdit(pending_edit.data(), pending_edit.size(), &e, &why)) << why;
                ASSERT_TRUE(ApplyEdit(told.game.state, pending_author, e, &why)) << why;
                pending_edit.clear();
                if (++seen == acks)
                    kill(pid, SIGKILL);
            }
            else if (w == "compacting")
                compacting = true;
            else if (w == "compacted")
            {
                // Saving takes the diagonals a load gives, as the server's
                // save did; then the numbers close up.
                GameDataBytes(told.game.state, told.game.materials);
                RenumberInstances(told.game.state);
                compacting = false;
            }
            else if (w == "fail")
            {
                failure = line;
                kill(pid, SIGKILL);
            }
        }
        int status;
        waitpid(pid, &status, 0);
        fclose(in);
        ASSERT_TRUE(failure.empty()) << failure;

        // The files as the kill left them: whole, and the world they give is
        // the one told, or that with the edit being committed when it died.
        Restarted now(scene);
        ASSERT_NE(now.journal, nullptr) << now.why;
        EXPECT_LE(GetJournalStats(now.journal).rows, 12);
        if (!SameWorld(now.game.state, now.game.terrain, told.game.state, told.game.terrain))
        {
            if (compacting)
            {
                // Killed in a compaction after its save: the same world, as
                // the save takes it.
                GameDataBytes(told.game.state, told.game.materials);
                ASSERT_TRUE(SameWorld(now.game.state, now.game.terrain, told.game.state, told.game.terrain));
                continue;
            }
            ASSERT_FALSE(pending_edit.empty()) << "the world lost an acknowledged edit";
            Edit e;
            std::string why;
            ASSERT_TRUE(DecodeEdit(pending_edit.data(), pending_edit.size(), &e, &why)) << why;
            ASSERT_TRUE(ApplyEdit(told.game.state, pending_author, e, &why)) << why;
            ASSERT_TRUE(SameWorld(now.game.state, now.game.terrain, told.game.state, told.game.terrain));
        }
    }
}

}  // namespace
