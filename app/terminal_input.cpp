/*
 * Turns the bytes a terminal sends into key, mouse and jump state, and that state into movement
 * forces. DecodeInput appends new bytes to a stream buffer, handles printable ones itself and
 * passes the rest to DecodeSequence, which hands extended-mode key events to DecodeKitty. A
 * nonzero key slot counts as down: plain-mode sequences fill it with KEY_HOLD for DecayKeys to run
 * down, while extended-mode events set and clear it. ComposeInput only reads what decoding and
 * decay have left.
 */
#include <cmath>
#include <cstring>

#include "app/app.h"

namespace {
constexpr uint8_t ESC = 0x1B;

void ClearKeys(InputState* in)
{
    std::memset(in->keys, 0, sizeof in->keys);
}

// Slot of the final byte of a plain-mode cursor or function key sequence,
// or -1.
int FinalKeySlot(uint8_t f)
{
    switch (f)
    {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'P': return KEY_F1;
    case 'Q': return KEY_F2;
    case '2': return KEY_INSERT;
    case '3': return KEY_DELETE;
    case '5': return KEY_PAGE_UP;
    case '6': return KEY_PAGE_DOWN;
    default: return -1;
    }
}

// The fixed sequences without parameters.
struct Sequence
{
    const char* bytes;
    int length;
    int slot;
};

constexpr Sequence sequences[] = {
    {"\033OP", 3, KEY_F1},       {"\033OQ", 3, KEY_F2},        {"\033[3~", 4, KEY_DELETE},
    {"\033[2~", 4, KEY_INSERT},  {"\033[5~", 4, KEY_PAGE_UP},  {"\033[6~", 4, KEY_PAGE_DOWN},
    {"\033[D", 3, KEY_LEFT},     {"\033[C", 3, KEY_RIGHT},     {"\033[A", 3, KEY_UP},
    {"\033[B", 3, KEY_DOWN},
};

bool Matches(const uint8_t* s, int left, const char* bytes, int length)
{
    return left >= length && std::memcmp(s, bytes, (size_t)length) == 0;
}

// Key codes the extended mode reports in the short form that the game keeps
// a slot for.
bool IsShortKitty(uint8_t k)
{
    return k >= 0x21 && k <= 0x7E && !std::strchr("\"',;\\_`|~", k);
}

enum class Step
{
    Consumed,
    Stop,
    Quit,
};

// One extended-mode key event at s (ESC _ K already matched), left bytes
// from there; *used gets its length.
Step DecodeKitty(InputState* in, const uint8_t* s, int left, int* used)
{
    // Eight bytes are a whole event only in the short form, with ESC at index 6; the long form
    // needs a ninth.
    if (left < 8 || (left == 8 && s[6] != ESC))
        return Step::Stop;
    uint8_t t = s[3], m = s[4];
    bool press = t == 'p', release = t == 'r';
    // The letter carries a set of bits: 'F' gives 5, so bits 1 (shift) and 4 are set. Letters
    // outside A to P count as no modifiers.
    int mods = (m >= 'A' && m <= 'P') ? m - 0x41 : 0;
    int shift = release ? 0 : (mods & 1);

    if (s[6] == ESC && s[7] == '\\')
    {
        uint8_t k = s[5];
        if ((mods & 4) && k == 'U')
        {
            ClearKeys(in);
            return Step::Quit;
        }
        in->keys[KEY_SHIFT] = shift;
        if (!IsShortKitty(k))
            return Step::Stop;
        if (press)
            in->keys[k] = 1;
        else if (release)
            in->keys[k] = 0;
        *used = 8;
        return Step::Consumed;
    }
    in->keys[KEY_SHIFT] = shift;
    if (s[7] == ESC && left >= 9 && s[8] == '\\')
    {
        uint8_t k = s[6];
        if (s[5] != 'B' || !((k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'h')))
            return Step::Stop;
        // The offset of 128 keeps these codes clear of the short ones, which end at 126: 'B' then
        // 'A' lands in slot 193.
        if (press)
            in->keys[128 + k] = 1;
        else if (release)
            in->keys[128 + k] = 0;
        *used = 9;
        return Step::Consumed;
    }
    return Step::Stop;
}

// The recognisers at a control byte or a byte of 0x80 and above.
Step DecodeSequence(InputState* in, const uint8_t* s, int left, int* used)
{
    for (const Sequence& q : sequences)
        if (Matches(s, left, q.bytes, q.length))
        {
            in->keys[q.slot] = KEY_HOLD;
            *used = q.length;
            return Step::Consumed;
        }

    if (Matches(s, left, "\033[1;", 4))
    {
        if (left < 6)
            return Step::Stop;
        // The digit is one more than the modifier bits: '2' gives 1 (shift), '3' gives 2 (alt),
        // '4' gives 3 (both).
        int q = (int8_t)s[4] - 49;
        if (q & 1)
            in->keys[KEY_SHIFT] = KEY_HOLD;
        if (q & 2)
            in->keys[KEY_ALT] = KEY_HOLD;
        int slot = FinalKeySlot(s[5]);
        if (slot >= 0)
            in->keys[slot] = KEY_HOLD;
        *used = 6;
        return Step::Consumed;
    }

    if (Matches(s, left, "\033[M", 3))
    {
        if (left < 6)
            return Step::Stop;
        uint8_t b = s[3];
        // Lets only button presses and releases through: 0x20 is a press and 0x23 a release, while
        // motion (0x40) and the wheel (0x60) just update the position below.
        if ((b & 0x60) == 0x20)
        {
            if ((b & 3) == 3)
            {
                if (in->drag > 0)
                    in->drag--;
            }
            else
            {
                // drag counts the buttons held, so pressing another during a drag asks for a jump.
                if (in->drag > 0)
                    in->jump = true;
                in->drag++;
            }
        }
        // Coordinates arrive with 33 added to the zero-based cell: a byte of 43 means column 10.
        in->mouse_x = s[4] - 33;
        in->mouse_y = s[5] - 33;
        *used = 6;
        return Step::Consumed;
    }

    if (Matches(s, left, "\033_K", 3))
        return DecodeKitty(in, s, left, used);

    return Step::Stop;
}
}  // namespace

