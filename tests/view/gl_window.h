#pragma once
// A hidden platform window whose GL context stays current, for tests that
// need GL objects without running the loop.
#include "platform/platform.h"

class GLWindow
{
public:
    GLWindow()
    {
        PlatformInterface pi = {};
        GraphicsDesc gd = {};
        wnd_ = vrnOpen(&pi, &gd, nullptr);
    }
    ~GLWindow()
    {
        if (wnd_)
            vrnClose(wnd_);
        vrnLoop();  // no window left: closes the display
    }
    VRN_WND* get() const { return wnd_; }

private:
    VRN_WND* wnd_;
};
