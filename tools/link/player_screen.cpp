// The player's terminal: libvterm's screen and the synchronized-output
// sequences it does not know.
#include "tools/link/player_screen.h"

#include <cstring>

namespace {
// ESC [ ? 2026, then h (begin), l (end) or $ p (the mode query).
constexpr char SYNC_PREFIX[] = "\033[?2026";
// Without the terminating NUL: 7 bytes. A match of 7 therefore means the prefix is whole, and 8
// that a $ followed it.
constexpr int SYNC_PREFIX_SIZE = sizeof SYNC_PREFIX - 1;
// libvterm's own answer to the query: it does not know the mode.
constexpr char UNKNOWN_SYNC[] = "\033[?2026;0$y";

void OnOutput(const char* bytes, size_t size, void* user)
{
    auto* s = static_cast<PlayerScreen*>(user);
    std::string out(bytes, size);
    // Dropped so that the program reads just the yes that FeedPlayerScreen adds.
    for (size_t at; (at = out.find(UNKNOWN_SYNC)) != std::string::npos;)
        out.erase(at, sizeof UNKNOWN_SYNC - 1);
    s->answers += out;
}

// Bits 24 and 25 keep the kinds of colour apart: index 5 gives 0x1000005, while RGB values end at
// 0xFFFFFF.
uint64_t ColourValue(const VTermColor& c)
{
    if (VTERM_COLOR_IS_INDEXED(&c))
        return 0x1000000u | c.indexed.idx;
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return 0x2000000u;
    return (uint64_t)c.rgb.red << 16 | (uint64_t)c.rgb.green << 8 | c.rgb.blue;
}
}  // namespace

bool OpenPlayerScreen(PlayerScreen* s, int columns, int rows)
{
    s->vt = vterm_new(rows, columns);
    if (!s->vt)
        return false;
    s->columns = columns;
    s->rows = rows;
    vterm_set_utf8(s->vt, 1);
    // libvterm keeps this pointer, so *s must stay at the same address until it is closed.
    vterm_output_set_callback(s->vt, OnOutput, s);
    s->screen = vterm_obtain_screen(s->vt);
    vterm_screen_enable_altscreen(s->screen, 1);
    vterm_screen_reset(s->screen, 1);
    return true;
}

void ClosePlayerScreen(PlayerScreen* s)
{
    if (s->vt)
        vterm_free(s->vt);
    // The screen belongs to vt and goes with it; clearing both makes a second close do nothing.
    s->vt = nullptr;
    s->screen = nullptr;
}

void FeedPlayerScreen(PlayerScreen* s, const uint8_t* bytes, size_t size, const std::function<void()>& frame_end)
{
    size_t fed = 0;
    for (size_t i = 0; i < size; i++)
    {
        const char c = (char)bytes[i];
        if (s->match < SYNC_PREFIX_SIZE)
        {
            // ESC occurs only at the start of the prefix, so a mismatched ESC can begin a new one.
            // The count lives in s, so a sequence split between two calls is still found.
            s->match = c == SYNC_PREFIX[s->match] ? s->match + 1 : (c == '\033' ? 1 : 0);
            continue;
        }
        // The prefix is whole: what follows says which it is.
        if (s->match == SYNC_PREFIX_SIZE && c == '$')
        {
            s->match++;
            continue;
        }
        const bool whole = s->match == SYNC_PREFIX_SIZE;
        const bool query = !whole && c == 'p';
        const bool end = whole && c == 'l';
        s->match = c == '\033' ? 1 : 0;
        // Stays set after the frame ends: from then on Pump no longer takes pauses in the output
        // for frame ends.
        if (whole && c == 'h')
            s->synchronized = true;
        if (end || query)
        {
            // libvterm must first take everything through this byte, so that frame_end sees the
            // finished picture and answers to earlier queries precede this one.
            vterm_input_write(s->vt, (const char*)bytes + fed, i + 1 - fed);
            fed = i + 1;
            if (query)
                s->answers += "\033[?2026;2$y";  // known and off: frames may be wrapped
            else
                frame_end();
        }
    }
    if (fed < size)
        vterm_input_write(s->vt, (const char*)bytes + fed, size - fed);
}

// Cell (r, c) lands at r * columns + c. Only the first character and the colours count, so a
// change of bold alone goes unnoticed.
void SnapshotPlayerScreen(const PlayerScreen& s, std::vector<uint64_t>* cells)
{
    cells->resize((size_t)s.columns * (size_t)s.rows);
    VTermScreenCell cell;
    size_t k = 0;
    for (int r = 0; r < s.rows; r++)
        for (int c = 0; c < s.columns; c++)
        {
            vterm_screen_get_cell(s.screen, VTermPos{r, c}, &cell);
            (*cells)[k++] =
                cell.chars[0] * 0x9E3779B97F4A7C15u ^ ColourValue(cell.fg) * 0xC2B2AE3D27D4EB4Fu ^ ColourValue(cell.bg);
        }
}
