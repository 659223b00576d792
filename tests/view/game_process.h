#pragma once
// The game program run in a content directory under the test's X server,
// with its standard output read line by line, and the helpers that find and
// inspect its window.
#include <X11/Xlib.h>

#include <string>
#include <vector>

struct Position
{
    double x, y, z;
};

class GameProcess
{
public:
    // Starts the game in dir with the arguments; LSan suppressions for the X
    // and GL libraries are written next to it.
    explicit GameProcess(const std::string& dir, const std::vector<std::string>& args = {});
    ~GameProcess();

    // Waits up to timeout_s for a new line of output; false on timeout or end.
    bool NextLine(std::string* line, double timeout_s = 30);
    // Waits for the next "fps = ..." line and its position.
    bool NextPosition(Position* pos, double timeout_s = 30);
    // Waits for the process to end; its exit status, or -1000 on timeout.
    int Wait(double timeout_s = 60);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    bool exited_ = false;
};

// The top-level window whose class hint is "VRN", waiting up to timeout_s.
Window FindGameWindow(Display* d, double timeout_s = 60);
std::string ReadUtf8Property(Display* d, Window w, const char* name);
// Items of a format-32 property.
long PropertyItems(Display* d, Window w, const char* name);
// The window's pixels, 0xRRGGBB, row by row from the top.
std::vector<uint32_t> Screenshot(Display* d, Window w, int* width, int* height);
