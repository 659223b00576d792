// The pseudo-terminal harness: starting the program, sending to it and
// reading what it writes.
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {
// Upper limit of out_. Going past it cuts back to the newest 32 MiB rather than to the limit, so
// the costly erase at the front does not come with every read.
constexpr size_t KEEP_BYTES = 64u << 20;

// Taken from the steady clock, so setting the system time cannot stretch or shorten a deadline.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Opens a terminal pair only to read its settings and closes it again. When openpty fails the
// result is all zero, beside the test failure.
termios DefaultPtyAttributes()
{
    int master, slave;
    termios t = {};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return t;
    }
    tcgetattr(slave, &t);
    close(slave);
    close(master);
    return t;
}

// Compares member by member, since a memcmp of the whole struct would also take in padding and the
// members left out here.
bool SameAttributes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtyProcess::~PtyProcess()
{
    // Until CheckExit has collected the exit, pid_ still names our child. After that the number
    // may belong to another process and must not be killed.
    if (pid_ > 0 && !exited_)
    {
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
}

bool PtyProcess::Start(const PtyOptions& o)
{
    winsize ws = {};
    ws.ws_col = (unsigned short)o.columns;
    ws.ws_row = (unsigned short)o.rows;

    std::vector<std::string> args;
    args.push_back(o.program);
    args.insert(args.end(), o.args.begin(), o.args.end());
    // These pointers go into the strings of args, so args must be complete before this and stay
    // unchanged until the exec.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int master = -1;
    termios attr = o.attributes ? *o.attributes : termios{};
    pid_t pid = forkpty(&master, nullptr, o.attributes ? &attr : nullptr, &ws);
    if (pid < 0)
    {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return false;
    }
    if (pid == 0)
    {
        // Child: a clean signal state, then the requested changes.
        sigset_t none;
        // A signal mask and ignored signals survive an exec. Without the reset the program would
        // inherit those of the test runner.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; sig++)
            if (sig != SIGKILL && sig != SIGSTOP)
                signal(sig, SIG_DFL);
        for (int sig : o.ignored_signals)
            signal(sig, SIG_IGN);
        for (const auto& [name, value] : o.env)
        {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // From here on failures show only as exit status 126 or 127, as Start has already returned
        // true in the parent. _exit skips the exit handlers and the stdio buffers copied from the
        // test.
        if (!o.dir.empty() && chdir(o.dir.c_str()) != 0)
            _exit(126);
        // No PATH search is made, and a relative program path counts from the new directory.
        execv(o.program.c_str(), argv.data());
        _exit(127);
    }
    // Stored before the open below can fail, so that the destructor still ends the child.
    pid_ = pid;
    master_ = master;
    // Programs started later must not hold this terminal open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    slave_ = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
    {
        ADD_FAILURE() << "cannot open the terminal's program side: " << std::strerror(errno);
        return false;
    }
    return true;
}

void PtyProcess::Send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        // A write may take only part of the bytes; the loop goes on from done.
        ssize_t r = write(master_, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
        {
            ADD_FAILURE() << "write to terminal: " << std::strerror(errno);
            return;
        }
        done += (size_t)r;
    }
}

void PtyProcess::Signal(int sig)
{
    if (pid_ > 0 && !exited_)
        kill(pid_, sig);
}

void PtyProcess::Resize(int columns, int rows)
{
    winsize ws = {};
    ws.ws_col = (unsigned short)columns;
    ws.ws_row = (unsigned short)rows;
    ioctl(master_, TIOCSWINSZ, &ws);
}

termios PtyProcess::Attributes() const
{
    if (slave_ < 0)
        return final_attributes_;
    termios t = {};
    tcgetattr(slave_, &t);
    return t;
}

void PtyProcess::Clear()
{
    out_.clear();
    dropped_ = 0;
}

// True means only that the output has not ended: a timeout or an interrupted call gives true as
// well, with nothing added.
bool PtyProcess::Pump(int timeout_ms)
{
    if (eof_)
        return false;
    pollfd pfd = {master_, POLLIN, 0};
    int r = poll(&pfd, 1, timeout_ms);
    if (r <= 0)
        return true;
    char buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0)
    {
        out_.append(buf, (size_t)n);
        if (out_.size() > KEEP_BYTES)
        {
            // With 1000 bytes over the limit, cut is 32 MiB + 1000 and exactly 32 MiB stay.
            size_t cut = out_.size() - KEEP_BYTES / 2;
            out_.erase(0, cut);
            dropped_ += cut;
        }
        return true;
    }
    if (n < 0 && errno == EINTR)
        return true;
    eof_ = true;  // EIO: every program side is closed and the output is drained
    return false;
}

bool PtyProcess::WaitFor(const std::function<bool(const std::string&)>& pred, int timeout_ms)
{
    int64_t deadline = NowMs() + timeout_ms;
    for (;;)
    {
        // Tested before the deadline and the end of output, so what the last read brought still
        // counts. It sees all that is kept, so text split between two reads is found.
        if (pred(out_))
            return true;
        int64_t left = deadline - NowMs();
        if (left <= 0 || eof_)
            return false;
        CheckExit();
        // While we hold slave_ open, the program's exit does not wake this poll. Short slices let
        // CheckExit notice it: 250 ms left become waits of about 100, 100 and 50.
        Pump((int)(left < 100 ? left : 100));
    }
}

bool PtyProcess::WaitForText(const std::string& text, int timeout_ms)
{
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout_ms);
}

void PtyProcess::CheckExit()
{
    int st;
    if (exited_ || waitpid(pid_, &st, WNOHANG) != pid_)
        return;
    exited_ = true;
    // Exit code 3 gives 3; death by SIGKILL (9) gives 1009, out of reach of any exit code.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    // Our copy of the program side is all that keeps the terminal open:
    // closing it lets the rest of the output drain, then reads give EIO.
    tcgetattr(slave_, &final_attributes_);
    // Has to be asked before the close below, while the descriptor is still valid.
    int unread = 0;
    if (ioctl(slave_, FIONREAD, &unread) == 0 && unread > 0)
        unread_ = (size_t)unread;
    close(slave_);
    slave_ = -1;
}

// Exit and end of output are both needed, so another process still holding the terminal delays the
// return. On timeout *status is left alone.
bool PtyProcess::WaitExit(int* status, int timeout_ms)
{
    int64_t deadline = NowMs() + timeout_ms;
    while (!(exited_ && eof_))
    {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        CheckExit();
        if (!eof_)
            Pump((int)(left < 100 ? left : 100));
        else if (!exited_)
            poll(nullptr, 0, 10);  // output closed early: wait for the exit itself
    }
    *status = status_;
    return true;
}

bool PtyProcess::WaitExitUnread(int* status, int timeout_ms)
{
    if (!exited_)
    {
        // The exit is an event of the process descriptor; without one the
        // state is looked at every 10 ms.
        const int pidfd = (int)syscall(SYS_pidfd_open, pid_, 0);
        const int64_t deadline = NowMs() + timeout_ms;
        for (;;)
        {
            // Looked at before the deadline, so an exit during the last wait is still seen.
            CheckExit();
            const int64_t left = deadline - NowMs();
            if (exited_ || left <= 0)
                break;
            pollfd p = {pidfd, POLLIN, 0};
            // The process descriptor turns readable at the exit, so this can wait for all the time
            // left.
            poll(pidfd >= 0 ? &p : nullptr, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? (int)left : 10);
        }
        if (pidfd >= 0)
            close(pidfd);
    }
    *status = status_;
    return exited_;
}
