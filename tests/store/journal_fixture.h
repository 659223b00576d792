#pragma once
// A journal beside an EditScene's game data, and the edits that go through
// it as a server would take them: checked, committed, then applied.
#include <string>

#include "store/store.h"
#include "tests/support/edit_fixture.h"

// Opens the journal at path for the game data at content; fails the test
// when it cannot.
Journal* OpenOrFail(const std::string& path, const std::string& content);

// Replays every edit of the journal into state; false with why.
bool ReplayInto(Journal* j, EditState* state, std::string* why);

// CheckEdit, AppendJournal, then ApplyEdit, which must accept what was
// committed. False when the edit is refused (nothing committed).
bool Commit(Journal* j, EditState* state, std::string_view author, const Edit& e, std::string* why);
