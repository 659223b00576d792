// Terminal input: the fuzzer's bytes cut into reads of varying size, decoded
// frame after frame as the terminal loop does, with a clock, in both ways of
// composing the keys. With bit 3 of the first byte set, the bytes instead
// choose a run of sequences the decoder knows and cuts of it into reads: cut
// anywhere, the run must decode as it does in one read. Both ways run with
// and without a line of text open; with one open, the run holds text too
// (Backspace and code points of one to four bytes), and nothing that
// closes the line, past which such bytes are no sequence at all.
#include "term/term.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The fuzzer's bytes one at a time; zeros once they are used up.
struct Bytes
{
    const uint8_t* p;
    size_t left;

    uint8_t Next()
    {
        if (left == 0)
            return 0;
        left--;
        return *p++;
    }
};

void AddNumber(std::string* s, unsigned v)
{
    *s += std::to_string(v);
}

// One sequence the decoder knows and takes whatever the terminal said
// before: printable bytes, cursor and function keys plain and modified,
// mouse reports, key events of kitty's extended mode and of the progressive
// protocol, and the terminal's answers.
void AddSequence(std::string* s, Bytes* b, bool open)
{
    // Edit mode's keys among them: F3, Shift-Tab, Enter, Tab and Ctrl-S.
    static const char* const fixed[] = {"\033OP", "\033OQ", "\033[3~", "\033[2~", "\033[5~", "\033[6~",
                                        "\033[A", "\033[B", "\033[C",  "\033[D",  "\033OR",  "\033[13~",
                                        "\033[Z", "\033[R", "\r",      "\t",      "\x13"};
    static const unsigned codes[] = {1,   2,   3,   5,   6,   9,   11,  12,    13,    27,    32,    97,    99,
                                     100, 101, 105, 113, 115, 117, 119, 57414, 57417, 57425, 57441, 57443, 57447};
    static const char* const typed[] = {"\x7f", "\b", "\xc3\xab", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    switch (b->Next() % (open ? 9 : 8))
    {
    case 0: *s += (char)(0x20 + b->Next() % 0x60); break;
    case 8: *s += typed[b->Next() % 5]; break;
    case 1: *s += fixed[b->Next() % (sizeof fixed / sizeof fixed[0])]; break;
    case 2:
        *s += "\033[1;";
        *s += "0123456789:;\377"[b->Next() % 13];
        *s += "ABCDPQH"[b->Next() % 7];
        break;
    case 3:
        *s += "\033[M";
        for (int i = 0; i < 3; i++)
            *s += (char)b->Next();
        break;
    case 4: {
        // The short form with a code the mode has a slot for, or the long one.
        const uint8_t t = "prt"[b->Next() % 3], m = (uint8_t)('A' + b->Next() % 16), k = b->Next();
        *s += "\033_K";
        *s += (char)t;
        *s += (char)m;
        if (k & 0x80)
            *s += std::string("B") + "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh"[k % 34];
        else
        {
            const char c = (char)(0x21 + k % 94);
            *s += std::strchr("\"',;\\_`|~", c) ? 'w' : c;
        }
        *s += "\033\\";
        break;
    }
    case 5: {
        // A form of the progressive protocol only: final u, or an event
        // type given.
        const uint8_t f = b->Next();
        const char final = "uu~ABCDEFHPQS"[b->Next() % 13];
        *s += "\033[";
        if (f & 1)
        {
            // Escape would close the open line.
            const unsigned code = codes[b->Next() % (sizeof codes / sizeof codes[0])];
            AddNumber(s, open && code == 27 ? 97 : code);
        }
        if (f & 2)
            *s += ":", AddNumber(s, b->Next());
        if ((f & 4) || final != 'u')
        {
            *s += ";";
            AddNumber(s, 1 + b->Next());
            if ((f & 8) || final != 'u')
                *s += ":", AddNumber(s, 1 + b->Next() % 3);
            if (f & 16)
                *s += ";", AddNumber(s, b->Next());
        }
        *s += final;
        break;
    }
    case 6:
    case 7: {
        const uint8_t f = b->Next();
        // The status request's answers, now and then.
        if ((f & 0xc0) == 0xc0)
        {
            *s += (f & 1) ? "\033[3n" : "\033[0n";
            break;
        }
        *s += "\033[?";
        if (f % 3 == 0)
            AddNumber(s, b->Next()), *s += "u";
        else if (f % 3 == 1)
            *s += (f & 8) ? "2026;" : "1049;", AddNumber(s, b->Next() % 5), *s += "$y";
        else
        {
            AddNumber(s, 60 + b->Next() % 5);
            for (int i = 0; i < (f >> 5); i++)
                *s += ";", AddNumber(s, b->Next() % 30);
            *s += "c";
        }
        break;
    }
    }
}

struct Decoded
{
    InputState in;
    bool quit;
    bool jumped;
};

Decoded Decode(const InputState& start, const std::string& bytes, const std::vector<size_t>& cuts)
{
    Decoded d{start, false, false};
    size_t from = 0;
    // After a quit key the game reads no more.
    for (size_t i = 0; i <= cuts.size() && !d.quit; i++)
    {
        const size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        if (to <= from)
            continue;
        if (!DecodeInput(&d.in, bytes.data() + from, (int)(to - from), 1000000))
            d.quit = true;
        d.jumped |= d.in.jump;
        from = to;
    }
    return d;
}

bool Same(const Decoded& a, const Decoded& b)
{
    const InputState &x = a.in, &y = b.in;
    // What stays behind a quit key does not matter: the game ends.
    const bool kept =
        a.quit || (x.stream_bytes == y.stream_bytes && std::memcmp(x.stream, y.stream, (size_t)x.stream_bytes) == 0);
    return a.quit == b.quit && a.jumped == b.jumped && kept && std::memcmp(x.keys, y.keys, sizeof x.keys) == 0 &&
           x.drag == y.drag && x.mouse_x == y.mouse_x && x.mouse_y == y.mouse_y &&
           x.answers.keyboard == y.answers.keyboard && x.answers.synchronized == y.answers.synchronized &&
           x.answers.attributes == y.answers.attributes && x.answers.status_reports == y.answers.status_reports &&
           x.kitty_events == y.kitty_events && std::memcmp(x.reported, y.reported, sizeof x.reported) == 0 &&
           std::memcmp(x.repeat, y.repeat, sizeof x.repeat) == 0 &&
           std::memcmp(x.delay, y.delay, sizeof x.delay) == 0 &&
           std::memcmp(x.next_delay, y.next_delay, sizeof x.next_delay) == 0 &&
           std::memcmp(x.reports, y.reports, sizeof x.reports) == 0 && x.escape_at == y.escape_at &&
           x.press_count == y.press_count && std::memcmp(x.presses, y.presses, (size_t)x.press_count) == 0 &&
           x.mouse_reports == y.mouse_reports && x.typing == y.typing && x.typed_bytes == y.typed_bytes &&
           std::memcmp(x.typed, y.typed, (size_t)x.typed_bytes) == 0;
}

// Known sequences cut anywhere into reads decode as in one read.
void CheckCuts(const uint8_t* data, size_t size)
{
    Bytes b{data + 1, size - 1};
    InputState start{};
    if (data[0] & 1)
        start.answers.keyboard = Answer::Yes;
    if (data[0] & 2)
        start.drag = 1;
    if (data[0] & 4)
        SetTextEntry(&start, true, data[0] & 0x80);
    uint8_t cut_bytes[3] = {b.Next(), b.Next(), b.Next()};
    std::string run;
    while (b.left > 0 && run.size() < 180)
        AddSequence(&run, &b, start.typing);
    std::vector<size_t> cuts;
    for (int i = 0; i < 1 + (data[0] >> 4) % 3; i++)
        cuts.push_back(cut_bytes[i] % (run.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    const Decoded whole = Decode(start, run, {});
    // Enter or Escape opening or closing a line within the input changes
    // how what follows decodes from that key on, and where the reads end
    // decides which frame sees it: the property holds for a line that
    // stays as it was.
    const std::string typed(whole.in.typed, (size_t)whole.in.typed_bytes);
    if (start.lines && typed.find_first_of("\r\x1b") != std::string::npos)
        return;
    if (!Same(whole, Decode(start, run, cuts)))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if (data[0] & 8)
    {
        CheckCuts(data, size);
        return 0;
    }
    bool kitty = data[0] & 1;
    // The cell buffer's size as the loop passes it: none yet, one cell,
    // a common terminal, the whole budget in one row.
    static const int sizes[4][2] = {{-1, -1}, {1, 1}, {80, 24}, {14400, 1}};
    const int* wh = sizes[(data[0] >> 1) & 3];
    InputState in{};
    SetTextEntry(&in, data[0] & 16, data[0] & 32);
    uint64_t now = 1000000;
    size_t i = 1;
    while (i < size)
    {
        // Each frame: one length byte, then up to that many input bytes.
        size_t n = data[i++] % 64;
        if (n > size - i)
            n = size - i;
        // Frames 10 ms apart: reports learn their repeat interval.
        now += 10000;
        DecayKeys(&in, 10000);
        DecodeInput(&in, data + i, (int)n, now);
        ExpireEscape(&in, now);
        i += n;
        if (in.stream_bytes < 0 || in.stream_bytes > 255 || in.drag < 0 || in.typed_bytes < 0 ||
            in.typed_bytes > (int)sizeof in.typed)
            std::abort();
        // What was typed is taken every frame, as the presentation does.
        in.typed_bytes = 0;
        InputForces f = ComposeInput(&in, kitty, wh[0], wh[1]);
        if (!std::isfinite(f.x_force) || !std::isfinite(f.y_force))
            std::abort();
        ReleaseJumpKeys(&in, kitty);
    }
    return 0;
}
