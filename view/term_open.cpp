// Opening and closing views.
#include <cstdlib>
#include <string>

#include "core/game.h"
#include "core/list.h"
#include "view/term_view_record.h"

TermView* term_head;
TermView* term_tail;

// The second and third arguments are unnamed and unused; a view opened here plays the default
// content.
bool TermOpen(VRN_WND* share, float, float*)
{
    return OpenView(share, &DefaultContent());
}

// The window's GL objects are made by term_init, inside vrnOpen; the player,
// the icon and showing the window follow once the view knows its content.
bool OpenView(VRN_WND* share, const Content* content)
{
    PlatformInterface pi = {term_init,      term_render,     term_resize, term_close,        term_keyb_key,
                            term_keyb_char, term_keyb_focus, term_mouse,  {nullptr, nullptr}};
    GraphicsDesc gd = {3, 32, 8, 0, 0, nullptr, VRN_WND_NORMAL};
    VRN_WND* wnd = vrnOpen(&pi, &gd, share);
    TermView* tv = wnd ? (TermView*)vrnGetCookie(wnd) : nullptr;
    // A window without a record still returns true but gets no content, physics or icon; a null
    // window returns false.
    if (!tv)
        return wnd != nullptr;
    tv->content = content;
    tv->physics = CreatePhysics(*content, content->start_pos, content->start_dir, content->start_yaw, vrnGetTime());
    vrnSetIcon(wnd, ContentFile(*content, "icons/app.png").c_str());
    vrnSetVisible(wnd, true);
    return true;
}

void term_init(VRN_WND* wnd)
{
    // The zeroed record starts with no key held and a null content, on which term_render returns
    // early until OpenView sets it.
    TermView* tv = (TermView*)calloc(1, sizeof(TermView));
    if (!tv)
        exit(-1);
    tv->wnd = wnd;
    CreateGridGL(&tv->gl);

    ListAppend(term_head, term_tail, tv);

    vrnSetCookie(wnd, tv);
}

void term_close(VRN_WND* wnd)
{
    TermView* tv = (TermView*)vrnGetCookie(wnd);
    if (!tv)
    {
        vrnClose(wnd);
        return;
    }
    DeletePhysics(tv->physics);
    DeleteGridGL(&tv->gl);
    vrnClose(wnd);
    // The record is freed last, since the unlinking still needs the links it holds.
    ListUnlink(term_head, term_tail, tv);
    free(tv);
}

void TermCloseAll()
{
    // term_close takes the head off the list, so each round closes the next view until none is
    // left.
    while (term_head)
        term_close(term_head->wnd);
    term_tail = nullptr;
}
