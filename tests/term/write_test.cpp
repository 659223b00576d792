// The one way bytes go to the terminal: short writes continued, and given
// up as the game's end and leaving need it, on a real pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "term/term.h"

namespace {
struct Pipe
{
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
};

// Far more than a pipe holds, so that writes are cut short.
const std::string kBytes(1 << 20, 'x');
}  // namespace

TEST(WriteTerminal, ShortWritesAreContinuedUntilAllIsOut)
{
    Pipe p;
    running.store(true);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(p.fds[0], buf, sizeof buf)) > 0)
            got.append(buf, (size_t)n);
    });
    EXPECT_TRUE(WriteTerminal(p.fds[1], kBytes.data(), kBytes.size()));
    close(p.fds[1]);
    p.fds[1] = -1;
    reader.join();
    EXPECT_TRUE(got == kBytes);
}

TEST(WriteTerminal, GivesUpWhereTheTerminalTakesNothingMore)
{
    struct Case
    {
        const char* name;
        bool running;
        int64_t deadline_ms;  // from now, -1 none
    };
    // Nobody reads: what fits goes in, then the write gives up: at the
    // next write, which is refused; once the game is ending already at the
    // one cut short; with a deadline (leaving's) only when it has passed.
    const Case cases[] = {
        {"no deadline", true, -1},
        {"no deadline, the game ending", false, -1},
        {"a deadline", true, 50},
        {"a deadline, the game ending", false, 50},
    };
    for (const Case& c : cases)
    {
        Pipe p;
        ASSERT_EQ(fcntl(p.fds[1], F_SETFL, O_NONBLOCK), 0);
        running.store(c.running);
        errno = 0;
        const int64_t deadline = c.deadline_ms < 0 ? -1 : TerminalMs() + c.deadline_ms;
        EXPECT_FALSE(WriteTerminal(p.fds[1], kBytes.data(), kBytes.size(), deadline)) << c.name;
        const bool refused = c.running || c.deadline_ms >= 0;
        EXPECT_EQ(errno, refused ? EAGAIN : 0) << c.name;
        if (c.deadline_ms >= 0)
        {
            EXPECT_GE(TerminalMs(), deadline) << c.name << ": given up before the deadline";
        }
        // What fitted is all there, in order.
        std::string got(kBytes.size(), '\0');
        const ssize_t n = read(p.fds[0], got.data(), got.size());
        EXPECT_GT(n, 0) << c.name;
        EXPECT_EQ(got.substr(0, (size_t)n), kBytes.substr(0, (size_t)n)) << c.name;
    }
    running.store(true);
}
