// Pseudo-terminals running a child program, with a wake-up pipe that
// releases a blocked reader.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/list.h"
#include "platform/platform.h"

// Runs a child program on a pseudo-terminal and passes bytes between it and the caller. vrnOpenPty
// forks the child and makes a pipe beside the terminal; vrnReadPTY waits on both, so the byte that
// vrnUnblockPTY puts in the pipe ends a wait that no output would end. vrnClosePTY hangs up the
// terminal, waits for the child and frees the record, so the pointer is invalid afterwards.
extern char** environ;

struct VRN_PTY
{
    int fd;
    int pipe_rd;
    int pipe_wr;
    int pid;
    VRN_PTY* next;
    VRN_PTY* prev;
    VRN_VT* vt;
};

namespace {
VRN_PTY* head_pty;
VRN_PTY* tail_pty;
}  // namespace

VRN_PTY* vrnOpenPty(int columns, int rows, const char* program, char* const* argv, char* const* envp)
{
    if (!program)
        return nullptr;
    VRN_PTY* pty = (VRN_PTY*)calloc(1, sizeof(VRN_PTY));
    if (!pty)
        return nullptr;
    int fds[2];
    if (pipe(fds) != 0)
    {
        free(pty);
        return nullptr;
    }
    winsize ws = {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)columns;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0)
    {
        ioctl(0, TIOCSWINSZ, &ws);
        static char* const no_args[] = {nullptr};
        // execvpe searches PATH and returns only on failure; the child then exits with status 1,
        // while the parent has taken the open as a success.
        execvpe(program, argv ? argv : no_args, envp ? envp : environ);
        _exit(1);
    }
    if (pid < 0 || master < 0)
    {
        free(pty);
        close(fds[0]);
        close(fds[1]);
        if (master >= 0)
            close(master);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        return nullptr;
    }
    pty->fd = master;
    pty->pipe_rd = fds[0];
    pty->pipe_wr = fds[1];
    pty->pid = pid;
    pty->vt = nullptr;
    ListAppend(head_pty, tail_pty, pty);
    return pty;
}

int vrnReadPTY(VRN_PTY* pty, void* buf, size_t size)
{
    if (!pty)
        return -1;
    pollfd p[2] = {{pty->fd, POLLIN, 0}, {pty->pipe_rd, POLLIN, 0}};
    for (;;)
    {
        int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        break;
    }
    // The pipe is tested first and its byte is never taken out, so pending output is passed over
    // and later reads return -1 as well.
    if (p[1].revents)
        return -1;
    return (int)read(pty->fd, buf, size);
}

int vrnWritePTY(VRN_PTY* pty, const void* data, size_t size)
{
    if (!pty)
        return -1;
    return (int)write(pty->fd, data, size);
}

void vrnResizePTY(VRN_PTY* pty, int columns, int rows)
{
    if (!pty)
        return;
    winsize ws = {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)columns;
    while (ioctl(pty->fd, TIOCSWINSZ, &ws) < 0 && errno == EINTR)
    {
    }
}

int vrnUnblockPTY(VRN_PTY* pty)
{
    if (!pty)
        return -1;
    char lf = '\n';
    return (int)write(pty->pipe_wr, &lf, 1);
}

void vrnClosePTY(VRN_PTY* pty)
{
    if (!pty)
        return;
    vrnUnblockPTY(pty);
    close(pty->fd);
    // waitpid blocks until the child ends; closing the master first hangs up its terminal, which
    // by default ends it.
    waitpid(pty->pid, nullptr, 0);
    close(pty->pipe_rd);
    close(pty->pipe_wr);
    ListUnlink(head_pty, tail_pty, pty);
    free(pty);
}

void vrnSetPtyVT(VRN_PTY* pty, VRN_VT* vt)
{
    if (pty)
        pty->vt = vt;
}

VRN_VT* vrnGetPtyVT(VRN_PTY* pty)
{
    return pty ? pty->vt : nullptr;
}
