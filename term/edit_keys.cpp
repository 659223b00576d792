// Edit mode's keys as the terminal sends them: plain bytes, the legacy
// sequences of F3 and Shift-Tab, and the progressive protocol's events.
#include <cstring>

#include "term/term.h"

namespace {
// The character keys, in lower case (a letter's upper case counts too).
constexpr char EDIT_CHARACTERS[] = "ijklur][=-.,";

constexpr int CODE_ENTER = 13;
constexpr int CODE_TAB = 9;
constexpr int CODE_KP_ENTER = 57414;
constexpr int SHIFT_BIT = 1, CTRL_BIT = 4;

uint8_t Lower(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? (uint8_t)(c - 'A' + 'a') : c;
}

bool IsEditCharacter(uint8_t c)
{
    return c != 0 && std::strchr(EDIT_CHARACTERS, Lower(c)) != nullptr;
}

struct LegacyKey
{
    const char* bytes;
    int length;
    uint8_t code;
};

// Enter is CR, or LF where the terminal's input turns CR into it; Ctrl-S
// arrives since game mode turns flow control off. CSI R is kitty's F3
// under the keyboard flags, before its answer to their query is in.
constexpr LegacyKey legacy_keys[] = {
    {"\r", 1, '\r'},           {"\n", 1, '\r'},         {"\t", 1, '\t'},
    {"\x13", 1, 19},           {"\033OR", 3, PRESS_F3}, {"\033[Z", 3, PRESS_BACK_TAB},
    {"\033[13~", 5, PRESS_F3}, {"\033[R", 3, PRESS_F3},
};
}  // namespace

void NoteEditPress(InputState* in, uint8_t code)
{
    if (in->press_count < (int)sizeof in->presses)
        in->presses[in->press_count++] = code;
}

bool NoteEditCharacter(InputState* in, uint8_t c)
{
    if (!IsEditCharacter(c))
        return false;
    NoteEditPress(in, Lower(c));
    return true;
}

int DecodeEditKey(InputState* in, const uint8_t* s, int left)
{
    for (const LegacyKey& k : legacy_keys)
        if (left >= k.length && std::memcmp(s, k.bytes, (size_t)k.length) == 0)
        {
            NoteEditPress(in, k.code);
            return k.length;
        }
    return 0;
}

void NoteEditKeyEvent(InputState* in, int code, int bits, int event, uint8_t final)
{
    // Presses and a held key's repeats, but edit mode goes on or off once a
    // press.
    if (event != 1 && event != 2)
        return;
    // F3: CSI 13 ~, or CSI R as kitty sends it.
    if (final == '~' || final == 'R')
    {
        if (code == (final == '~' ? 13 : 1) && event == 1)
            NoteEditPress(in, PRESS_F3);
        return;
    }
    if (final != 'u')
        return;
    if (code == CODE_ENTER || code == CODE_KP_ENTER)
        NoteEditPress(in, '\r');
    else if (code == CODE_TAB)
        NoteEditPress(in, (bits & SHIFT_BIT) ? (uint8_t)PRESS_BACK_TAB : (uint8_t)'\t');
    else if (code == 's' && (bits & CTRL_BIT))
        NoteEditPress(in, 19);
    else if (code < 128 && !(bits & CTRL_BIT))
        NoteEditCharacter(in, (uint8_t)code);
}
