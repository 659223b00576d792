/*
 * Prepares runs of the terminal game and judges them by searching the collected output for fixed
 * escape sequences. The options from GameOptions start the process and must then go to
 * ExpectRestored too, which compares the final terminal attributes with those stored in them.
 * MoreFrames waits during a run, counting through CountFrames.
 */
#include "game_terminal.h"

#include <gtest/gtest.h>

#include <cstring>

const std::string ENTER = "\033[?1049h\033[H\033[?7l\033[?25l\033[?1002h\033[>11u\033[?u\033[?2026$p\033[c";
const std::string LEAVE = "\033[<u\033[39m;\033[49m\033[?1049l\033[?7h\033[?25h\033[?1002l";
const std::string FRAME = "\033[H\033[38;2;";

PtyOptions GameOptions(const std::string& dir, int columns, int rows)
{
    PtyOptions o;
    o.program = VORNIC_BIN;
    o.args = {"-term"};
    o.dir = dir;
    o.columns = columns;
    o.rows = rows;
    o.env = {{"DISPLAY", ""}, {"TERM", "xterm-256color"}};
    o.attributes = DefaultPtyAttributes();
    return o;
}

size_t CountFrames(const std::string& out)
{
    size_t n = 0;
    for (size_t at = out.find(FRAME); at != std::string::npos; at = out.find(FRAME, at + 1))
        n++;
    return n;
}

bool MoreFrames(PtyProcess& p, size_t more, int timeout_ms)
{
    // Only frames that start after this point count; looking no further
    // back keeps the wait cheap on long output.
    const size_t from = p.Output().size();
    // A frame marker already partly collected at this point is not counted, as the substring
    // starts inside it.
    return p.WaitFor([&](const std::string& out) { return CountFrames(out.substr(from)) >= more; }, timeout_ms);
}

bool SameAttributes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void ExpectRestored(PtyProcess& p, const PtyOptions& o, int expected_status)
{
    int status = -1;
    ASSERT_TRUE(p.WaitExit(&status)) << "the game did not end";
    EXPECT_EQ(status, expected_status);
    const std::string& out = p.Output();
    const size_t leave = out.rfind(LEAVE);
    ASSERT_NE(leave, std::string::npos) << "game mode was not left";
    const size_t last_frame = out.rfind(FRAME);
    // A run without frames passes, as when the game ends while loading. With LEAVE at 900, a last
    // frame at 850 passes and one at 950 fails.
    EXPECT_TRUE(last_frame == std::string::npos || last_frame < leave) << "a frame after leaving game mode";
    const std::string tail = out.substr(leave + LEAVE.size());
    // Searching backwards from position 0 can match only at the start, so the report must follow
    // LEAVE directly.
    EXPECT_EQ(tail.rfind("FPS: ", 0), 0u) << "no report after leaving: " << tail.substr(0, 80);
    EXPECT_NE(tail.find('\n'), std::string::npos) << tail.substr(0, 80);
    EXPECT_TRUE(SameAttributes(p.Attributes(), *o.attributes)) << "terminal attributes not restored";
}
