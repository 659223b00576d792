// The measuring player's terminal: it answers as a terminal does, in the
// order the queries came, and tells where each synchronized frame ends
// however the program's output is cut into reads.
#if VORNIC_LINK_TERM
#include "tools/link/player_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Fed
{
    std::vector<std::string> screens;  // the top row at each frame's end
    std::string answers;
};

std::string TopRow(const PlayerScreen& s)
{
    std::string row;
    VTermScreenCell cell;
    for (int c = 0; c < s.columns; c++)
    {
        vterm_screen_get_cell(s.screen, VTermPos{0, c}, &cell);
        row += cell.chars[0] ? (char)cell.chars[0] : ' ';
    }
    return row;
}

// Feeds the bytes cut into pieces of at most piece bytes.
Fed Feed(const std::string& bytes, size_t piece)
{
    PlayerScreen s;
    EXPECT_TRUE(OpenPlayerScreen(&s, 8, 2));
    Fed fed;
    for (size_t at = 0; at < bytes.size(); at += piece)
    {
        const std::string part = bytes.substr(at, piece);
        FeedPlayerScreen(&s, (const uint8_t*)part.data(), part.size(), [&] { fed.screens.push_back(TopRow(s)); });
    }
    fed.answers = s.answers;
    ClosePlayerScreen(&s);
    return fed;
}

TEST(PlayerScreen, AnswersInOrderAndEndsFramesWhereverTheReadsAreCut)
{
    // The game's start: the keyboard protocol's query (no answer here), the
    // synchronized-output query, the device attributes; then two frames,
    // and the second half written outside any frame.
    const std::string out = std::string("\033[?u\033[?2026$p\033[c") + "\033[?2026h\033[HAB\033[?2026l" +
                            "\033[?2026h\033[HCD\033[?2026l" + "\033[HEF";
    for (size_t piece : {out.size(), (size_t)1, (size_t)2, (size_t)3, (size_t)7})
    {
        const Fed fed = Feed(out, piece);
        ASSERT_EQ(fed.screens.size(), 2u) << "read " << piece << " bytes at a time";
        EXPECT_EQ(fed.screens[0], "AB      ");
        EXPECT_EQ(fed.screens[1], "CD      ");
        // Yes to synchronized output before the attributes, which a game
        // takes as the end of the answers.
        const size_t sync = fed.answers.find("\033[?2026;2$y"), attributes = fed.answers.find("c");
        EXPECT_NE(sync, std::string::npos) << fed.answers;
        EXPECT_LT(sync, attributes) << "read " << piece << " bytes at a time";
        EXPECT_EQ(fed.answers.find(";0$y"), std::string::npos) << "the emulator's own 'unknown mode' went out";
    }
}
}  // namespace
#endif
