#pragma once
// A window client that records every callback, and the test's own
// connection to the X server for sending input and reading properties.
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/scenario.h"

#include <X11/Xlib.h>  // after the test framework: its macros clash

struct Recorder
{
    VRN_WND* wnd = nullptr;
    bool with_close = true;
    bool close_calls_vrnClose = true;
    bool keep_running = false;  // run the scenario every frame, close when it ends
    Scenario scenario;
    std::function<void()> on_init;  // run inside init, the new context current

    int frames = 0;
    int closes = 0;
    bool init_had_context = false;
    std::vector<std::pair<int, int>> resizes;
    std::vector<std::pair<KeyInfo, bool>> keys;
    std::vector<bool> held_while_delivered;
    std::vector<wchar_t> chars;
    std::vector<int> mice;
    std::vector<std::pair<int, int>> mouse_xy;
    std::vector<bool> focus;

    VRN_WND* Open(const GraphicsDesc* gd, VRN_WND* share = nullptr);
};

class TestDisplay
{
public:
    TestDisplay();
    ~TestDisplay();
    operator Display*() const { return d_; }
    void IgnoreErrors();

private:
    Display* d_;
};

// Sends the window manager's close request (WM_DELETE_WINDOW) to w.
void SendDeleteWindow(Display* d, Window w);
