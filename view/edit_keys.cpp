// Edit mode's keys in the window: X key presses as the game's key codes,
// F3 as the edit mode switch, the pointer's cell in the grid.
#include "view/term_view.h"

uint8_t EditKeyCode(KeyInfo key, bool shift, bool ctrl)
{
    switch (key)
    {
    case VRN_I: return 'i';
    case VRN_J: return 'j';
    case VRN_K: return 'k';
    case VRN_L: return 'l';
    case VRN_U: return 'u';
    case VRN_R: return 'r';
    case VRN_S: return ctrl ? 19 : 0;
    case VRN_ENTER:
    case VRN_NUMPAD_ENTER: return '\r';
    case VRN_TAB: return shift ? (uint8_t)PRESS_BACK_TAB : (uint8_t)'\t';
    case VRN_OEM_CLOSE: return ']';
    case VRN_OEM_OPEN: return '[';
    case VRN_OEM_PLUS: return '=';
    case VRN_OEM_MINUS: return '-';
    case VRN_OEM_PERIOD: return '.';
    case VRN_OEM_COMMA: return ',';
    default: return 0;
    }
}

void WindowPresentation::NoteEditKey(KeyInfo key)
{
    // F3 switches once a press; the others repeat while held.
    if (key == VRN_F3 && !Held(key))
        toggles_ |= TOGGLE_EDIT_MODE;
    const uint8_t code = EditKeyCode(key, Held(VRN_LSHIFT) || Held(VRN_RSHIFT), Held(VRN_LCTRL) || Held(VRN_RCTRL));
    if (code && press_count_ < PlayerInput::MAX_PRESSES)
        presses_[press_count_++] = code;
}

void WindowPresentation::TakeEditKeys(PlayerInput* input)
{
    input->toggles |= toggles_;
    toggles_ = 0;
    for (int i = 0; i < press_count_; i++)
        AddPress(input, presses_[i]);
    press_count_ = 0;
    // The pointer's cell, from the grid's top left corner.
    if (pointer_moved_ && columns_ > 0 && rows_ > 0)
    {
        const int x = mouse_x_ - (wh_[0] - cw_ * columns_) / 2, y = mouse_y_ - (wh_[1] - ch_ * rows_) / 2;
        input->pointer[0] = x < 0 ? 0 : x / cw_;
        input->pointer[1] = y < 0 ? 0 : y / ch_;
    }
    pointer_moved_ = false;
}

void WindowPresentation::SetEditMode(bool on)
{
    edit_mode_ = on;
}
