/*
 * Runs a program in a child process, sends its output and errors to two temporary files and turns
 * its end into one number. With files instead of pipes, the child cannot block on a full pipe
 * while the parent only waits. A time limit is watched through a process descriptor before the
 * child is reaped.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "tests/support/temp_dir.h"

int RunProgram(const std::vector<std::string>& args, const std::string& cwd, std::string* out, std::string* err,
               int guard_ms)
{
    TempDir dir;
    const std::string out_path = dir.File("stdout"), err_path = dir.File("stderr");
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
    {
        int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed setup or exec ends as status 127, with no return into the test's code.
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    if (guard_ms > 0)
    {
        // Without a process descriptor the program is waited for unguarded.
        const int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
        if (pidfd >= 0)
        {
            pollfd p = {pidfd, POLLIN, 0};
            // The descriptor turns readable when the program ends; any other result than 1, such
            // as 0 at the timeout, kills it.
            if (poll(&p, 1, guard_ms) != 1)
                kill(pid, SIGKILL);
            close(pidfd);
        }
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (out)
        *out = ReadFile(out_path);
    if (err)
        *err = ReadFile(err_path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
