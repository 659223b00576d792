// Decoding the terminal's input into held keys: plain bytes, legacy and
// progressive keyboard sequences, and the answers to the queries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cp437.h"
#include "term/term.h"

namespace {
constexpr uint8_t ESC = 0x1B;

void ClearKeys(InputState* in)
{
    std::memset(in->keys, 0, sizeof in->keys);
}

void Type(InputState* in, const char* bytes, int n)
{
    if (in->typed_bytes + n <= (int)sizeof in->typed)
    {
        std::memcpy(in->typed + in->typed_bytes, bytes, (size_t)n);
        in->typed_bytes += n;
    }
}

void TypeCodePoint(InputState* in, uint32_t cp)
{
    char b[4];
    Type(in, b, EncodeCodePoint(cp, b));
}

// Enter opens a line and closes it, Escape closes it: no key walks on from
// before, nor from what was typed.
void OpenLine(InputState* in)
{
    Type(in, "\r", 1);
    in->typing = true;
    in->jump = false;
    in->drag = 0;
    ClearKeys(in);
}

void CloseLine(InputState* in, char key)
{
    Type(in, &key, 1);
    in->typing = false;
    in->jump = false;
    in->drag = 0;
    ClearKeys(in);
}

// A byte of the line being typed at s (left bytes from there): the bytes
// taken, 0 when the input ends inside a code point, -1 when it is no text
// (an ESC begins a sequence; Ctrl-C is what it always is). Enter is a CR,
// or the LF the terminal makes of it (game mode leaves ICRNL on).
int TypeByte(InputState* in, const uint8_t* s, int left)
{
    const uint8_t c = s[0];
    if (c == ESC || c == 0x03)
        return -1;
    if (c == '\r' || c == '\n')
        CloseLine(in, '\r');
    else if (c == 0x7F || c == 0x08)
        Type(in, "\b", 1);
    else if (c >= 0x20 && c < 0x7F)
        Type(in, (const char*)s, 1);
    if (c < 0x80)
        return 1;  // the other controls type nothing
    // UTF-8: a byte that begins nothing, or a sequence that is not
    // well-formed, is dropped a byte at a time.
    const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0)
        return 1;
    uint32_t cp = c & (0x7F >> length);
    for (int k = 1; k < length; k++)
    {
        if (k >= left)
            return 0;
        if ((s[k] & 0xC0) != 0x80)
            return 1;
        cp = cp << 6 | (s[k] & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 1;
    Type(in, (const char*)s, length);
    return length;
}

// Walking and turning keys, which another key's reports keep held. Not
// Shift: a key pressed with it reports it itself.
constexpr int carried[] = {KEY_UP,      KEY_DOWN, KEY_LEFT,   KEY_RIGHT, KEY_W,         KEY_A,  KEY_S,      KEY_D,
                           KEY_PAGE_UP, KEY_F1,   KEY_DELETE, KEY_Q,     KEY_PAGE_DOWN, KEY_F2, KEY_INSERT, KEY_E};

// A key reported without a release is held until its next report is due.
// The first report of a press waits for the key's repeat delay (KEY_HOLD
// until it is known), so that a hold walks from its start; the others for
// the repeat interval, learnt from the reports themselves (KEY_HOLD until
// it is known); both half an interval longer for a late report. A delay
// counts once the report after it comes at the interval: two taps are no
// hold.
void ReportKey(InputState* in, int slot, uint64_t now)
{
    const uint64_t last = in->reported[slot];
    const uint64_t gap = last != 0 && now > last ? now - last : 0;
    int32_t& repeat = in->repeat[slot];
    uint8_t& reports = in->reports[slot];
    if (last == 0 || reports == 0)
        reports = 1;
    else if (gap <= (uint64_t)REPEAT_MAX)
    {
        // Smoothed: one report delayed by a slow frame does not shorten the
        // hold of the next. Two in one read (or faster than any repeat) say
        // nothing of the interval.
        if (gap >= (uint64_t)REPEAT_MIN)
        {
            int32_t d = (int32_t)gap;
            repeat = repeat ? (3 * repeat + d) / 4 : d;
        }
        if (gap > 0 && reports == 1)
            in->next_delay[slot] = (int32_t)gap;
        else if (gap > 0 && reports == 2 && in->next_delay[slot] > 0)
            in->delay[slot] = in->next_delay[slot];
        if (gap > 0 && reports < 3)
            reports++;
    }
    else if (reports == 1 && gap <= (uint64_t)REPEAT_DELAY_MAX)
    {
        in->next_delay[slot] = (int32_t)gap;
        reports = 2;
    }
    else
        reports = 1;
    in->reported[slot] = now;

    // Half an interval more for a late report, as between repeats.
    const int32_t late = repeat ? repeat / 2 : KEY_HOLD / 2;
    int32_t hold;
    if (reports == 1)
        hold = in->delay[slot] ? std::max(in->delay[slot] + late, KEY_HOLD) : KEY_HOLD;
    else
        hold = repeat ? repeat + late : KEY_HOLD;
    in->keys[slot] = hold;

    // Terminals repeat only the key pressed last: while its reports come,
    // the walking and turning keys held before it stay held, as long as it
    // (their own reports have stopped), so that all end together after the
    // last report and two walking keys weigh the same.
    for (int c : carried)
        if (c != slot && in->keys[c] > KEY_PRESSED)
            in->keys[c] = hold;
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

// Slot of a letter key (either case), or -1.
int LetterSlot(uint8_t c)
{
    switch (c | 0x20)
    {
    case 'w': return KEY_W;
    case 'a': return KEY_A;
    case 's': return KEY_S;
    case 'd': return KEY_D;
    case 'q': return KEY_Q;
    case 'e': return KEY_E;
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
    {"\033OP", 3, KEY_F1},       {"\033OQ", 3, KEY_F2},         {"\033[3~", 4, KEY_DELETE}, {"\033[2~", 4, KEY_INSERT},
    {"\033[5~", 4, KEY_PAGE_UP}, {"\033[6~", 4, KEY_PAGE_DOWN}, {"\033[D", 3, KEY_LEFT},    {"\033[C", 3, KEY_RIGHT},
    {"\033[A", 3, KEY_UP},       {"\033[B", 3, KEY_DOWN},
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
    // The input ends inside a sequence the decoder knows: the terminal may
    // cut its writes anywhere, so the start is kept for the next read, at
    // the start of the input too, where anything that does not decode is
    // dropped. Every such sequence is short and bounded.
    Incomplete,
};

// Key codes of the progressive keyboard protocol the game has slots for,
// besides the cursor and function keys of the legacy forms.
constexpr int CODE_ESCAPE = 27;
constexpr int CODE_SPACE = 32;
constexpr int CODE_KP_LEFT = 57417;  // the keypad's keys follow in this order
constexpr int CODE_LEFT_SHIFT = 57441;
constexpr int CODE_LEFT_ALT = 57443;
constexpr int CODE_RIGHT_SHIFT = 57447;
constexpr int CODE_RIGHT_ALT = 57449;

// One key event of the progressive protocol:
//   ESC [ code[:alternates] ; modifiers[:event] [; text] final
// code and modifiers default to 1, the event to 1 (press; 2 repeat, 3
// release). The legacy forms ESC [ A and ESC [ 3 ~ are events too.
struct CsiKey
{
    int code;
    int shifted;  // the key's shifted code when the terminal gives it, else 0
    int mods;
    int event;
    uint8_t final;
    bool extended;  // a form of this protocol only (sub-parameters, final u)
    int length;
};

bool IsKeyFinal(uint8_t f)
{
    return f == 'u' || f == '~' || (f >= 'A' && f <= 'D') || f == 'E' || f == 'F' || f == 'H' || (f >= 'P' && f <= 'S');
}

// 1 with *k filled, 0 when the input ends inside one (it may still become
// one, or a legacy form), -1 when s holds no such event.
int ParseCsiKey(const uint8_t* s, int left, CsiKey* k)
{
    constexpr int MAX_LENGTH = 48;
    int field = 0, sub = 0;
    int value[2][2] = {{0, 0}, {0, 0}};
    bool given[2][2] = {};
    bool colon = false;
    for (int i = 2; i < MAX_LENGTH; i++)
    {
        if (i >= left)
            return 0;
        uint8_t c = s[i];
        if (c >= '0' && c <= '9')
        {
            if (field < 2 && sub < 2)
            {
                if (value[field][sub] < 1000000)
                    value[field][sub] = value[field][sub] * 10 + (c - '0');
                given[field][sub] = true;
            }
        }
        else if (c == ';')
            field++, sub = 0;
        else if (c == ':')
            sub++, colon = true;
        else if (IsKeyFinal(c))
        {
            k->code = given[0][0] ? value[0][0] : 1;
            k->shifted = given[0][1] ? value[0][1] : 0;
            k->mods = given[1][0] ? value[1][0] : 1;
            k->event = given[1][1] ? value[1][1] : 1;
            k->final = c;
            k->extended = colon || c == 'u';
            k->length = i + 1;
            return 1;
        }
        else
            return -1;
    }
    return -1;
}

// The slot of a progressive key event's key, or -1.
int CsiKeySlot(int code, uint8_t final)
{
    static const int keypad[] = {KEY_LEFT,      KEY_RIGHT,     KEY_UP,       KEY_DOWN,   KEY_PAGE_UP,
                                 KEY_PAGE_DOWN, -1 /* Home */, -1 /* End */, KEY_INSERT, KEY_DELETE};
    switch (final)
    {
    case 'u':
        if (code == CODE_SPACE)
            return KEY_SPACE;
        if (code >= 'a' && code <= 'z')
            return LetterSlot((uint8_t)code);
        if (code >= CODE_KP_LEFT && code < CODE_KP_LEFT + (int)(sizeof keypad / sizeof keypad[0]))
            return keypad[code - CODE_KP_LEFT];
        return -1;
    case '~':
        switch (code)
        {
        case 2: return KEY_INSERT;
        case 3: return KEY_DELETE;
        case 5: return KEY_PAGE_UP;
        case 6: return KEY_PAGE_DOWN;
        case 11: return KEY_F1;
        case 12: return KEY_F2;
        default: return -1;
        }
    default: return code == 1 ? FinalKeySlot(final) : -1;
    }
}

// Sets a slot from an event: held from press (or repeat) to release once
// the terminal reports releases, else a report like any other.
void SetEventSlot(InputState* in, int slot, bool release, uint64_t now)
{
    if (in->answers.keyboard == Answer::Yes)
        in->keys[slot] = release ? 0 : KEY_PRESSED;
    else if (!release)
        ReportKey(in, slot, now);
}

// The first of the code points the protocol gives its functional keys.
constexpr int CODE_FUNCTIONAL = 57344;
constexpr int CODE_ENTER = 13;
constexpr int CODE_TAB = 9;
constexpr int CODE_BACKSPACE = 127;

// A key event while a line is open: its text typed (the shifted key with
// Shift: the one the terminal gives, else a letter's upper case), Enter
// and Escape close the line, Backspace edits it; releases and keys with
// Ctrl, Alt or Super type nothing.
void TypeKey(InputState* in, const CsiKey& k)
{
    const int bits = k.mods > 0 ? k.mods - 1 : 0;
    if (k.event == 3 || k.final != 'u')
        return;
    if (k.code == CODE_ENTER)
        CloseLine(in, '\r');
    else if (k.code == CODE_ESCAPE)
        CloseLine(in, '\x1b');
    else if (k.code == CODE_BACKSPACE || k.code == 8)
        Type(in, "\b", 1);
    else if (!(bits & (2 | 4 | 8)) && k.code >= 0x20 && k.code < CODE_FUNCTIONAL)
    {
        int cp = k.code;
        if (bits & 1)
            cp = k.shifted >= 0x20 ? k.shifted : cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp;
        if (cp < CODE_FUNCTIONAL && cp != 0x7F)
            TypeCodePoint(in, (uint32_t)cp);
    }
}

Step DecodeCsiKey(InputState* in, const CsiKey& k, uint64_t now)
{
    int bits = k.mods > 0 ? k.mods - 1 : 0;
    // Ctrl-C and Ctrl-U arrive as keys here, without a signal.
    if ((bits & 4) && k.final == 'u' && (k.code == 'c' || k.code == 'u'))
    {
        ClearKeys(in);
        return Step::Quit;
    }
    NoteEditKeyEvent(in, k.code, bits, k.event, k.final);
    bool release = k.event == 3;
    // A release proves the protocol as well as the answer to the query.
    if (release)
        in->answers.keyboard = Answer::Yes;
    if (in->typing)
    {
        TypeKey(in, k);
        return Step::Consumed;
    }
    if (k.final == 'u' && k.code == CODE_ENTER && !release && in->lines)
    {
        OpenLine(in);
        return Step::Consumed;
    }
    if (k.final == 'u' && k.code == CODE_ESCAPE && !release)
    {
        ClearKeys(in);
        in->escaped = true;
        return Step::Quit;
    }
    // The switches flip once a press, not with its repeats.
    if (k.final == 'u' && k.event == 1 && !(bits & (2 | 4 | 8)) && (k.code == CODE_TAB || k.code == 'm'))
    {
        in->toggles |= k.code == CODE_TAB ? TOGGLE_STATUS_LINE : TOGGLE_MAP;
        return Step::Consumed;
    }
    if (k.final == 'u' && (k.code == CODE_LEFT_SHIFT || k.code == CODE_RIGHT_SHIFT))
    {
        SetEventSlot(in, KEY_SHIFT, release, now);
        SetEventSlot(in, KEY_SHIFT_KITTY, release, now);
        return Step::Consumed;
    }
    if (k.final == 'u' && (k.code == CODE_LEFT_ALT || k.code == CODE_RIGHT_ALT))
    {
        SetEventSlot(in, KEY_JUMP_KITTY, release, now);
        return Step::Consumed;
    }
    // Shift held with another key: its state rides on every event.
    if (in->answers.keyboard == Answer::Yes)
        in->keys[KEY_SHIFT] = (bits & 1) ? KEY_PRESSED : 0;
    else if (bits & 1)
        ReportKey(in, KEY_SHIFT, now);
    int slot = CsiKeySlot(k.code, k.final);
    if (slot >= 0)
        SetEventSlot(in, slot, release, now);
    return Step::Consumed;
}

// One extended-mode key event at s (ESC _ K already matched), left bytes
// from there; *used gets its length.
Step DecodeKitty(InputState* in, const uint8_t* s, int left, int* used)
{
    if (left < 8 || (left == 8 && s[6] != ESC && s[7] == ESC))
        return Step::Incomplete;
    // Only a terminal that reports releases sends these.
    in->kitty_events = true;
    uint8_t t = s[3], m = s[4];
    bool press = t == 'p', release = t == 'r';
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
Step DecodeSequence(InputState* in, const uint8_t* s, int left, int* used, uint64_t now)
{
    if (const int n = DecodeEditKey(in, s, left))
    {
        *used = n;
        return Step::Consumed;
    }
    if (Matches(s, left, "\033[?", 3))
    {
        int n = DecodeTerminalAnswer(&in->answers, s, left);
        if (n <= 0)
            return n == 0 ? Step::Incomplete : Step::Stop;
        *used = n;
        return Step::Consumed;
    }

    // Once the terminal speaks the progressive protocol, its legacy forms
    // (ESC [ A, ESC [ 1 ; 2 A, ESC [ 3 ~) are its presses too; before that
    // only its own forms are taken as its events.
    if (Matches(s, left, "\033[", 2))
    {
        // The input may end inside any of them, or inside a legacy form:
        // ESC [ 1 ; 1 2 is a legacy key but also the start of a progressive
        // event with the lock modifiers, so it waits for the next byte.
        CsiKey k;
        int r = ParseCsiKey(s, left, &k);
        if (r == 0)
            return Step::Incomplete;
        if (r > 0 && (k.extended || in->answers.keyboard == Answer::Yes))
        {
            *used = k.length;
            return DecodeCsiKey(in, k, now);
        }
        // The answer to a paced frame's status request, never a key.
        if (r < 0)
        {
            const int n = DecodeStatusReport(&in->answers, s, left);
            if (n > 0)
            {
                *used = n;
                return Step::Consumed;
            }
        }
    }

    for (const Sequence& q : sequences)
        if (Matches(s, left, q.bytes, q.length))
        {
            ReportKey(in, q.slot, now);
            *used = q.length;
            return Step::Consumed;
        }

    if (Matches(s, left, "\033[1;", 4))
    {
        if (left < 6)
            return Step::Incomplete;
        int q = (int8_t)s[4] - 49;
        if (q & 1)
            ReportKey(in, KEY_SHIFT, now);
        if (q & 2)
            ReportKey(in, KEY_ALT, now);
        int slot = FinalKeySlot(s[5]);
        if (slot >= 0)
            ReportKey(in, slot, now);
        *used = 6;
        return Step::Consumed;
    }

    if (Matches(s, left, "\033[M", 3))
    {
        if (left < 6)
            return Step::Incomplete;
        // A release does not say which button went up, and a terminal under
        // load may lose one: after a release no button counts as held, and
        // motion reported with a button (mode 1002 reports motion only while
        // one is down) says one still is.
        uint8_t b = s[3];
        in->mouse_reports++;
        // The left button's press applies edit mode's tool.
        if ((b & 0x63) == 0x20)
            NoteEditPress(in, PRESS_BUTTON);
        if ((b & 0x60) == 0x20)
        {
            if ((b & 3) == 3)
                in->drag = 0;
            else
            {
                if (in->drag > 0)
                    in->jump = true;
                in->drag++;
            }
        }
        else if ((b & 0x60) == 0x40 && (b & 3) != 3 && in->drag == 0)
            in->drag = 1;
        in->mouse_x = s[4] - 33;
        in->mouse_y = s[5] - 33;
        *used = 6;
        return Step::Consumed;
    }

    if (Matches(s, left, "\033_K", 3))
        return DecodeKitty(in, s, left, used);

    // A lone ESC, or ESC and the first byte of one of the forms above.
    const bool begun = s[0] == ESC && (left == 1 || (left == 2 && (s[1] == '[' || s[1] == 'O' || s[1] == '_')));
    return begun ? Step::Incomplete : Step::Stop;
}
}  // namespace

void DecayKeys(InputState* in, int64_t elapsed)
{
    // A clock that went backwards takes nothing away; a long pause releases
    // everything, however long it lasted. A hold ends before it would reach
    // KEY_PRESSED.
    int64_t d = elapsed > 0 ? elapsed : 0;
    for (int32_t& v : in->keys)
        if (v > KEY_PRESSED)
            v = v - d > KEY_PRESSED ? (int32_t)(v - d) : 0;
}

bool ReportsReleases(const InputState* in)
{
    return in->answers.keyboard == Answer::Yes || in->kitty_events;
}

namespace {
bool LoneEscape(const InputState* in)
{
    return in->stream_bytes == 1 && in->stream[0] == ESC;
}
}  // namespace

bool DecodeInput(InputState* in, const void* data, int count, uint64_t now)
{
    const bool had_escape = LoneEscape(in);
    int room = (int)sizeof in->stream - in->stream_bytes;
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
    bool incomplete = false;
    int i = 0;
    while (i < n)
    {
        uint8_t c = in->stream[i];
        if (in->typing)
        {
            const int used = TypeByte(in, in->stream + i, n - i);
            if (used == 0)
            {
                incomplete = true;
                break;
            }
            if (used > 0)
            {
                i += used;
                continue;
            }
        }
        else if ((c == '\r' || c == '\n') && in->lines)
        {
            OpenLine(in);
            i++;
            continue;
        }
        else if (c == '\t' || (c | 0x20) == 'm')
        {
            in->toggles |= c == '\t' ? TOGGLE_STATUS_LINE : TOGGLE_MAP;
            // Tab is edit mode's next tool too: the presentation keeps
            // what its mode wants.
            if (c == '\t')
                NoteEditPress(in, '\t');
            i++;
            continue;
        }
        else if (c >= 0x20 && c <= 0x7F)
        {
            if (c == ' ')
            {
                ReportKey(in, KEY_SPACE, now);
                in->jump = true;
            }
            else if (int slot = LetterSlot(c); slot >= 0)
            {
                // An upper case letter is the key with Shift, as in the
                // window.
                if (c < 'a')
                    ReportKey(in, KEY_SHIFT, now);
                ReportKey(in, slot, now);
            }
            else
                NoteEditCharacter(in, c);
            i++;
            continue;
        }
        int used = 0;
        Step step = DecodeSequence(in, in->stream + i, n - i, &used, now);
        if (step == Step::Consumed)
        {
            i += used;
            continue;
        }
        if (step == Step::Quit)
            keep_running = false;
        incomplete = step == Step::Incomplete;
        break;
    }

    if (i >= n)
        in->stream_bytes = 0;
    else if (i > 0 || incomplete)
    {
        std::memmove(in->stream, in->stream + i, (size_t)(n - i));
        in->stream_bytes = n - i;
    }
    else
    {
        in->stream_bytes = 0;
        ClearKeys(in);
    }
    // Nothing is held while typing, whatever the sequences said.
    if (in->typing)
    {
        ClearKeys(in);
        in->drag = 0;
        in->jump = false;
    }
    // The wait for what follows an ESC runs from its arrival.
    if (!LoneEscape(in))
        in->escape_at = 0;
    else if (!(had_escape && add == 0))
        in->escape_at = now;
    return keep_running;
}

bool ExpireEscape(InputState* in, uint64_t now)
{
    if (!LoneEscape(in) || ReportsReleases(in) || now < in->escape_at + (uint64_t)ESCAPE_WAIT)
        return false;
    in->stream_bytes = 0;
    ClearKeys(in);
    if (!in->typing)
        return true;
    CloseLine(in, '\x1b');
    return false;
}

void SetTextEntry(InputState* in, bool allowed, bool open)
{
    in->lines = allowed;
    if (in->typing != (allowed && open))
    {
        in->typing = allowed && open;
        in->drag = 0;
        ClearKeys(in);
    }
}

InputForces ComposeInput(const InputState* in, bool held, int width, int height)
{
    const int32_t* k = in->keys;
    InputForces f{};
    float s = (k[KEY_SHIFT] || k[KEY_SHIFT_KITTY]) ? 0.5f : 1.0f;
    if (held)
        f.jump = k[KEY_ALT] || k[KEY_JUMP_KITTY] || k[KEY_SPACE] || in->jump;
    else
        f.jump = k[KEY_SPACE] || k[KEY_ALT] || in->jump;

    // A cursor key and its letter are one direction.
    auto either = [k](int a, int b) { return k[a] > k[b] ? k[a] : k[b]; };
    float x = (float)(either(KEY_RIGHT, KEY_D) - either(KEY_LEFT, KEY_A)) * s;
    float y = (float)(either(KEY_UP, KEY_W) - either(KEY_DOWN, KEY_S)) * s;
    float len = std::sqrt(x * x + y * y);
    if (len > 0)
    {
        x *= s / len;
        y *= s / len;
    }
    f.x_force = x;
    f.y_force = y;
    f.torque = (float)((k[KEY_DELETE] || k[KEY_PAGE_UP] || k[KEY_F1] || k[KEY_Q]) ? 1 : 0) -
               (float)((k[KEY_INSERT] || k[KEY_PAGE_DOWN] || k[KEY_F2] || k[KEY_E]) ? 1 : 0);

    // Without a picture yet there is no centre to steer from.
    if (in->drag > 0 && width > 0 && height > 0)
    {
        f.x_force = 2.0f * (float)(2 * in->mouse_x - width) / (float)width;
        f.y_force = 2.0f * (float)(height - 2 * in->mouse_y) / (float)height;
    }
    return f;
}

void ReleaseJumpKeys(InputState* in, bool held)
{
    if (held)
    {
        in->keys[KEY_ALT] = 0;
        in->keys[KEY_JUMP_KITTY] = 0;
    }
    else
        in->keys[KEY_SPACE] = 0;
}
