#pragma once
// Platform layer: X11 windows with OpenGL 4.5 contexts and their event loop,
// keyboard and mouse vocabulary, window geometry, title and icon, directory
// listing, current directory, threads, mutexes and pseudo-terminals.
//
// Everything here runs on the thread that calls vrnLoop, except the thread,
// mutex and pseudo-terminal services.
#include <cstddef>
#include <cstdint>

#include "image/image.h"

// One top-level window with its GL context, owned by the platform layer.
struct VRN_WND;

// Keys, independent of the keyboard layout. Value = position in this list.
// clang-format off
enum KeyInfo : int
{
    VRN_NONE,
    VRN_BACKSPACE,
    VRN_TAB,
    VRN_ENTER,
    VRN_PAUSE,
    VRN_ESCAPE,
    VRN_SPACE,
    VRN_PAGEUP,
    VRN_PAGEDOWN,
    VRN_END,
    VRN_HOME,
    VRN_LEFT,
    VRN_UP,
    VRN_RIGHT,
    VRN_DOWN,
    VRN_PRINT,
    VRN_INSERT,
    VRN_DELETE,
    VRN_0, VRN_1, VRN_2, VRN_3, VRN_4, VRN_5, VRN_6, VRN_7, VRN_8, VRN_9,
    VRN_A, VRN_B, VRN_C, VRN_D, VRN_E, VRN_F, VRN_G, VRN_H, VRN_I, VRN_J, VRN_K, VRN_L, VRN_M,
    VRN_N, VRN_O, VRN_P, VRN_Q, VRN_R, VRN_S, VRN_T, VRN_U, VRN_V, VRN_W, VRN_X, VRN_Y, VRN_Z,
    VRN_LWIN,
    VRN_RWIN,
    VRN_APPS,
    VRN_NUMPAD_0, VRN_NUMPAD_1, VRN_NUMPAD_2, VRN_NUMPAD_3, VRN_NUMPAD_4,
    VRN_NUMPAD_5, VRN_NUMPAD_6, VRN_NUMPAD_7, VRN_NUMPAD_8, VRN_NUMPAD_9,
    VRN_NUMPAD_MULTIPLY,
    VRN_NUMPAD_DIVIDE,
    VRN_NUMPAD_ADD,
    VRN_NUMPAD_SUBTRACT,
    VRN_NUMPAD_DECIMAL,
    VRN_NUMPAD_ENTER,
    VRN_F1, VRN_F2, VRN_F3, VRN_F4, VRN_F5, VRN_F6, VRN_F7, VRN_F8, VRN_F9, VRN_F10, VRN_F11, VRN_F12,
    VRN_F13, VRN_F14, VRN_F15, VRN_F16, VRN_F17, VRN_F18, VRN_F19, VRN_F20, VRN_F21, VRN_F22, VRN_F23, VRN_F24,
    VRN_CAPSLOCK,
    VRN_NUMLOCK,
    VRN_SCROLLLOCK,
    VRN_LSHIFT,
    VRN_RSHIFT,
    VRN_LCTRL,
    VRN_RCTRL,
    VRN_LALT,
    VRN_RALT,
    VRN_OEM_COLON,
    VRN_OEM_PLUS,
    VRN_OEM_COMMA,
    VRN_OEM_MINUS,
    VRN_OEM_PERIOD,
    VRN_OEM_SLASH,
    VRN_OEM_TILDE,
    VRN_OEM_OPEN,
    VRN_OEM_CLOSE,
    VRN_OEM_BACKSLASH,
    VRN_OEM_QUOTATION,
    VRN_KEY_COUNT  // 117: number of key values, not a key
};
// clang-format on

// Pointer events: the low four bits say what happened, bits 4..6 which
// buttons are held.
enum MouseInfo : int
{
    VRN_MOUSE_NONE = 0,
    VRN_MOUSE_MOVE = 1,
    VRN_MOUSE_LEFT_DOWN = 2,
    VRN_MOUSE_LEFT_UP = 3,
    VRN_MOUSE_RIGHT_DOWN = 4,
    VRN_MOUSE_RIGHT_UP = 5,
    VRN_MOUSE_MIDDLE_DOWN = 6,
    VRN_MOUSE_MIDDLE_UP = 7,
    VRN_MOUSE_WHEEL_UP = 8,
    VRN_MOUSE_WHEEL_DOWN = 9,
    VRN_MOUSE_ENTER = 10,
    VRN_MOUSE_LEAVE = 11,
    VRN_MOUSE_KIND = 0x0F,  // mask of the event kind
    VRN_MOUSE_LEFT = 0x10,
    VRN_MOUSE_RIGHT = 0x20,
    VRN_MOUSE_MIDDLE = 0x40,
};

enum WndMode : int
{
    VRN_WND_CURRENT = 0,  // keep the current mode (vrnSetRect only)
    VRN_WND_NORMAL = 1,
    VRN_WND_BORDERLESS = 2,
    VRN_WND_FULLSCREEN = 3,
};

// The client's callbacks; every slot may be null. Copied at vrnOpen.
struct PlatformInterface
{
    void (*init)(VRN_WND* wnd);
    void (*render)(VRN_WND* wnd);
    void (*resize)(VRN_WND* wnd, int width, int height);
    void (*close)(VRN_WND* wnd);
    void (*keyb_key)(VRN_WND* wnd, KeyInfo key, bool down);
    void (*keyb_char)(VRN_WND* wnd, wchar_t chr);
    void (*keyb_focus)(VRN_WND* wnd, bool focused);
    void (*mouse)(VRN_WND* wnd, int x, int y, MouseInfo info);
    void* reserved[2];  // never called
};

