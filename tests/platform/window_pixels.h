#pragma once
// Reads a window's pixels back from the server and compares them with an
// expected picture (RGBA bytes, top row first), allowing one step per
// channel: the framebuffer may round a mix the other way.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline bool MatchWindowPixels(Display* dpy, Window win, int width, int height, const uint8_t* rgba,
                              std::string* mismatch)
{
    XImage* img = XGetImage(dpy, win, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img)
        return false;
    bool ok = true;
    for (int y = 0; y < height && ok; y++)
        for (int x = 0; x < width && ok; x++)
        {
            const unsigned long got = XGetPixel(img, x, y);
            const uint8_t* want = rgba + ((size_t)y * width + x) * 4;
            const int g[3] = {(int)(got >> 16 & 255), (int)(got >> 8 & 255), (int)(got & 255)};
            for (int c = 0; c < 3; c++)
                ok = ok && g[c] - want[c] >= -1 && g[c] - want[c] <= 1;
            if (!ok)
            {
                char msg[128];
                std::snprintf(msg, sizeof msg, "pixel (%d, %d): window %d,%d,%d, expected %d,%d,%d", x, y, g[0], g[1],
                              g[2], want[0], want[1], want[2]);
                *mismatch = msg;
            }
        }
    XDestroyImage(img);
    return ok;
}
