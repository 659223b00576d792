// Opening and closing windows with their GL contexts, and the small window
// accessors.
#include <X11/XKBlib.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/list.h"
#include "platform/window.h"

// Opens and closes the windows that share one X display connection and keeps them in a linked
// list. The first vrnOpen connects to the display; each one then creates an X window and a GL
// context, checks the GL version, and only after that allocates the record, links it and calls the
// client's init and resize. A failure on the way jumps to one cleanup block that undoes what
// exists so far. Windows start hidden, and their rectangle and mode are applied when vrnSetVisible
// shows them. Opening and closing change the current GL context on the way, so both save it and
// put it back.
Display* dpy;
VRN_WND* wnd_head;
VRN_WND* wnd_tail;

namespace {
// What the last vrnOpen that failed could not do.
const char* open_failure = "";
}  // namespace

// The text is a literal or a static buffer in vrnOpen, so the caller must not free it, and a later
// failure to connect may overwrite it.
const char* vrnGetOpenFailure()
{
    return open_failure;
}

VRN_WND* FindWindow(Window win)
{
    for (VRN_WND* w = wnd_head; w; w = w->next)
        if (w->win == win)
            return w;
    return nullptr;
}

void UnlinkWindow(VRN_WND* wnd)
{
    ListUnlink(wnd_head, wnd_tail, wnd);
}

// The input context goes before the input method it was created from, and the GL context is
// released before it is destroyed. No context is current on return; vrnClose restores one
// afterwards. A window already destroyed is skipped because destroying it again would raise an X
// error.
void DestroyWindow(VRN_WND* wnd)
{
    if (wnd->ic)
        XDestroyIC(wnd->ic);
    if (wnd->im)
        XCloseIM(wnd->im);
    glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, wnd->rc);
    if (!wnd->destroyed)
        XDestroyWindow(dpy, wnd->win);
    free(wnd);
}

bool vrnIsGLVersionSupported(const char* v)
{
    // The tests run left to right and stop at the first mismatch, so an empty string is never read
    // past its zero. "4.5" and "5.0" pass; "3.3" and "4.4" do not.
    if (!v || v[0] < '4' || v[0] > '9' || v[1] != '.')
        return false;
    return v[0] != '4' || (v[2] >= '5' && v[2] <= '9');
}

namespace {
// TrapErrors passes a single void pointer to the function it runs, so this record carries the
// arguments in and the new context out.
struct ContextRequest
{
    PFNGLXCREATECONTEXTATTRIBSARBPROC create;
    GLXFBConfig config;
    GLXContext share;
    const int* attribs;
    GLXContext result;
};

void CreateContext(void* arg)
{
    ContextRequest* r = (ContextRequest*)arg;
    r->result = r->create(dpy, r->config, r->share, True, r->attribs);
}

struct MakeCurrentRequest
{
    Window win;
    GLXContext rc;
    bool ok;
};

void MakeCurrent(void* arg)
{
    MakeCurrentRequest* r = (MakeCurrentRequest*)arg;
    r->ok = glXMakeCurrent(dpy, r->win, r->rc);
}

// The configuration of the window's visual when there is one: a context of
// another visual cannot be made current on the window.
GLXFBConfig ChooseConfig(XVisualInfo* vi)
{
    int n = 0;
    GLXFBConfig* all = glXGetFBConfigs(dpy, DefaultScreen(dpy), &n);
    if (!all || n <= 0)
    {
        if (all)
            XFree(all);
        return nullptr;
    }
    // The first configuration is the fallback when none carries the visual's id.
    GLXFBConfig chosen = all[0];
    for (int i = 0; i < n; i++)
    {
        int id = 0;
        if (glXGetFBConfigAttrib(dpy, all[i], GLX_VISUAL_ID, &id) == Success && (VisualID)id == vi->visualid)
        {
            chosen = all[i];
            break;
        }
    }
    // This frees only the array; the chosen handle stays usable.
    XFree(all);
    return chosen;
}

// Needs wnd->win to be set, since the input context is bound to that window. On failure both
// fields stay null and the window opens without an input method.
void SetUpTextInput(VRN_WND* wnd, bool use_im)
{
    wnd->im = nullptr;
    wnd->ic = nullptr;
    if (!use_im)
        return;
    XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    if (!im)
        return;
    XIMStyles* styles = nullptr;
    // XGetIMValues returns null on success, otherwise the name of the first value it could not
    // get.
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr)
    {
        XCloseIM(im);
        return;
    }
    if (styles)
        XFree(styles);
    XIC ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, wnd->win, nullptr);
    if (!ic)
    {
        XCloseIM(im);
        return;
    }
    XSetICFocus(ic);
    wnd->im = im;
    wnd->ic = ic;
}
}  // namespace

