// Window title and icon properties.
#include <X11/Xatom.h>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"

// Keeps a window's title and icon as properties on the X server, where the window manager reads
// them; nothing is cached in the window record. The title is stored and read back as UTF-8 bytes.
// An icon goes from vrnSetIcon through the image loader to the void vrnSetIconData, which passes
// it to the bool overload that converts and stores the pixels.
void vrnSetTitle(VRN_WND* wnd, const char* utf8)
{
    if (!wnd || !utf8)
        return;
    Atom type = GetAtom("UTF8_STRING");
    int len = (int)strlen(utf8);
    XChangeProperty(dpy, wnd->win, GetAtom("_NET_WM_NAME"), type, 8, PropModeReplace, (const unsigned char*)utf8, len);
    XChangeProperty(dpy, wnd->win, GetAtom("_NET_WM_ICON_NAME"), type, 8, PropModeReplace, (const unsigned char*)utf8,
                    len);
    XSync(dpy, False);
}

int vrnGetTitle(VRN_WND* wnd, char* buf, int size)
{
    if (!wnd || !buf || size <= 0)
        return 0;
    XSync(dpy, False);
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(dpy, wnd->win, GetAtom("_NET_WM_NAME"), 0, 65536, False, GetAtom("UTF8_STRING"),
                                    &type, &format, &items, &after, &data);
    int n = 0;
    if (status == Success && data && format == 8 && items > 0)
    {
        // The result is the byte count without the closing zero. With size 10, a 12-byte title
        // gives n = 9 and the zero goes to buf[9].
        n = items < (unsigned long)(size - 1) ? (int)items : size - 1;
        memcpy(buf, data, n);
        buf[n] = 0;
    }
    if (data)
        XFree(data);
    return n;
}

bool vrnSetIconData(VRN_WND* wnd, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                    const void* palette)
{
    // Refuse sizes whose item count does not fit the property.
    if (!wnd || width <= 0 || height <= 0 || width > (INT_MAX - 2) / height)
        return false;
    int count = width * height + 2;
    // A property request larger than the server takes would be refused
    // with an error that ends the program.
    long max_units = XExtendedMaxRequestSize(dpy);
    if (max_units <= 0)
        max_units = XMaxRequestSize(dpy);
    // Each item takes one 4-byte unit in the request, and 6 more units hold its header: a 64 x 64
    // icon has 4098 items and needs 4104 units.
    if ((long)count + 6 > max_units)
        return false;
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, hence the
    // element type.
    unsigned long* buf = (unsigned long*)calloc((size_t)count, sizeof(unsigned long));
    if (!buf)
        return false;
    buf[0] = (unsigned long)width;
    buf[1] = (unsigned long)height;
    Convert_UL_AARRGGBB(buf + 2, format, width, height, data, palsize, palette);
    XChangeProperty(dpy, wnd->win, GetAtom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace, (unsigned char*)buf,
                    count);
    XFlush(dpy);
    free(buf);
    return true;
}

void vrnSetIconData(void* wnd, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                    const void* palette)
{
    // The cast selects the bool overload; without it this function would call itself.
    vrnSetIconData((VRN_WND*)wnd, format, width, height, data, palsize, palette);
}

bool vrnSetIcon(VRN_WND* wnd, const char* path)
{
    if (!wnd || !path)
        return false;
    void (*cb)(void*, VRN_ImageFormat, int, int, const void*, int, const void*) = vrnSetIconData;
    return vrnLoadImage(path, wnd, cb);
}
