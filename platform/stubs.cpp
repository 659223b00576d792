// Placeholder bodies while the X11 layer is being written.
#include "platform/platform.h"

// Gives the platform calls bodies that ignore their arguments, touch no state and return at once,
// with a fixed value where there is one. Calls that would create something return null, and
// vrnLoop comes back without invoking a callback, so a client gets no window, thread, mutex or
// terminal here. Output parameters and buffers stay unwritten, so a caller must not read them
// after a call.
VRN_WND* vrnOpen(const PlatformInterface*, const GraphicsDesc*, VRN_WND*) { return nullptr; }
void vrnLoop() {}
void vrnClose(VRN_WND*) {}
uint64_t vrnGetTime() { return 0; }
void vrnSetCookie(VRN_WND*, void*) {}
void* vrnGetCookie(VRN_WND*) { return nullptr; }
void vrnSetVisible(VRN_WND*, bool) {}
bool vrnGetVisible(VRN_WND*) { return false; }
void vrnSetFocus(VRN_WND*) {}
bool vrnGetFocus(VRN_WND*) { return false; }
unsigned long vrnGetXWindow(VRN_WND*) { return 0; }
bool vrnIsDisplayOpen() { return false; }
bool vrnGetKeyb(VRN_WND*, KeyInfo) { return false; }
MouseInfo vrnGetMouse(VRN_WND*, int*, int*) { return VRN_MOUSE_NONE; }
void vrnCharSync(VRN_WND*) {}
KeyInfo vrnKeycodeToKey(int) { return VRN_NONE; }
int vrnKeyToKeycode(KeyInfo) { return 0; }
WndMode vrnGetRect(VRN_WND*, int*, int*) { return VRN_WND_NORMAL; }
bool vrnSetRect(VRN_WND*, const int*, WndMode) { return false; }
bool vrnIsMaximized(VRN_WND*) { return false; }
void vrnSetTitle(VRN_WND*, const char*) {}
int vrnGetTitle(VRN_WND*, char*, int) { return 0; }
// Returns true where the other bool functions here return false, so the result does not show that
// an icon was set.
bool vrnSetIconData(VRN_WND*, VRN_ImageFormat, int, int, const void*, int, const void*) { return true; }
void vrnSetIconData(void*, VRN_ImageFormat, int, int, const void*, int, const void*) {}
bool vrnSetIcon(VRN_WND*, const char*) { return false; }
int vrnListDir(const char*, VRN_ListDirCallback, void*) { return -1; }
bool vrnSetCurDir(const char*) { return false; }
int vrnGetCurDir(char*, int) { return 0; }
VRN_THREAD* vrnCreateThread(void* (*)(void*), void*) { return nullptr; }
void* vrnWaitForThread(VRN_THREAD*) { return nullptr; }
VRN_MUTEX* vrnCreateMutex() { return nullptr; }
void vrnDeleteMutex(VRN_MUTEX*) {}
// 0 is the pthread code for success, so a caller that tests the result carries on, even with a
// null mutex.
int vrnMutexLock(VRN_MUTEX*) { return 0; }
int vrnMutexUnlock(VRN_MUTEX*) { return 0; }
VRN_PTY* vrnOpenPty(int, int, const char*, char* const*, char* const*) { return nullptr; }
int vrnReadPTY(VRN_PTY*, void*, size_t) { return -1; }
int vrnWritePTY(VRN_PTY*, const void*, size_t) { return -1; }
void vrnResizePTY(VRN_PTY*, int, int) {}
int vrnUnblockPTY(VRN_PTY*) { return -1; }
void vrnClosePTY(VRN_PTY*) {}
void vrnSetPtyVT(VRN_PTY*, VRN_VT*) {}
VRN_VT* vrnGetPtyVT(VRN_PTY*) { return nullptr; }
