// Running the game under the test's X server, reading its lines, and
// finding its window.
#include "tests/view/game_process.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/platform/x_server.h"

namespace {
// Seconds on the steady clock, so only differences between two calls mean anything, and a change
// of the system time can't move a deadline.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

GameProcess::GameProcess(const std::string& dir, const std::vector<std::string>& args)
{
    std::string supp = dir + "/lsan.supp";
    FILE* f = fopen(supp.c_str(), "w");
    if (f)
    {
        // Written before the fork, so the file is complete when the game starts.
        fputs(ThirdPartyLeaks(), f);
        fclose(f);
    }
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0)
    {
        // The child keeps the write end and makes it its standard output; standard error still
        // goes where the test's own does.
        close(fds[0]);
        dup2(fds[1], 1);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("LSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
        // Keep Mesa's driver loaded to the end, so its leaks carry its name.
        setenv("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0", 1);
        // A preloaded library comes ahead of the ASan runtime, which is why the link order check
        // is off above.
        setenv("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", 1);
        std::string exe = VORNIC_BINARY_DIR "/app/vornic";
        std::vector<char*> argv = {(char*)"vornic"};
        for (const std::string& a : args)
            argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves the stdio buffers and exit handlers copied
        // from the test alone; Wait reports 127, or 126 for a failed chdir.
        _exit(127);
    }
    // While the parent held this end open, read would never report the end of the output.
    close(fds[1]);
    out_ = fds[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
}

GameProcess::~GameProcess()
{
    // Once Wait has reaped the child its pid may belong to another process, so it must not be
    // signalled.
    if (pid_ > 0 && !exited_)
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
}

bool GameProcess::NextLine(std::string* line, double timeout_s)
{
    double end = Now() + timeout_s;
    for (;;)
    {
        // Lines already buffered are served before the deadline is checked, so they come out even
        // with no time left. After reading "a\nb\nc", two calls give a and b, and c waits for its
        // newline.
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos)
        {
            *line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            lines_.push_back(*line);
            return true;
        }
        double left = end - Now();
        if (left <= 0 || out_ < 0)
            return false;
        pollfd p = {out_, POLLIN, 0};
        // The added millisecond rounds up: 0.0004 s left polls for 1 ms instead of spinning at 0.
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof(buf));
        // Every write end is closed; an unfinished last line stays in pending_.
        if (n == 0)
            return false;
        if (n > 0)
            pending_.append(buf, (size_t)n);
    }
}

bool GameProcess::NextPosition(Position* pos, double timeout_s)
{
    double end = Now() + timeout_s;
    std::string line;
    // One deadline covers all the lines skipped here, and those still land in lines_.
    while (NextLine(&line, end - Now()))
    {
        double fps;
        if (sscanf(line.c_str(), "fps = %lf, x = %lf, y = %lf, z = %lf", &fps, &pos->x, &pos->y, &pos->z) == 4)
            return true;
    }
    return false;
}

int GameProcess::Wait(double timeout_s)
{
    double end = Now() + timeout_s;
    std::string line;
    while (Now() < end)
    {
        // Drain the output so the game never blocks on a full pipe.
        while (NextLine(&line, 0.05))
        {
        }
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_)
        {
            exited_ = true;
            // A death by signal stays distinct from a timeout: signal 11 gives -1011.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
        }
    }
    return -1000;
}

Window FindGameWindow(Display* d, double timeout_s)
{
    double end = Now() + timeout_s;
    while (Now() < end)
    {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = None;
        // Only direct children of the root are searched.
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        {
            for (unsigned i = 0; i < n && !found; i++)
            {
                XClassHint hint = {};
                if (XGetClassHint(d, children[i], &hint))
                {
                    if (hint.res_class && !strcmp(hint.res_class, "VRN"))
                        found = children[i];
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
            }
            if (children)
                XFree(children);
        }
        if (found)
            return found;
        usleep(20000);
    }
    return None;
}

std::string ReadUtf8Property(Display* d, Window w, const char* name)
{
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so at most 4096 bytes are read. A missing property gives an
    // empty string, which Title in the program tests polls on.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, XInternAtom(d, "UTF8_STRING", False),
                           &type, &format, &items, &after, &data) == Success &&
        data)
        out.assign((char*)data, items);
    if (data)
        XFree(data);
    return out;
}

long PropertyItems(Display* d, Window w, const char* name)
{
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    long n = -1;
    // A missing property has format 0 and leaves n at -1.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 22, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32)
        n = (long)items;
    if (data)
        XFree(data);
    return n;
}

std::vector<uint32_t> Screenshot(Display* d, Window w, int* width, int* height)
{
    XWindowAttributes wa;
    XGetWindowAttributes(d, w, &wa);
    *width = wa.width;
    *height = wa.height;
    std::vector<uint32_t> px;
    XImage* img = XGetImage(d, w, 0, 0, wa.width, wa.height, AllPlanes, ZPixmap);
    if (!img)
        return px;
    px.resize((size_t)wa.width * wa.height);
    // The mask drops whatever lies above the 24 colour bits: 0xFF102030 becomes 0x102030.
    for (int y = 0; y < wa.height; y++)
        for (int x = 0; x < wa.width; x++)
            px[(size_t)y * wa.width + x] = (uint32_t)XGetPixel(img, x, y) & 0xFFFFFF;
    XDestroyImage(img);
    return px;
}
