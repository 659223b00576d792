// The demo world as vornic-gen makes it: saved as loaded it gives back the
// file's bytes, and a journal compacted without edits leaves them too.
#include <gtest/gtest.h>

#include "tests/store/journal_fixture.h"
#include "tools/gen/gen.h"

namespace {

TEST(Demo, SavedAsLoadedGivesBackTheSameBytes)
{
    TempDir dir;
    std::string why;
    ASSERT_TRUE(WriteContent(dir.Path(), 7, 128, &why)) << why;
    const std::string path = dir.Path() + "/vrn/game.vrn";
    const std::string original = ReadFile(path);
    LoadedGame game;
    ASSERT_TRUE(game.Load(path, dir.Path() + "/meshes", &why)) << why;
    EXPECT_TRUE(SameBytes(GameDataBytes(game.state, game.materials), original));

    Journal* j = OpenOrFail(DefaultJournalPath(path), path);
    ASSERT_TRUE(ReplayInto(j, game.state, &why)) << why;
    ASSERT_TRUE(CompactJournal(j, game.state, game.materials.data(), &why)) << why;
    CloseJournal(j);
    EXPECT_TRUE(SameBytes(ReadFile(path), original));
    EXPECT_TRUE(SameBytes(ReadFile(GameDataBackupPath(path)), original));
}

}  // namespace
