// Opening and closing views.
#include <cstdlib>

#include "core/game.h"
#include "core/list.h"
#include "view/term_view_record.h"

// Opens windows driven by the term_ handlers and keeps one heap record per view in a linked list.
// term_init builds the record and ties it to its window by the cookie; term_close undoes both.
TermView* term_head;
TermView* term_tail;

bool TermOpen(VRN_WND* share, float, float*)
{
    PlatformInterface pi = {term_init,      term_render,     term_resize, term_close,        term_keyb_key,
                            term_keyb_char, term_keyb_focus, term_mouse,  {nullptr, nullptr}};
    GraphicsDesc gd = {3, 32, 8, 0, 0, nullptr, VRN_WND_NORMAL};
    return vrnOpen(&pi, &gd, share) != nullptr;
}

void term_init(VRN_WND* wnd)
{
    TermView* tv = (TermView*)calloc(1, sizeof(TermView));
    if (!tv)
        exit(-1);
    tv->wnd = wnd;
    const float pos[3] = {pos_x, pos_y, pos_z};
    tv->physics = CreatePhysics(terrain, world, pos, 0.0f, rot_yaw, vrnGetTime());
    CreateGridGL(&tv->gl);

    ListAppend(term_head, term_tail, tv);

    // Set once the record is complete, so a handler called earlier finds no cookie and returns.
    vrnSetCookie(wnd, tv);
    vrnSetIcon(wnd, "./icons/app.png");
    vrnSetVisible(wnd, true);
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
    // The GL objects must go before vrnClose, while their context still exists.
    DeleteGridGL(&tv->gl);
    vrnClose(wnd);
    ListUnlink(term_head, term_tail, tv);
    free(tv);
}

void TermCloseAll()
{
    // Each term_close unlinks the head, which is what ends the loop.
    while (term_head)
        term_close(term_head->wnd);
    term_tail = nullptr;
}