// Returns a hidden window, or null with everything this call created released again. With share
// given, the new context shares GL objects with that window's context.
VRN_WND* vrnOpen(const PlatformInterface* pi, const GraphicsDesc* gd, VRN_WND* share)
{
    if (!pi || !gd)
        return nullptr;

    // Remembered before anything changes: it decides whether the caller's context is restored at
    // the end and whether a failure may close the display.
    bool had_display = dpy != nullptr;
    GLXContext prev_rc = had_display ? glXGetCurrentContext() : nullptr;
    GLXDrawable prev_draw = had_display ? glXGetCurrentDrawable() : None;

    // These are declared ahead of the first goto because C++ forbids jumping over an
    // initialisation, and the cleanup at fail tests them to see what exists.
    Window win = None;
    GLXContext rc = nullptr;
    XVisualInfo* vi = nullptr;
    VRN_WND* wnd = nullptr;
    int origin[2] = {0, 0};
    int rect[4] = {0, 0, 800, 600};
    bool use_im = false;
    PFNGLXCREATECONTEXTATTRIBSARBPROC create_context = nullptr;
    GLXFBConfig config = nullptr;
    const char* version = nullptr;
    Window root;

    create_context =
        (PFNGLXCREATECONTEXTATTRIBSARBPROC)glXGetProcAddressARB((const GLubyte*)"glXCreateContextAttribsARB");
    if (!create_context)
    {
        open_failure = "no glXCreateContextAttribsARB to create an OpenGL context with";
        goto fail;
    }

    // The modifiers must be set before XOpenIM, which uses them to pick the input method.
    if (XSupportsLocale() && XSetLocaleModifiers("@im=none"))
        use_im = true;

    if (!dpy)
    {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
        {
            // Static because open_failure keeps pointing to it after the return. The fixed words
            // take 34 characters and the name at most 100, so with the closing zero 135 of the 160
            // bytes are used.
            static char text[160];
            const char* name = getenv("DISPLAY");
            snprintf(text, sizeof text, "cannot connect to the X display \"%.100s\"", name ? name : "");
            open_failure = name && *name ? text : "no X display (DISPLAY is not set)";
            goto fail;
        }
    }
    {
        // Asked first: without GLX, choosing a visual would also complain on
        // standard error.
        int error_base, event_base;
        if (!glXQueryExtension(dpy, &error_base, &event_base))
        {
            open_failure = "the X server has no GLX extension";
            goto fail;
        }
    }

    // A held key then repeats as presses alone, without a release before each, so a release means
    // the key really went up.
    XkbSetDetectableAutoRepeat(dpy, True, nullptr);
    GetAtom("WM_DELETE_WINDOW");

    root = DefaultRootWindow(dpy);
    if (!root)
    {
        open_failure = "the X display has no root window";
        goto fail;
    }
    {
        int attr[] = {GLX_RGBA, GLX_DEPTH_SIZE, 24, GLX_DOUBLEBUFFER, None};
        vi = glXChooseVisual(dpy, 0, attr);
    }
    if (!vi)
    {
        open_failure = "no double-buffered RGBA visual with a depth buffer";
        goto fail;
    }

    if (gd->placement)
    {
        const int* p = gd->placement;
        // Centres the 800 x 600 window on the placement: for 0, 0, 1920, 1080 the origin is 960 -
        // 400 = 560 and 540 - 300 = 240. The record keeps the placement itself as its rectangle.
        origin[0] = p[0] + p[2] / 2 - 400;
        origin[1] = p[1] + p[3] / 2 - 300;
        for (int i = 0; i < 4; i++)
            rect[i] = p[i];
    }

    {
        // The chosen visual may differ from the root window's, and X then demands a colormap made
        // for that visual.
        Colormap cmap = XCreateColormap(dpy, root, vi->visual, AllocNone);
        XSetWindowAttributes swa = {};
        swa.colormap = cmap;
        swa.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                         LeaveWindowMask | PointerMotionMask | ExposureMask | VisibilityChangeMask |
                         StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
        win = XCreateWindow(dpy, root, origin[0], origin[1], 800, 600, 0, vi->depth, InputOutput, vi->visual,
                            CWColormap | CWEventMask, &swa);
        XFreeColormap(dpy, cmap);
    }
    if (!win)
    {
        open_failure = "cannot create the X window";
        goto fail;
    }

    {
        // With this protocol set, the window manager's close button sends a message instead of
        // cutting the connection.
        Atom del = GetAtom("WM_DELETE_WINDOW");
        XSetWMProtocols(dpy, win, &del, 1);
        XStoreName(dpy, win, "vornic");
        XClassHint hint;
        char name[] = "vornic";
        char cls[] = "VRN";
        hint.res_name = name;
        hint.res_class = cls;
        XSetClassHint(dpy, win, &hint);
    }

    config = ChooseConfig(vi);
    if (!config)
    {
        printf("CANNOT CHOOSE FBCONFIG\n");
        open_failure = "no GLX frame buffer configuration";
        goto fail;
    }

    {
        int attribs[] = {GLX_CONTEXT_FLAGS_ARB,
                         gd->flags & 1,
                         GLX_CONTEXT_MAJOR_VERSION_ARB,
                         4,
                         GLX_CONTEXT_MINOR_VERSION_ARB,
                         5,
                         None};
        ContextRequest req = {create_context, config, share ? share->rc : nullptr, attribs, nullptr};
        // An unsupported version can be reported as an X error, whose default handler ends the
        // program; trapped, it becomes an ordinary failure.
        bool ok = TrapErrors(CreateContext, &req);
        rc = req.result;
        if (!ok || !rc)
        {
            if (rc)
                glXDestroyContext(dpy, rc);
            // Cleared so that the cleanup at fail does not destroy the same context twice.
            rc = nullptr;
            printf("CANNOT CREATE GL CONTEXT\n");
            open_failure = "no OpenGL 4.5 context";
            goto fail;
        }
    }

    {
        MakeCurrentRequest req = {win, rc, false};
        if (!TrapErrors(MakeCurrent, &req) || !req.ok)
        {
            printf("CANNOT MAKE GL CONTEXT CURRENT\n");
            open_failure = "cannot make the OpenGL context current";
            goto fail;
        }
    }

    // glGetString needs a current context, so the version can be checked only after the context is
    // made current.
    version = (const char*)glGetString(GL_VERSION);
    if (!vrnIsGLVersionSupported(version))
    {
        printf("GL_VERSION (4.5.x) requirement is not met by %s\n", version ? version : "(none)");
        open_failure = "no OpenGL 4.5 (the context's version is older)";
        goto fail;
    }

    // calloc leaves the remaining fields zero, so width and height are 0 and destroyed is false
    // until set.
    wnd = (VRN_WND*)calloc(1, sizeof(VRN_WND));
    if (!wnd)
    {
        open_failure = "out of memory";
        goto fail;
    }
    // Set before SetUpTextInput, which reads it.
    wnd->win = win;
    SetUpTextInput(wnd, use_im);
    wnd->platform_api = *pi;
    wnd->rc = rc;
    wnd->cookie = nullptr;
    wnd->visible = false;
    wnd->mode = gd->mode ? gd->mode : VRN_WND_NORMAL;
    for (int i = 0; i < 4; i++)
        wnd->rect[i] = rect[i];
    wnd->apply_rect = true;
    wnd->pressed_key = VRN_NONE;
    ListAppend(wnd_head, wnd_tail, wnd);
    XFree(vi);

    // init runs with the new context current and the window already in the list, but before width
    // and height are known.
    if (wnd->platform_api.init)
        wnd->platform_api.init(wnd);

    {
        // Lets the server finish what init requested, so the size read next and passed to resize
        // is up to date.
        XSync(dpy, False);
        XWindowAttributes wa;
        if (XGetWindowAttributes(dpy, wnd->win, &wa))
        {
            wnd->width = wa.width;
            wnd->height = wa.height;
        }
        if (wnd->platform_api.resize)
            wnd->platform_api.resize(wnd, wnd->width, wnd->height);
    }

    // When this call opened the display there was no earlier context to restore, and the new one
    // stays current.
    if (had_display)
        glXMakeCurrent(dpy, prev_draw, prev_rc);
    return wnd;

fail:
    if (dpy)
    {
        if (rc)
        {
            glXMakeCurrent(dpy, None, nullptr);
            glXDestroyContext(dpy, rc);
        }
        if (win)
            XDestroyWindow(dpy, win);
        if (vi)
            XFree(vi);
        if (had_display)
        {
            // A display that was open before this call stays open, even if it has no windows.
            glXMakeCurrent(dpy, prev_draw, prev_rc);
        }
        else if (!wnd_head)
        {
            XCloseDisplay(dpy);
            dpy = nullptr;
            // Atoms hold only for the server that issued them, so they must not outlive the
            // connection.
            ForgetAtoms();
        }
    }
    return nullptr;
}