struct GraphicsDesc
{
    int flags;  // bit 0: debug context
    // Not read by the platform layer.
    int color_bits;
    int alpha_bits;
    int depth_bits;
    int stencil_bits;
    const int* placement;  // x, y, width, height to centre on, or null
    WndMode mode;          // 0: VRN_WND_NORMAL
};

// Window, context and event loop.
VRN_WND* vrnOpen(const PlatformInterface* pi, const GraphicsDesc* gd, VRN_WND* share);
// What the last vrnOpen that returned null could not do, in a few words
// ("no X display (DISPLAY is not set)", "no OpenGL 4.5 context"); "" before.
const char* vrnGetOpenFailure();
void vrnLoop();
// The event loop in pieces, for a caller that runs a loop of its own and
// waits on more than the display: vrnLoop is vrnStartEvents, then
// vrnTakeEvents and the windows' renders and presents while a window is
// open, then vrnEndEvents. Start: false without a display.
bool vrnStartEvents();
// The display connection's descriptor, readable when events come (-1
// without a display); events may already wait in the queue (they are read
// along with replies), which vrnEventsQueued says, flushing the requests.
int vrnEventFd();
bool vrnEventsQueued();
// Every event that has come, to the windows' callbacks, without waiting;
// false once no window is left.
bool vrnTakeEvents();
// Draws go to the window's context from now on.
void vrnMakeCurrent(VRN_WND* wnd);
// Shows what was drawn in the window, waiting for the vertical retrace
// when asked (and the driver can).
void vrnPresent(VRN_WND* wnd, bool retrace);
// Closes the display.
void vrnEndEvents();
void vrnClose(VRN_WND* wnd);
uint64_t vrnGetTime();
void vrnSetCookie(VRN_WND* wnd, void* cookie);
void* vrnGetCookie(VRN_WND* wnd);
void vrnSetVisible(VRN_WND* wnd, bool visible);
bool vrnGetVisible(VRN_WND* wnd);
void vrnSetFocus(VRN_WND* wnd);
bool vrnGetFocus(VRN_WND* wnd);
// The X window id of the window (for tools and tests that talk to the server).
unsigned long vrnGetXWindow(VRN_WND* wnd);
// Whether the display connection is open (it closes when vrnLoop ends).
bool vrnIsDisplayOpen();
// Whether a GL_VERSION string names version 4.5 or later (single-digit major).
bool vrnIsGLVersionSupported(const char* version);

// Keyboard and mouse.
bool vrnGetKeyb(VRN_WND* wnd, KeyInfo key);
MouseInfo vrnGetMouse(VRN_WND* wnd, int* x, int* y);
void vrnCharSync(VRN_WND* wnd);
// Decodes UTF-8 up to len bytes or a zero byte into out (room for len
// characters); bytes that start no sequence and cut sequences are dropped.
// Returns the number of characters.
int vrnDecodeUTF8(const char* s, int len, wchar_t* out);
// The fixed evdev keycode tables: X keycode 0..127 -> KeyInfo and back.
KeyInfo vrnKeycodeToKey(int keycode);
int vrnKeyToKeycode(KeyInfo key);

// Geometry, title and icon.
WndMode vrnGetRect(VRN_WND* wnd, int* xywh, int* wh);
bool vrnSetRect(VRN_WND* wnd, const int* xywh, WndMode mode);
bool vrnIsMaximized(VRN_WND* wnd);
// The screens (x, y, width, height each) that full screen over xywh spans:
// span = top, bottom, left, right screen indices. False when none overlaps.
bool vrnSpanScreens(const int* screens, int count, const int* xywh, int span[4]);
void vrnSetTitle(VRN_WND* wnd, const char* utf8);
int vrnGetTitle(VRN_WND* wnd, char* buf, int size);
bool vrnSetIconData(VRN_WND* wnd, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                    const void* palette);
// The same as a vrnLoadImage callback, the window passed as the cookie.
void vrnSetIconData(void* wnd, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                    const void* palette);
bool vrnSetIcon(VRN_WND* wnd, const char* path);

// Files.
enum VRN_DirItem : int
{
    VRN_DIR = 0,
    VRN_FILE = 1,
};
using VRN_ListDirCallback = bool (*)(VRN_DirItem item, const char* name, void* cookie);
int vrnListDir(const char* path, VRN_ListDirCallback cb, void* cookie);
bool vrnSetCurDir(const char* path);
int vrnGetCurDir(char* buf, int size);

// Threads and mutexes.
struct VRN_THREAD;
struct VRN_MUTEX;
VRN_THREAD* vrnCreateThread(void* (*entry)(void*), void* arg);
void* vrnWaitForThread(VRN_THREAD* thread);
VRN_MUTEX* vrnCreateMutex();
void vrnDeleteMutex(VRN_MUTEX* mutex);
int vrnMutexLock(VRN_MUTEX* mutex);
int vrnMutexUnlock(VRN_MUTEX* mutex);

// Pseudo-terminals running a child program.
struct VRN_PTY;
struct VRN_VT;  // the caller's, opaque here
VRN_PTY* vrnOpenPty(int columns, int rows, const char* program, char* const* argv, char* const* envp);
int vrnReadPTY(VRN_PTY* pty, void* buf, size_t size);
int vrnWritePTY(VRN_PTY* pty, const void* data, size_t size);
void vrnResizePTY(VRN_PTY* pty, int columns, int rows);
int vrnUnblockPTY(VRN_PTY* pty);
void vrnClosePTY(VRN_PTY* pty);
void vrnSetPtyVT(VRN_PTY* pty, VRN_VT* vt);
VRN_VT* vrnGetPtyVT(VRN_PTY* pty);
