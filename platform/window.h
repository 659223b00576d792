#pragma once
// Internal to the platform layer: the window record and the display shared
// by all windows.
#include <epoxy/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/platform.h"

struct VRN_WND
{
    VRN_WND* prev;
    VRN_WND* next;
    XIM im;
    XIC ic;
    Window win;
    GLXContext rc;
    void* cookie;
    bool visible;
    WndMode mode;
    int rect[4];      // outer frame in the normal mode, client area otherwise
    bool apply_rect;  // rect and mode are applied whenever the window is shown
    PlatformInterface platform_api;
    KeyInfo pressed_key;  // the key whose press is being delivered, else 0
    int width;
    int height;
    bool destroyed;  // the X window is gone, destroyed by another client
};

extern Display* dpy;
extern VRN_WND* wnd_head;
extern VRN_WND* wnd_tail;

VRN_WND* FindWindow(Window win);
void UnlinkWindow(VRN_WND* wnd);
// Frees the window's input context, input method, GL context and X window
// and the record itself; the caller has unlinked it.
void DestroyWindow(VRN_WND* wnd);

// Atoms interned on the current display; cleared when it closes.
Atom GetAtom(const char* name);
void ForgetAtoms();

// Event handling of the loop (input.cpp): keys, text and pointer.
void HandleKeyPress(VRN_WND* wnd, XKeyEvent* ev);
void HandleKeyRelease(VRN_WND* wnd, XKeyEvent* ev, bool detectable_repeat);
void HandlePointer(VRN_WND* wnd, XEvent* ev);
// MouseInfo of a pointer event of the given type, button and state mask.
int vrnMouseInfoOf(int type, unsigned button, unsigned state);

// Frame extents of the window manager: left, right, top, bottom.
void GetFrameExtents(VRN_WND* wnd, long ext[4]);

// Runs fn with X errors trapped; true if none occurred.
bool TrapErrors(void (*fn)(void*), void* arg);
