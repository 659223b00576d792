#pragma once
// Internal to the window view: the record of one open view and the list of
// all of them.
#include <cstdint>

#include "physics/physics.h"
#include "render/render.h"
#include "view/term_view.h"

struct TermView
{
    TermView* prev;
    TermView* next;
    VRN_WND* wnd;
    const Content* content;
    Physics* physics;
    int mouse_drag;  // left and right buttons held
    int mouse_x;     // last pointer position, window pixels from the top left
    int mouse_y;
    uint8_t mouse_jump;           // second button pressed while one was held
    uint8_t keys[32];             // bit k: KeyInfo k held
    AnsiCell cells[CELL_BUDGET];  // 160 x 90 at most
    GridGL gl;
};

extern TermView* term_head;
extern TermView* term_tail;

void term_init(VRN_WND* wnd);
void term_render(VRN_WND* wnd);
void term_resize(VRN_WND* wnd, int width, int height);
void term_close(VRN_WND* wnd);
void term_keyb_key(VRN_WND* wnd, KeyInfo key, bool down);
void term_keyb_char(VRN_WND* wnd, wchar_t chr);
void term_keyb_focus(VRN_WND* wnd, bool focused);
void term_mouse(VRN_WND* wnd, int x, int y, MouseInfo info);

inline bool KeyHeld(const TermView* tv, int key)
{
    return (tv->keys[key >> 3] >> (key & 7)) & 1;
}
