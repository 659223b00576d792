// X keycodes of the evdev keymap (Linux input code + 8) for every key, and
// the inverse table built from it at compile time.
#include <array>

#include "platform/platform.h"

namespace {
// clang-format off
constexpr unsigned char ki_to_kc[VRN_KEY_COUNT] = {
    0,    // VRN_NONE
    22,   // BACKSPACE
    23,   // TAB
    36,   // ENTER
    127,  // PAUSE
    9,    // ESCAPE
    65,   // SPACE
    112,  // PAGEUP
    117,  // PAGEDOWN
    115,  // END
    110,  // HOME
    113,  // LEFT
    111,  // UP
    114,  // RIGHT
    116,  // DOWN
    0,    // PRINT
    118,  // INSERT
    119,  // DELETE
    19, 10, 11, 12, 13, 14, 15, 16, 17, 18,  // 0..9
    38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,  // A..M
    57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52,  // N..Z
    0, 0, 0,                                             // LWIN, RWIN, APPS
    90, 87, 88, 89, 83, 84, 85, 79, 80, 81,              // NUMPAD_0..9
    63,   // NUMPAD_MULTIPLY
    106,  // NUMPAD_DIVIDE
    86,   // NUMPAD_ADD
    82,   // NUMPAD_SUBTRACT
    91,   // NUMPAD_DECIMAL
    104,  // NUMPAD_ENTER
    67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 95, 96,  // F1..F12
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // F13..F24
    66,   // CAPSLOCK
    77,   // NUMLOCK
    78,   // SCROLLLOCK
    50,   // LSHIFT
    62,   // RSHIFT
    37,   // LCTRL
    105,  // RCTRL
    64,   // LALT
    108,  // RALT
    47,   // OEM_COLON (semicolon)
    21,   // OEM_PLUS (equal)
    59,   // OEM_COMMA
    20,   // OEM_MINUS
    60,   // OEM_PERIOD
    61,   // OEM_SLASH
    49,   // OEM_TILDE (grave)
    34,   // OEM_OPEN (left bracket)
    35,   // OEM_CLOSE (right bracket)
    51,   // OEM_BACKSLASH
    48,   // OEM_QUOTATION (apostrophe)
};
// clang-format on

constexpr std::array<unsigned char, 128> Invert()
{
    std::array<unsigned char, 128> t{};
    for (int k = 1; k < VRN_KEY_COUNT; k++)
        if (ki_to_kc[k])
            t[ki_to_kc[k]] = (unsigned char)k;
    return t;
}

constexpr std::array<unsigned char, 128> kc_to_ki = Invert();

constexpr bool KeycodesUnique()
{
    for (int k = 1; k < VRN_KEY_COUNT; k++)
        if (ki_to_kc[k] && kc_to_ki[ki_to_kc[k]] != k)
            return false;
    return true;
}
static_assert(KeycodesUnique(), "two keys share a keycode");
}  // namespace

KeyInfo vrnKeycodeToKey(int keycode)
{
    return keycode >= 0 && keycode < 128 ? (KeyInfo)kc_to_ki[keycode] : VRN_NONE;
}

int vrnKeyToKeycode(KeyInfo key)
{
    return key >= 0 && key < VRN_KEY_COUNT ? ki_to_kc[key] : 0;
}
