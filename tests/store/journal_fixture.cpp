// Opening, replaying and committing through a journal for the tests.
#include "tests/store/journal_fixture.h"

#include <gtest/gtest.h>

// Wraps the journal calls so that a test fails where the trouble starts: a failed open is recorded
// as a test failure and still returns null, which the caller must check before using it.
Journal* OpenOrFail(const std::string& path, const std::string& content)
{
    std::string why;
    Journal* j = OpenSqliteJournal(path, content, &why);
    EXPECT_NE(j, nullptr) << why;
    return j;
}

bool ReplayInto(Journal* j, EditState* state, std::string* why)
{
    // The lambda captures nothing; the state reaches it as the cookie, and ApplyEdit's refusal
    // ends up in reason.
    return ReplayJournal(
        j,
        [](void* cookie, int64_t, std::string_view author, const Edit& e, std::string* reason) {
            return ApplyEdit(static_cast<EditState*>(cookie), author, e, reason);
        },
        state, why);
}

bool Commit(Journal* j, EditState* state, std::string_view author, const Edit& e, std::string* why)
{
    if (!CheckEdit(state, author, e, why))
        return false;
    if (!AppendJournal(j, author, e, nullptr, why))
    {
        ADD_FAILURE() << "not committed: " << *why;
        return false;
    }
    // A refusal here would leave the journal one edit ahead of the state, so it fails the test.
    const bool applied = ApplyEdit(state, author, e, why);
    EXPECT_TRUE(applied) << "committed but not applied: " << *why;
    return applied;
}