void DecayKeys(InputState* in, int64_t elapsed)
{
    // A clock that went backwards takes nothing away; a long pause releases
    // everything, however long it lasted.
    int64_t d = elapsed > 0 ? elapsed : 0;
    for (int32_t& v : in->keys)
        v = v > d ? (int32_t)(v - d) : 0;
}

bool DecodeInput(InputState* in, const void* data, int count)
{
    int room = (int)sizeof in->stream - in->stream_bytes;
    // A negative count adds nothing, and bytes beyond the free room are dropped.
    int add = count < 0 ? 0 : (count < room ? count : room);
    if (add > 0)
        std::memcpy(in->stream + in->stream_bytes, data, (size_t)add);
    int n = in->stream_bytes + add;
    in->jump = false;
    if (n == 0)
    {
        ClearKeys(in);
        in->stream_bytes = 0;
        return true;
    }

    bool keep_running = true;
    int i = 0;
    while (i < n)
    {
        uint8_t c = in->stream[i];
        if (c >= 0x20 && c <= 0x7F)
        {
            if (c == ' ')
            {
                in->keys[KEY_SPACE] = KEY_HOLD;
                in->jump = true;
            }
            i++;
            continue;
        }
        int used = 0;
        Step step = DecodeSequence(in, in->stream + i, n - i, &used);
        if (step == Step::Consumed)
        {
            i += used;
            continue;
        }
        if (step == Step::Quit)
            keep_running = false;
        break;
    }

    // An undecoded tail stays for the next call, where more bytes may complete it. If the walk
    // stopped at the very first byte, the whole buffer goes and all keys are released, so that
    // unreadable bytes cannot block later input or leave a key down.
    if (i >= n)
        in->stream_bytes = 0;
    else if (i > 0)
    {
        std::memmove(in->stream, in->stream + i, (size_t)(n - i));
        in->stream_bytes = n - i;
    }
    else
    {
        in->stream_bytes = 0;
        ClearKeys(in);
    }
    return keep_running;
}

InputForces ComposeInput(const InputState* in, bool kitty, int width, int height)
{
    const int32_t* k = in->keys;
    InputForces f{};
    float s = (k[KEY_SHIFT] || k[KEY_SHIFT_KITTY]) ? 0.5f : 1.0f;
    if (kitty)
        f.jump = k[KEY_ALT] || k[KEY_JUMP_KITTY] || k[KEY_SPACE] || in->jump;
    else
        f.jump = k[KEY_SPACE] || k[KEY_ALT] || in->jump;

    float x = (float)(k[KEY_RIGHT] - k[KEY_LEFT]) * s;
    float y = (float)(k[KEY_UP] - k[KEY_DOWN]) * s;
    float len = std::sqrt(x * x + y * y);
    // Scales the direction to length s. Hold times weigh it: right 300 and up 100 give about
    // (0.95, 0.32), or half that with shift. Opposite keys held equally cancel to zero, which must
    // not be divided by.
    if (len > 0)
    {
        x *= s / len;
        y *= s / len;
    }
    f.x_force = x;
    f.y_force = y;
    f.torque = (float)((k[KEY_DELETE] || k[KEY_PAGE_UP] || k[KEY_F1]) ? 1 : 0) -
               (float)((k[KEY_INSERT] || k[KEY_PAGE_DOWN] || k[KEY_F2]) ? 1 : 0);

    // Without a picture yet there is no centre to steer from.
    if (in->drag > 0 && width > 0 && height > 0)
    {
        // The pointer's offset from the centre replaces the key forces: at width 80, column 0
        // gives -2 and column 60 gives 1. Rows grow downward, hence the reversed order for y.
        f.x_force = 2.0f * (float)(2 * in->mouse_x - width) / (float)width;
        f.y_force = 2.0f * (float)(height - 2 * in->mouse_y) / (float)height;
    }
    return f;
}

void ReleaseJumpKeys(InputState* in, bool kitty)
{
    if (kitty)
    {
        in->keys[KEY_ALT] = 0;
        in->keys[KEY_JUMP_KITTY] = 0;
    }
    else
        in->keys[KEY_SPACE] = 0;
}