// Does not call the client's close callback, and leaves the display open even after the last
// window.
void vrnClose(VRN_WND* wnd)
{
    if (!wnd || !dpy)
        return;
    XSync(dpy, False);
    GLXContext rc = glXGetCurrentContext();
    GLXDrawable draw = glXGetCurrentDrawable();
    // A context or drawable about to be destroyed must not be made current again below; if it
    // belongs to this window, none is restored.
    if (rc == wnd->rc)
        rc = nullptr;
    if (draw == wnd->win)
        draw = None;
    UnlinkWindow(wnd);
    DestroyWindow(wnd);
    XSync(dpy, False);
    glXMakeCurrent(dpy, draw, rc);
}

void vrnSetCookie(VRN_WND* wnd, void* cookie)
{
    if (wnd)
        wnd->cookie = cookie;
}

void* vrnGetCookie(VRN_WND* wnd)
{
    return wnd ? wnd->cookie : nullptr;
}

void vrnSetVisible(VRN_WND* wnd, bool visible)
{
    if (!wnd)
        return;
    wnd->visible = visible;
    if (visible)
    {
        XMapWindow(dpy, wnd->win);
        if (wnd->apply_rect)
            vrnSetRect(wnd, wnd->rect, wnd->mode);
    }
    else
        XUnmapWindow(dpy, wnd->win);
    XSync(dpy, False);
}

// Reports the flag that vrnSetVisible stored; the server is not asked whether the window is
// mapped.
bool vrnGetVisible(VRN_WND* wnd)
{
    if (!wnd)
        return false;
    XSync(dpy, False);
    return wnd->visible;
}

void vrnSetFocus(VRN_WND* wnd)
{
    // The window must be viewable: X answers a focus request for an unmapped one with a BadMatch
    // error.
    if (wnd)
        XSetInputFocus(dpy, wnd->win, RevertToNone, CurrentTime);
}

bool vrnGetFocus(VRN_WND* wnd)
{
    if (!wnd)
        return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus == wnd->win;
}

unsigned long vrnGetXWindow(VRN_WND* wnd)
{
    return wnd ? wnd->win : 0;
}

bool vrnIsDisplayOpen()
{
    return dpy != nullptr;
}
