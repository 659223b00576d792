// The server's log never holds the game up: lines that the output does not
// take in time are dropped and counted, the count is said once the output
// drains, and a server whose output nobody reads (a pipe, a terminal
// stopped with Ctrl-S) still takes players and ends on SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "play.h"
#include "server/server.h"
#include "tests/soak/demo_content.h"

namespace {
// A pipe of one page nobody reads yet.
struct SmallPipe
{
    int read = -1, write = -1;
    SmallPipe()
    {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
        fcntl(write, F_SETPIPE_SZ, 4096);
    }
    ~SmallPipe()
    {
        close(read);
        if (write >= 0)
            close(write);
    }
    size_t Held() const
    {
        int n = 0;
        ioctl(read, FIONREAD, &n);
        return (size_t)n;
    }
    std::string Drain() const
    {
        std::string out;
        char buf[4096];
        for (pollfd p = {read, POLLIN, 0}; poll(&p, 1, 0) == 1 && (p.revents & POLLIN);)
        {
            const ssize_t n = ::read(read, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, (size_t)n);
        }
        return out;
    }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "a line cut short";
    return lines;
}

TEST(ServeLog, WhatTheOutputCannotTakeIsCountedAndSaidOnceItDrains)
{
    SmallPipe pipe;
    ServeLog log;
    OpenServeLog(&log, pipe.write);
    log.limit = 1024;
    EXPECT_EQ(fcntl(pipe.write, F_GETFL) & O_NONBLOCK, 0) << "the shared description keeps its flags";

    // Far more than the pipe and the buffer hold; each call returns at once.
    const int sent = 400;
    for (int i = 0; i < sent; i++)
        AddLogLine(&log, "vornic: line " + std::to_string(i));
    EXPECT_TRUE(LogWaiting(log));
    EXPECT_GT(log.dropped, 0u);

    std::string out = pipe.Drain();
    EXPECT_TRUE(FlushServeLog(&log));
    EXPECT_FALSE(LogWaiting(log));
    AddLogLine(&log, "vornic: after");
    out += pipe.Drain();

    // The lines in order up to the gap, one line for the gap, then the rest.
    const std::vector<std::string> lines = Lines(out);
    ASSERT_GE(lines.size(), 3u);
    size_t i = 0;
    for (; i < lines.size() && lines[i] == "vornic: line " + std::to_string(i); i++)
    {
    }
    ASSERT_EQ(i + 2, lines.size()) << out;
    const std::string note = " log lines dropped: the log's output did not take them in time";
    ASSERT_NE(lines[i].find(note), std::string::npos) << lines[i];
    EXPECT_EQ(std::atoi(lines[i].c_str() + std::string("vornic: ").size()), sent - (int)i) << "every line is counted";
    EXPECT_EQ(lines[i + 1], "vornic: after");
    CloseServeLog(&log);
}

// The server with its standard output and error into the pipe, its journal
// at world.
pid_t ServeInto(const SmallPipe& pipe, const std::string& address, const std::string& world)
{
    const std::string content = DemoContent();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(pipe.write, 1);
        dup2(pipe.write, 2);
        if (chdir(content.c_str()) != 0)
            _exit(127);
        execl(VORNIC_BIN, VORNIC_BIN, "-serve", address.c_str(), "--threads", "2", "--world", world.c_str(),
              (char*)nullptr);
        _exit(127);
    }
    return pid;
}

// Players join and leave, many more than the log's output takes lines of.
void ManyPlayersJoin(const std::string& address)
{
    for (int i = 0; i < 150; i++)
    {
        RawClient raw(address);
        std::vector<uint8_t> hello;
        PutHello(&hello, NET_VERSION, 20, 8);
        raw.Send(hello);
        uint32_t seq = 0;
        ASSERT_TRUE(raw.WaitFrame(&seq, 20000)) << "player " << i + 1 << " did not get in";
    }
}

TEST(ServeLog, AnOutputNobodyReadsHoldsNothingUp)
{
    {
        SCOPED_TRACE("a pipe nobody reads");
        TempDir dir;
        const std::string address = "unix:" + dir.Path() + "/game.sock";
        SmallPipe pipe;
        const pid_t pid = ServeInto(pipe, address, dir.Path() + "/world.db");
        ASSERT_GT(pid, 0);
        close(pipe.write);
        pipe.write = -1;
        // Read until it serves, then never again.
        std::string out;
        for (int turns = 0; turns < 600 && out.find("vornic: serving") == std::string::npos; turns++)
        {
            pollfd p = {pipe.read, POLLIN, 0};
            if (poll(&p, 1, 100) == 1)
            {
                char buf[256];
                const ssize_t n = read(pipe.read, buf, sizeof buf);
                if (n <= 0)
                    break;
                out.append(buf, (size_t)n);
            }
        }
        ASSERT_NE(out.find("vornic: serving"), std::string::npos) << out;
        ManyPlayersJoin(address);
        EXPECT_GT(pipe.Held(), 4096u - 256u) << "the pipe is full";

        kill(pid, SIGTERM);
        const int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
        pollfd p = {pidfd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 30000), 1) << "SIGTERM did not end it";
        close(pidfd);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    {
        SCOPED_TRACE("a terminal stopped with Ctrl-S");
        Served game;
        game.Server().Send("\x13");
        ManyPlayersJoin(game.Address());
        game.Server().Signal(SIGTERM);
        int status = -1;
        EXPECT_TRUE(game.Server().WaitExit(&status)) << "SIGTERM did not end it";
        EXPECT_EQ(status, 0);
    }
}
}  // namespace
