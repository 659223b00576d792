#pragma once
// A private Xvfb for a test program: started on a free display number with
// GLX, DISPLAY pointed at it, stopped at exit. Header-only so the window
// view's tests share it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class XServer
{
public:
    // Starts the server and waits until it accepts connections (it writes
    // its display number to the pipe only then). Empty display() on failure.
    // glx: with the GLX extension (without it no OpenGL window can open).
    explicit XServer(bool glx = true)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0)
        {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0)
            {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   glx ? "+extension" : "-extension", "GLX", "-nolisten", "tcp", "-noreset", (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
    }

    // Xvfb can miss a SIGTERM that lands just before it waits (then it
    // waits for ever): after five seconds it is killed.
    ~XServer()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; i++)
        {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Leaks that belong to the X and GL libraries, never to project code.
inline const char* ThirdPartyLeaks()
{
    return "leak:libX11.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGLX.so\n"
           "leak:libGLdispatch.so\n"
           "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libglapi.so\n"
           "leak:libxcb\n"
           "leak:libepoxy.so\n"
           "leak:libdrm\n";
}

// Mesa unloads its driver when the last context goes; what the driver leaked
// would then show up with no module name to match. Keeping it loaded lets
// the suppressions above name it.
inline void KeepGLDriverLoaded()
{
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}
