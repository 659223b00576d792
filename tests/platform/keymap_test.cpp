// The fixed keycode tables of the evdev keymap.
#include <gtest/gtest.h>

#include "platform/platform.h"

// Checks the two lookup functions between server keycodes and KeyInfo values, first against each
// other and then against fixed numbers. Zero and VRN_NONE stand for no match, so those results are
// skipped in the round trips. Both directions are needed: if two keys gave keycode 38, the first
// loop could still pass, but the second would fail for one of them.
TEST(Keymap, TablesAreExactInverses)
{
    for (int kc = 0; kc < 128; kc++)
    {
        KeyInfo k = vrnKeycodeToKey(kc);
        if (k != VRN_NONE)
        {
            EXPECT_EQ(vrnKeyToKeycode(k), kc) << "keycode " << kc;
        }
    }
    for (int k = 0; k < VRN_KEY_COUNT; k++)
    {
        int kc = vrnKeyToKeycode((KeyInfo)k);
        // Keeps every result inside the range the first loop covers.
        EXPECT_LT(kc, 128);
        if (kc != 0)
        {
            EXPECT_EQ(vrnKeycodeToKey(kc), k) << "key " << k;
        }
    }
}

// Pins actual pairs, since two entries swapped in both tables would still be inverses. Keys
// without a keycode are listed with 0.
TEST(Keymap, EvdevKeycodes)
{
    const struct
    {
        KeyInfo key;
        int keycode;
    } cases[] = {
        {VRN_ESCAPE, 9},
        {VRN_1, 10},
        {VRN_0, 19},
        {VRN_Q, 24},
        {VRN_A, 38},
        {VRN_Z, 52},
        {VRN_M, 58},
        {VRN_SPACE, 65},
        {VRN_F1, 67},
        {VRN_F10, 76},
        {VRN_F11, 95},
        {VRN_F12, 96},
        {VRN_UP, 111},
        {VRN_LEFT, 113},
        {VRN_PAUSE, 127},
        {VRN_NUMPAD_7, 79},
        {VRN_NUMPAD_0, 90},
        {VRN_NUMPAD_DECIMAL, 91},
        {VRN_NUMPAD_ENTER, 104},
        {VRN_RCTRL, 105},
        {VRN_RALT, 108},
        {VRN_LSHIFT, 50},
        {VRN_RSHIFT, 62},
        {VRN_LALT, 64},
        {VRN_OEM_COLON, 47},
        {VRN_OEM_PLUS, 21},
        {VRN_OEM_COMMA, 59},
        {VRN_OEM_MINUS, 20},
        {VRN_OEM_PERIOD, 60},
        {VRN_OEM_SLASH, 61},
        {VRN_OEM_TILDE, 49},
        {VRN_OEM_OPEN, 34},
        {VRN_OEM_CLOSE, 35},
        {VRN_OEM_BACKSLASH, 51},
        {VRN_OEM_QUOTATION, 48},
        {VRN_DELETE, 119},
        {VRN_PRINT, 0},
        {VRN_LWIN, 0},
        {VRN_RWIN, 0},
        {VRN_APPS, 0},
        {VRN_F13, 0},
        {VRN_F24, 0},
        {VRN_NONE, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vrnKeyToKeycode(c.key), c.keycode) << "key " << c.key;
    // The enum's own numbers are pinned too, so inserting a key in the middle shows up here.
    EXPECT_EQ(VRN_OEM_QUOTATION, 116);
    EXPECT_EQ(VRN_F1, 73);
    EXPECT_EQ(VRN_LSHIFT, 100);
    // A gap inside the table, then a value above it and one below it.
    EXPECT_EQ(vrnKeycodeToKey(97), VRN_NONE);
    EXPECT_EQ(vrnKeycodeToKey(200), VRN_NONE);
    EXPECT_EQ(vrnKeycodeToKey(-1), VRN_NONE);
}
