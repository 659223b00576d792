// The terminal goes away under the running game (its window closed, the
// connection lost): the game gets a hangup and every write fails from then
// on. It must end by itself, normally, and not spin or crash.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "demo_content.h"
#include "game_terminal.h"

namespace {

// Reads from fd until text has arrived; false after timeout_ms or at the end.
bool ReadUntil(int fd, const std::string& text, size_t count, int timeout_ms)
{
    std::string got;
    size_t seen = 0;
    for (int waited = 0; waited < timeout_ms;)
    {
        pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r == 0)
        {
            waited += 100;
            continue;
        }
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        got.append(buf, (size_t)n);
        for (size_t at = got.find(text); at != std::string::npos; at = got.find(text, at + 1))
            if (++seen >= count)
                return true;
        // Keep only a tail that may hold the start of the text, never a
        // whole one already counted.
        const size_t keep = text.size() - 1;
        got.erase(0, got.size() > keep ? got.size() - keep : 0);
    }
    return false;
}

TEST(TerminalHangup, ClosingTheTerminalEndsTheGameNormally)
{
    ASSERT_FALSE(DemoContent().empty());
    winsize ws = {};
    ws.ws_col = 60;
    ws.ws_row = 20;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0)
    {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("DISPLAY");
        if (chdir(DemoContent().c_str()) != 0)
            _exit(126);
        execl(VORNIC_BIN, VORNIC_BIN, "-term", (char*)nullptr);
        _exit(127);
    }
    const int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
    ASSERT_GE(pidfd, 0) << std::strerror(errno);
    EXPECT_TRUE(ReadUntil(master, FRAME, 3, 30000)) << "no frames";
    close(master);

    // The exit, polled for with a generous limit.
    pollfd p = {pidfd, POLLIN, 0};
    const bool ended = poll(&p, 1, 30000) == 1;
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(pidfd);
    ASSERT_TRUE(ended) << "the game went on without its terminal";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
