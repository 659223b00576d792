// The terminal input decoder as a table: byte strings read in successive
// frames, and the key slots, mouse state, jump flag, kept bytes and running
// flag they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "term/term.h"

namespace {
struct Expect
{
    std::map<int, int32_t> keys;  // every other slot is 0
    std::string kept;
    bool jump = false;
    bool running = true;
    int drag = 0;
    int mouse_x = 0, mouse_y = 0;

    Expect Kept(const std::string& k) const
    {
        Expect e = *this;
        e.kept = k;
        return e;
    }
    Expect Jump() const
    {
        Expect e = *this;
        e.jump = true;
        return e;
    }
    Expect Quit() const
    {
        Expect e = *this;
        e.running = false;
        return e;
    }
    Expect Mouse(int d, int x, int y) const
    {
        Expect e = *this;
        e.drag = d;
        e.mouse_x = x;
        e.mouse_y = y;
        return e;
    }
};

Expect Keys(std::map<int, int32_t> keys = {})
{
    Expect e;
    e.keys = std::move(keys);
    return e;
}

struct Case
{
    const char* name;
    std::vector<std::string> reads;  // one DecodeInput call each
    Expect expect;
};

const int32_t H = KEY_HOLD;

// ESC _ K t m <code> ESC \ : an extended-mode key event.
std::string Kitty(char t, char m, const std::string& code)
{
    return "\033_K" + std::string(1, t) + std::string(1, m) + code + "\033\\";
}

std::string Mouse(int b, int x, int y)
{
    return std::string("\033[M") + (char)b + (char)x + (char)y;
}

std::string Show(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
    {
        if (c == 0x1B)
            out += "ESC ";
        else if (c < 0x20 || c >= 0x7F)
            out += "\\x" + std::to_string(c) + " ";
        else
            out += std::string(1, (char)c) + " ";
    }
    return out;
}

void Check(const Case& c, const InputState& in, bool running)
{
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 256; k++)
    {
        auto it = c.expect.keys.find(k);
        EXPECT_EQ(in.keys[k], it == c.expect.keys.end() ? 0 : it->second) << "slot " << k;
    }
    EXPECT_EQ(Show(std::string((const char*)in.stream, (size_t)in.stream_bytes)), Show(c.expect.kept));
    EXPECT_EQ(in.jump, c.expect.jump);
    EXPECT_EQ(running, c.expect.running);
    EXPECT_EQ(in.drag, c.expect.drag);
    EXPECT_EQ(in.mouse_x, c.expect.mouse_x);
    EXPECT_EQ(in.mouse_y, c.expect.mouse_y);
}
}  // namespace

TEST(DecodeInput, Table)
{
    const Case cases[] = {
        // Plain characters.
        {"space jumps", {" "}, Keys({{KEY_SPACE, H}}).Jump()},
        {"other printable bytes and DEL are skipped", {"bz~\x7f"}, Keys()},

        // The letter keys, as in the window: upper case is the key with Shift.
        {"w a s d", {"wasd"}, Keys({{KEY_W, H}, {KEY_A, H}, {KEY_S, H}, {KEY_D, H}})},
        {"q e", {"qe"}, Keys({{KEY_Q, H}, {KEY_E, H}})},
        {"W A S D Q E with Shift",
         {"WASDQE"},
         Keys({{KEY_W, H}, {KEY_A, H}, {KEY_S, H}, {KEY_D, H}, {KEY_Q, H}, {KEY_E, H}, {KEY_SHIFT, H}})},
        {"letters among sequences", {"\033[Aw\033[5~e"}, Keys({{KEY_UP, H}, {KEY_W, H}, {KEY_PAGE_UP, H}, {KEY_E, H}})},
        // Alt with a key arrives as ESC and the key: no key, no Escape.
        {"Alt+w", {"\033w"}, Keys()},
        {"space behind skipped bytes", {"x \x7f"}, Keys({{KEY_SPACE, H}}).Jump()},

        // Fixed sequences.
        {"F1", {"\033OP"}, Keys({{KEY_F1, H}})},
        {"F2", {"\033OQ"}, Keys({{KEY_F2, H}})},
        {"Delete", {"\033[3~"}, Keys({{KEY_DELETE, H}})},
        {"Insert", {"\033[2~"}, Keys({{KEY_INSERT, H}})},
        {"Page Up", {"\033[5~"}, Keys({{KEY_PAGE_UP, H}})},
        {"Page Down", {"\033[6~"}, Keys({{KEY_PAGE_DOWN, H}})},
        {"Left", {"\033[D"}, Keys({{KEY_LEFT, H}})},
        {"Right", {"\033[C"}, Keys({{KEY_RIGHT, H}})},
        {"Up", {"\033[A"}, Keys({{KEY_UP, H}})},
        {"Down", {"\033[B"}, Keys({{KEY_DOWN, H}})},
        {"several keys in one read",
         {"\033[A\033[C \033OP"},
         Keys({{KEY_UP, H}, {KEY_RIGHT, H}, {KEY_SPACE, H}, {KEY_F1, H}}).Jump()},

        // Modified keys.
        {"shift+Up", {"\033[1;2A"}, Keys({{KEY_UP, H}, {KEY_SHIFT, H}})},
        {"alt+Right", {"\033[1;3C"}, Keys({{KEY_RIGHT, H}, {KEY_ALT, H}})},
        {"shift+alt+Left", {"\033[1;4D"}, Keys({{KEY_LEFT, H}, {KEY_SHIFT, H}, {KEY_ALT, H}})},
        {"ctrl+Up sets no modifier slot", {"\033[1;5A"}, Keys({{KEY_UP, H}})},
        {"modifier byte 0 sets both", {"\033[1;0B"}, Keys({{KEY_DOWN, H}, {KEY_SHIFT, H}, {KEY_ALT, H}})},
        {"modified F1 F2", {"\033[1;2P\033[1;1Q"}, Keys({{KEY_F1, H}, {KEY_F2, H}, {KEY_SHIFT, H}})},
        {"modified digit finals, the last one taken once a byte follows",
         {"\033[1;12\033[1;13\033[1;15\033[1;16", "x"},
         Keys({{KEY_INSERT, H}, {KEY_DELETE, H}, {KEY_PAGE_UP, H}, {KEY_PAGE_DOWN, H}})},
        {"shift+Home: only shift, consumed", {"\033[1;2H "}, Keys({{KEY_SHIFT, H}, {KEY_SPACE, H}}).Jump()},
        {"modifier byte above 0x7F counts as negative", {"\033[1;\377A"}, Keys({{KEY_UP, H}, {KEY_ALT, H}})},

        // Unrecognised sequences at the start are dropped.
        {"ESC [ H is not a key", {"\033[H"}, Keys()},
        {"ESC [ F is not a key", {"\033[F"}, Keys()},
        {"ESC O R is not a key", {"\033OR"}, Keys()},
        {"ESC [ 1 ~ is not a key", {"\033[1~"}, Keys()},
        {"ESC then no sequence", {"\033x"}, Keys()},
        {"a control byte", {"\x01"}, Keys()},
        {"a byte above 0x7F", {"\xc3\xa9"}, Keys()},
        {"undecodable input releases held keys", {"\033[A", "\x01"}, Keys()},

        // Incomplete sequences behind decoded input are kept once.
        {"lone ESC behind a key is kept", {"\033[A\033"}, Keys({{KEY_UP, H}}).Kept("\033")},
        {"kept ESC [ is completed by the next read", {"\033[C\033[", "A"}, Keys({{KEY_RIGHT, H}, {KEY_UP, H}})},
        {"kept modified key completed", {" \033[1;", "3D"}, Keys({{KEY_SPACE, H}, {KEY_LEFT, H}, {KEY_ALT, H}})},
        {"kept mouse report completed", {" \033[M ", "#("}, Keys({{KEY_SPACE, H}}).Mouse(1, 2, 7)},
        {"kept bytes that stay undecodable are dropped with every key", {"\033[A\033[", "Y"}, Keys()},

        // The start of a sequence is kept at the start of the input too: the
        // terminal may have cut its write there.
        {"a lone ESC at the start is kept", {"\033"}, Keys().Kept("\033")},
        {"ESC [ alone at the start is kept", {"\033["}, Keys().Kept("\033[")},
        {"incomplete modified key at the start is kept", {"\033[1;2"}, Keys().Kept("\033[1;2")},
        {"incomplete report at the start is kept", {"\033[M #"}, Keys().Kept("\033[M #")},
        {"a kept start that no sequence follows is dropped with every key", {"\033[A", "\033", "x"}, Keys()},
        {"unknown control byte behind a key", {" \x01 "}, Keys({{KEY_SPACE, H}}).Kept("\x01 ").Jump()},
        {"kept bytes then nothing new: the next read drops them", {" \x01", ""}, Keys()},
        {"an empty read with nothing kept releases every key", {"\033[A", ""}, Keys()},

        // Mouse reports.
        {"press", {Mouse(0x20, 43, 38)}, Keys().Mouse(1, 10, 5)},
        {"second press jumps", {Mouse(0x20, 33, 33) + Mouse(0x22, 34, 35)}, Keys().Jump().Mouse(2, 1, 2)},
        {"press then release", {Mouse(0x21, 33, 33) + Mouse(0x23, 40, 41)}, Keys().Mouse(0, 7, 8)},
        // X10 releases do not say which button went up: after one none is
        // held, also when the release of an earlier press was lost.
        {"a release after a press whose release was lost",
         {Mouse(0x20, 33, 33), Mouse(0x20, 34, 34), Mouse(0x23, 35, 35)},
         Keys().Mouse(0, 2, 2)},
        {"a release with two buttons down",
         {Mouse(0x20, 33, 33) + Mouse(0x22, 33, 33) + Mouse(0x23, 33, 33)},
         Keys().Jump().Mouse(0, 0, 0)},
        {"motion with a button says one is held", {Mouse(0x23, 33, 33) + Mouse(0x42, 36, 37)}, Keys().Mouse(1, 3, 4)},
        {"motion with a button after a lost release changes nothing",
         {Mouse(0x20, 33, 33) + Mouse(0x20, 33, 33) + Mouse(0x40, 36, 37)},
         Keys().Jump().Mouse(2, 3, 4)},
        {"release with nothing down", {Mouse(0x23, 33, 33)}, Keys()},
        {"motion with a button held leaves the count",
         {Mouse(0x20, 33, 33) + Mouse(0x40, 50, 60)},
         Keys().Mouse(1, 17, 27)},
        {"wheel moves the cell only", {Mouse(0x60, 35, 36) + Mouse(0x61, 37, 38)}, Keys().Mouse(0, 4, 5)},
        {"modifier bits on a press still count", {Mouse(0x34, 33, 33)}, Keys().Mouse(1, 0, 0)},
        {"column byte 32 is column -1", {Mouse(0x23, 32, 33)}, Keys().Mouse(0, -1, 0)},
        {"a press in an earlier frame makes this one a jump",
         {Mouse(0x20, 33, 33), Mouse(0x20, 33, 33)},
         Keys().Jump().Mouse(2, 0, 0)},

        // Extended-mode key events.
        {"press sets the slot", {Kitty('p', 'A', "w")}, Keys({{'w', 1}})},
        {"release clears it", {Kitty('p', 'A', "w"), Kitty('r', 'A', "w")}, Keys()},
        {"repeat changes nothing", {Kitty('t', 'A', "w")}, Keys()},
        {"press with shift sets the shift slot", {Kitty('p', 'B', "7")}, Keys({{'7', 1}, {KEY_SHIFT, 1}})},
        {"repeat with shift sets it too", {Kitty('t', 'B', "7")}, Keys({{KEY_SHIFT, 1}})},
        {"release with shift clears it", {Kitty('p', 'B', "7") + Kitty('r', 'B', "7")}, Keys()},
        {"modifier beyond P counts as none", {Kitty('p', 'B', "x") + Kitty('p', 'Z', "y")}, Keys({{'x', 1}, {'y', 1}})},
        {"two-character code", {Kitty('p', 'A', "Bh")}, Keys({{232, 1}})},
        {"two-character code A", {Kitty('p', 'A', "BA")}, Keys({{128 + 'A', 1}})},
        {"two-character code released", {Kitty('p', 'A', "Bg") + Kitty('r', 'A', "Bg")}, Keys()},
        {"ctrl+U press quits and releases everything",
         {"\033[A" + Kitty('p', 'E', "U")},
         Keys().Kept(Kitty('p', 'E', "U")).Quit()},
        {"ctrl+U release quits too", {Kitty('r', 'E', "U")}, Keys().Quit()},
        {"ctrl+shift+U quits", {Kitty('p', 'F', "U")}, Keys().Quit()},
        {"U without ctrl is a key", {Kitty('p', 'A', "U")}, Keys({{'U', 1}})},
        {"code ~ is refused", {Kitty('p', 'A', "~")}, Keys()},
        {"refused code behind a key is kept",
         {" " + Kitty('p', 'A', ";")},
         Keys({{KEY_SPACE, H}}).Kept(Kitty('p', 'A', ";")).Jump()},
        {"refused codes",
         {Kitty('p', 'A', "\""), Kitty('p', 'A', "'"), Kitty('p', 'A', ","), Kitty('p', 'A', "\\"),
          Kitty('p', 'A', "_"), Kitty('p', 'A', "`"), Kitty('p', 'A', "|"), Kitty('p', 'A', " ")},
         Keys()},
        {"refused shifted code behind a key sets shift and is kept",
         {" " + Kitty('p', 'B', "~")},
         Keys({{KEY_SPACE, H}, {KEY_SHIFT, 1}}).Kept(Kitty('p', 'B', "~")).Jump()},
        {"two-character code past h is refused",
         {" " + Kitty('p', 'A', "Bi")},
         Keys({{KEY_SPACE, H}}).Kept(Kitty('p', 'A', "Bi")).Jump()},
        {"two-character code not behind B is refused",
         {" " + Kitty('p', 'A', "Ca")},
         Keys({{KEY_SPACE, H}}).Kept(Kitty('p', 'A', "Ca")).Jump()},
        {"incomplete event behind a key is kept and completed",
         {" \033_Kp", "Aq\033\\"},
         Keys({{KEY_SPACE, H}, {'q', 1}})},
        {"long event split after 8 bytes is kept", {" \033_KpABb\033", "\\"}, Keys({{KEY_SPACE, H}, {128 + 'b', 1}})},
        {"8 bytes whose seventh is not ESC wait for more",
         {" \033_KpABb\033"},
         Keys({{KEY_SPACE, H}}).Kept("\033_KpABb\033").Jump()},
        {"neither form sets shift and stops",
         {" \033_KtB??xx"},
         Keys({{KEY_SPACE, H}, {KEY_SHIFT, 1}}).Kept("\033_KtB??xx").Jump()},
        {"plain sequences hold their time in the extended mode too",
         {Kitty('p', 'A', "a") + "\033[A"},
         Keys({{'a', 1}, {KEY_UP, H}})},
    };

    for (const Case& c : cases)
    {
        InputState in = {};
        bool running = true;
        for (const std::string& r : c.reads)
            if (!DecodeInput(&in, r.data(), (int)r.size(), 0))
                running = false;
        Check(c, in, running);
    }
}

TEST(DecodeInput, TakesOnlyWhatFitsBehindTheKeptBytes)
{
    InputState in = {};
    std::string first = "\033[A\033[";
    ASSERT_TRUE(DecodeInput(&in, first.data(), (int)first.size(), 0));
    ASSERT_EQ(in.stream_bytes, 2);
    // 254 bytes fit: the rest of the kept key, the filler and the first two
    // bytes of the next key.
    std::string big = "C" + std::string(251, 'x') + "\033[B" + std::string(500, ' ');
    ASSERT_TRUE(DecodeInput(&in, big.data(), (int)big.size(), 0));
    EXPECT_EQ(std::string((const char*)in.stream, (size_t)in.stream_bytes), "\033[");
    EXPECT_EQ(in.keys[KEY_UP], KEY_HOLD);
    EXPECT_EQ(in.keys[KEY_RIGHT], KEY_HOLD);
    EXPECT_EQ(in.keys[KEY_DOWN], 0);
    EXPECT_EQ(in.keys[KEY_SPACE], 0);
}

TEST(DecayKeys, LosesElapsedTimeDownToZero)
{
    struct Case
    {
        int32_t before;
        int64_t elapsed;
        int32_t after;
    };
    const Case cases[] = {
        {30000, 10000, 20000},        {30000, 30000, 0}, {30000, 45000, 0}, {1, 0, 1}, {0, 5, 0}, {30000, -5, 30000},
        {30000, (int64_t)1 << 40, 0},
    };
    for (const Case& c : cases)
    {
        InputState in = {};
        for (int32_t& k : in.keys)
            k = c.before;
        DecayKeys(&in, c.elapsed);
        for (int k = 0; k < 256; k++)
            ASSERT_EQ(in.keys[k], c.after) << c.before << " - " << c.elapsed << " slot " << k;
    }
}

TEST(ComposeInput, ForcesFromKeysAndMouse)
{
    struct Case
    {
        const char* name;
        std::map<int, int32_t> keys;
        bool kitty;
        int drag, mx, my, w, h;
        bool jump_flag;
        InputForces expect;
    };
    const float r2 = std::sqrt(0.5f);
    const Case cases[] = {
        {"nothing", {}, false, 0, 0, 0, 80, 50, false, {0, 0, 0, false}},
        {"right", {{KEY_RIGHT, H}}, false, 0, 0, 0, 80, 50, false, {1, 0, 0, false}},
        {"left and up", {{KEY_LEFT, H}, {KEY_UP, H}}, false, 0, 0, 0, 80, 50, false, {-r2, r2, 0, false}},
        {"down with shift", {{KEY_DOWN, H}, {KEY_SHIFT, H}}, false, 0, 0, 0, 80, 50, false, {0, -0.5f, 0, false}},
        {"extended shift slot halves too",
         {{KEY_UP, 1}, {KEY_SHIFT_KITTY, 1}},
         true,
         0,
         0,
         0,
         80,
         50,
         false,
         {0, 0.5f, 0, false}},
        {"left and right cancel", {{KEY_LEFT, H}, {KEY_RIGHT, H}}, false, 0, 0, 0, 80, 50, false, {0, 0, 0, false}},
        {"recent key weighs more",
         {{KEY_RIGHT, 20000}, {KEY_UP, 30000}},
         false,
         0,
         0,
         0,
         80,
         50,
         false,
         {20000 / std::sqrt(20000.f * 20000.f + 30000.f * 30000.f),
          30000 / std::sqrt(20000.f * 20000.f + 30000.f * 30000.f), 0, false}},
        {"turn plus", {{KEY_DELETE, H}}, false, 0, 0, 0, 80, 50, false, {0, 0, 1, false}},
        {"turn plus twice is still 1",
         {{KEY_PAGE_UP, H}, {KEY_F1, H}},
         false,
         0,
         0,
         0,
         80,
         50,
         false,
         {0, 0, 1, false}},
        {"turn minus", {{KEY_F2, H}}, false, 0, 0, 0, 80, 50, false, {0, 0, -1, false}},
        {"turn both ways", {{KEY_INSERT, H}, {KEY_PAGE_UP, H}}, false, 0, 0, 0, 80, 50, false, {0, 0, 0, false}},
        {"page down", {{KEY_PAGE_DOWN, H}}, false, 0, 0, 0, 80, 50, false, {0, 0, -1, false}},
        {"space jumps", {{KEY_SPACE, H}}, false, 0, 0, 0, 80, 50, false, {0, 0, 0, true}},
        {"alt jumps", {{KEY_ALT, H}}, false, 0, 0, 0, 80, 50, false, {0, 0, 0, true}},
        {"jump flag jumps", {}, false, 0, 0, 0, 80, 50, true, {0, 0, 0, true}},
        {"extended jump slot only in the extended mode",
         {{KEY_JUMP_KITTY, 1}},
         false,
         0,
         0,
         0,
         80,
         50,
         false,
         {0, 0, 0, false}},
        {"extended jump slot", {{KEY_JUMP_KITTY, 1}}, true, 0, 0, 0, 80, 50, false, {0, 0, 0, true}},
        {"space in the extended mode", {{KEY_SPACE, 1}}, true, 0, 0, 0, 80, 50, false, {0, 0, 0, true}},
        {"mouse at the centre", {{KEY_UP, H}}, false, 1, 40, 25, 80, 50, false, {0, 0, 0, false}},
        {"mouse top-left", {}, false, 2, 0, 0, 80, 50, false, {-2, 2, 0, false}},
        {"mouse below right, not normalised", {}, false, 1, 60, 50, 80, 50, false, {1, -2, 0, false}},
        {"mouse keeps the turn keys", {{KEY_DELETE, H}}, false, 1, 20, 25, 80, 50, false, {-1, 0, 1, false}},
        {"without a picture the mouse does not steer",
         {{KEY_RIGHT, H}},
         false,
         1,
         5,
         5,
         -1,
         -1,
         false,
         {1, 0, 0, false}},
    };
    for (const Case& c : cases)
    {
        InputState in = {};
        for (auto [k, v] : c.keys)
            in.keys[k] = v;
        in.drag = c.drag;
        in.mouse_x = c.mx;
        in.mouse_y = c.my;
        in.jump = c.jump_flag;
        InputForces f = ComposeInput(&in, c.kitty, c.w, c.h);
        EXPECT_FLOAT_EQ(f.x_force, c.expect.x_force) << c.name;
        EXPECT_FLOAT_EQ(f.y_force, c.expect.y_force) << c.name;
        EXPECT_EQ(f.torque, c.expect.torque) << c.name;
        EXPECT_EQ(f.jump, c.expect.jump) << c.name;
    }
}

TEST(ReleaseJumpKeys, PlainReleasesSpaceExtendedTheJumpSlots)
{
    InputState plain = {};
    plain.keys[KEY_SPACE] = H;
    plain.keys[KEY_ALT] = H;
    plain.keys[KEY_JUMP_KITTY] = 1;
    InputState extended = plain;

    ReleaseJumpKeys(&plain, false);
    EXPECT_EQ(plain.keys[KEY_SPACE], 0);
    EXPECT_EQ(plain.keys[KEY_ALT], H);
    EXPECT_EQ(plain.keys[KEY_JUMP_KITTY], 1);

    ReleaseJumpKeys(&extended, true);
    EXPECT_EQ(extended.keys[KEY_SPACE], H);
    EXPECT_EQ(extended.keys[KEY_ALT], 0);
    EXPECT_EQ(extended.keys[KEY_JUMP_KITTY], 0);
}

namespace {
const int32_t P = KEY_PRESSED;

// A terminal that has answered the keyboard query with the pushed flags.
InputState Answered()
{
    InputState in = {};
    in.answers.keyboard = Answer::Yes;
    return in;
}
}  // namespace

TEST(DecodeInput, ProgressiveKeyEvents)
{
    struct PCase
    {
        const char* name;
        bool answered;  // the terminal said yes before these reads
        std::vector<std::string> reads;
        Expect expect;
        bool yes_after;  // the keyboard answer is yes afterwards
    };
    const PCase cases[] = {
        // Presses in the legacy forms and the protocol's own.
        {"Up press", true, {"\033[A"}, Keys({{KEY_UP, P}}), true},
        {"Up held and released", true, {"\033[A", "\033[1;1:2A", "\033[1;1:3A"}, Keys(), true},
        {"repeat holds too", true, {"\033[1;1:2A"}, Keys({{KEY_UP, P}}), true},
        {"cursor keys", true, {"\033[B\033[C\033[D"}, Keys({{KEY_DOWN, P}, {KEY_RIGHT, P}, {KEY_LEFT, P}}), true},
        {"F1 F2", true, {"\033[P\033[1;1:2Q"}, Keys({{KEY_F1, P}, {KEY_F2, P}}), true},
        {"tilde keys",
         true,
         {"\033[2~\033[3~\033[5~\033[6;1:1~\033[11~\033[12~"},
         Keys({{KEY_INSERT, P}, {KEY_DELETE, P}, {KEY_PAGE_UP, P}, {KEY_PAGE_DOWN, P}, {KEY_F1, P}, {KEY_F2, P}}),
         true},
        {"tilde key released", true, {"\033[5~", "\033[5;1:3~"}, Keys(), true},
        {"keypad keys",
         true,
         {"\033[57417u\033[57418u\033[57419u\033[57420u\033[57421u\033[57422u\033[57425u\033[57426u"},
         Keys({{KEY_LEFT, P},
               {KEY_RIGHT, P},
               {KEY_UP, P},
               {KEY_DOWN, P},
               {KEY_PAGE_UP, P},
               {KEY_PAGE_DOWN, P},
               {KEY_INSERT, P},
               {KEY_DELETE, P}}),
         true},
        {"Space held", true, {"\033[32u", "\033[32;1:2u"}, Keys({{KEY_SPACE, P}}), true},
        {"Space released", true, {"\033[32u", "\033[32;1:3u"}, Keys(), true},
        {"shift key held", true, {"\033[57441;2u"}, Keys({{KEY_SHIFT, P}, {KEY_SHIFT_KITTY, P}}), true},
        {"right shift released", true, {"\033[57447;2u", "\033[57447;1:3u"}, Keys(), true},
        {"shift rides on a key", true, {"\033[1;2A"}, Keys({{KEY_UP, P}, {KEY_SHIFT, P}}), true},
        {"a key without shift clears it", true, {"\033[1;2A", "\033[1;1:2A"}, Keys({{KEY_UP, P}}), true},
        {"alt key jumps", true, {"\033[57443;3u"}, Keys({{KEY_JUMP_KITTY, P}}), true},
        {"right alt released", true, {"\033[57449;3u", "\033[57449;1:3u"}, Keys(), true},
        {"lock bits do not matter", true, {"\033[1;193A"}, Keys({{KEY_UP, P}}), true},
        {"other keys are taken and ignored",
         true,
         {"\033[98u\033[9u\033[1;1:3H\033[200~\033[A"},
         Keys({{KEY_UP, P}}),
         true},
        {"alternate keys and text are passed over", true, {"\033[32:32;1:1;32u"}, Keys({{KEY_SPACE, P}}), true},

        // The quit keys arrive as keys.
        {"ctrl+c quits", true, {"\033[A\033[99;5u"}, Keys().Kept("\033[99;5u").Quit(), true},
        {"ctrl+u quits", true, {"\033[117;5u"}, Keys().Quit(), true},
        {"ctrl+shift+c quits", true, {"\033[99;6u"}, Keys().Quit(), true},
        {"ctrl+c with num lock quits", true, {"\033[99;133u"}, Keys().Quit(), true},
        {"c without ctrl is a key", true, {"\033[99u"}, Keys(), true},
        {"ctrl+c before any answer quits", false, {"\033[99;5u"}, Keys().Quit(), false},
        {"Escape quits", true, {"\033[A\033[27u"}, Keys().Kept("\033[27u").Quit(), true},
        {"Escape with Caps Lock quits", true, {"\033[27;65u"}, Keys().Quit(), true},
        {"Escape repeated quits", true, {"\033[27;1:2u"}, Keys().Quit(), true},
        {"Escape released alone does not", true, {"\033[27;1:3u"}, Keys(), true},
        {"Escape before any answer quits", false, {"\033[27u"}, Keys().Quit(), false},

        // The letter keys as events: the key's code, Shift in the modifiers.
        {"w a s d q e",
         true,
         {"\033[119u\033[97u\033[115u\033[100u\033[113u\033[101u"},
         Keys({{KEY_W, P}, {KEY_A, P}, {KEY_S, P}, {KEY_D, P}, {KEY_Q, P}, {KEY_E, P}}),
         true},
        {"w with Shift", true, {"\033[119;2u"}, Keys({{KEY_W, P}, {KEY_SHIFT, P}}), true},
        {"w with Caps Lock is no Shift", true, {"\033[119;65u"}, Keys({{KEY_W, P}}), true},
        {"w released", true, {"\033[119u", "\033[119;1:3u"}, Keys(), true},

        // Before the terminal has answered: reports as in the plain mode;
        // a release proves the protocol.
        {"unanswered Up is a report", false, {"\033[A"}, Keys({{KEY_UP, H}}), false},
        {"unanswered protocol press is a report", false, {"\033[32u"}, Keys({{KEY_SPACE, H}}), false},
        {"unanswered repeat is a report", false, {"\033[1;2:2A"}, Keys({{KEY_UP, H}, {KEY_SHIFT, H}}), false},
        {"a release proves the protocol", false, {"\033[1;1:3B"}, Keys(), true},
        {"then presses hold", false, {"\033[1;1:3B\033[A"}, Keys({{KEY_UP, P}}), true},

        // Split events wait for their end.
        {"split release kept", true, {"\033[A\033[1;1:", "3A"}, Keys(), true},
        {"split protocol key kept",
         true,
         {" \033[5744", "1;2u"},
         Keys({{KEY_SHIFT, P}, {KEY_SHIFT_KITTY, P}, {KEY_SPACE, H}}),
         true},
    };
    for (const PCase& pc : cases)
    {
        InputState in = pc.answered ? Answered() : InputState{};
        bool running = true;
        for (const std::string& r : pc.reads)
            if (!DecodeInput(&in, r.data(), (int)r.size(), 0))
                running = false;
        Case c = {pc.name, pc.reads, pc.expect};
        Check(c, in, running);
        EXPECT_EQ(in.answers.keyboard == Answer::Yes, pc.yes_after) << pc.name;
        EXPECT_EQ(ReportsReleases(&in), pc.yes_after) << pc.name;
    }
}

TEST(DecodeInput, TerminalAnswers)
{
    struct ACase
    {
        const char* name;
        std::vector<std::string> reads;
        Answer keyboard, synchronized;
        bool attributes;
        Expect expect;
        // The repeat sequence: a terminal of the VT220's class or later.
        Answer repeat = Answer::Unknown;
        // Answers to the status request, each taken whole and never a key.
        uint32_t status_reports = 0;
    };
    const Answer U = Answer::Unknown, Y = Answer::Yes, N = Answer::No;
    const ACase cases[] = {
        {"all answered", {"\033[?11u\033[?2026;2$y\033[?62;22c"}, Y, Y, true, Keys(), Y},
        // As Debian's kitty 0.26 and xterm answer.
        {"kitty", {"\033[?11u\033[?2026;2$y\033[?62;c"}, Y, Y, true, Keys(), Y},
        {"xterm", {"\033[?2026;0$y\033[?64;1;2;6;9;15;16;17;18;21;22;28c"}, N, N, true, Keys(), Y},
        {"synchronized output set", {"\033[?2026;1$y"}, U, Y, false, Keys()},
        {"synchronized output unknown to the terminal", {"\033[?2026;0$y"}, U, N, false, Keys()},
        {"synchronized output permanently reset", {"\033[?2026;4$y"}, U, N, false, Keys()},
        {"other modes pass", {"\033[?1049;1$y"}, U, U, false, Keys()},
        {"flags without releases are a no", {"\033[?1u"}, N, U, false, Keys()},
        {"flags without all keys as escapes are a no", {"\033[?3u"}, N, U, false, Keys()},
        {"all flags", {"\033[?31u"}, Y, U, false, Keys()},
        {"device attributes first: no to both", {"\033[?64;1;2;6;9;15;18;21;22c"}, N, N, true, Keys(), Y},
        {"answers among keys",
         {"\033[A\033[?0u \033[?1;2c"},
         N,
         N,
         true,
         Keys({{KEY_UP, H}, {KEY_SPACE, H}}).Jump(),
         N},
        {"split answer kept", {" \033[?6", "2c"}, N, N, true, Keys({{KEY_SPACE, H}}), Y},
        {"split before $ y", {" \033[?2026;2$", "y"}, U, Y, false, Keys({{KEY_SPACE, H}})},
        // A terminal may split its write anywhere, the first part alone.
        {"split answer at the start kept", {"\033[?2026;", "1$y"}, U, Y, false, Keys()},
        {"split answer at the start, keys around",
         {"\033[Ab\033[?", "2026;2$y\033[B"},
         U,
         Y,
         false,
         Keys({{KEY_UP, H}, {KEY_DOWN, H}})},
        {"split release at the start kept", {"\033[?11u\033[A", "\033[1;1:", "3A"}, Y, U, false, Keys()},
        {"unknown private sequence refused", {"\033[?5n"}, U, U, false, Keys()},
        // As tmux (and GNU screen, which has no repeat) answer, the Linux
        // console, WezTerm and foot.
        {"tmux", {"\033[?1;2c"}, N, N, true, Keys(), N},
        {"the Linux console", {"\033[?6c"}, N, N, true, Keys(), N},
        {"WezTerm", {"\033[?65;4;6;18;22c"}, N, N, true, Keys(), Y},
        {"foot", {"\033[?62;4;22c"}, N, N, true, Keys(), Y},
        {"an answer after the yes keeps keys held",
         {"\033[?11u", "\033[A\033[?62c"},
         Y,
         N,
         true,
         Keys({{KEY_UP, P}}),
         Y},
        {"status reports", {"\033[0n\033[0n"}, U, U, false, Keys(), U, 2},
        {"a terminal not well reports too", {"\033[3n"}, U, U, false, Keys(), U, 1},
        {"status reports among keys",
         {"\033[A\033[0n \033[0n\033[B"},
         U,
         U,
         false,
         Keys({{KEY_UP, H}, {KEY_SPACE, H}, {KEY_DOWN, H}}).Jump(),
         U,
         2},
        {"a split status report kept", {"\033[0", "n"}, U, U, false, Keys(), U, 1},
        {"a status report split at its start", {"\033[B\033[", "0n"}, U, U, false, Keys({{KEY_DOWN, H}}), U, 1},
        {"status reports beside the other answers",
         {"\033[?11u\033[0n\033[?2026;2$y\033[0n\033[?62;22c"},
         Y,
         Y,
         true,
         Keys(),
         Y,
         2},
    };
    for (const ACase& a : cases)
    {
        InputState in = {};
        for (const std::string& r : a.reads)
            DecodeInput(&in, r.data(), (int)r.size(), 0);
        Case c = {a.name, a.reads, a.expect};
        Check(c, in, true);
        EXPECT_EQ(in.answers.keyboard, a.keyboard) << a.name;
        EXPECT_EQ(in.answers.synchronized, a.synchronized) << a.name;
        EXPECT_EQ(in.answers.attributes, a.attributes) << a.name;
        EXPECT_EQ(in.answers.repeat, a.repeat) << a.name;
        EXPECT_EQ(in.answers.status_reports, a.status_reports) << a.name;
    }
}

TEST(DecodeInput, ReportsHoldForTheLearntRepeatInterval)
{
    struct RCase
    {
        const char* name;
        std::vector<uint64_t> times;  // microseconds of each report of Up
        int32_t hold;                 // the slot after the last
    };
    const RCase cases[] = {
        {"first report", {1000000}, KEY_HOLD},
        {"25 a second", {1000000, 1040000}, 60000},
        {"33 a second", {1000000, 1030000, 1060000}, 45000},
        {"smoothed: a late report lengthens a little", {1000000, 1040000, 1120000}, 75000},
        {"the repeat delay is no interval", {1000000, 1500000}, KEY_HOLD},
        {"the delay, then repeats", {1000000, 1500000, 1540000}, 60000},
        {"two in one read are no interval", {1000000, 1000000, 1005000}, KEY_HOLD},
        {"the bounds", {1000000, 1015000}, 22500},
        {"above the bounds", {1000000, 1150001}, KEY_HOLD},
    };
    for (const RCase& r : cases)
    {
        InputState in = {};
        for (uint64_t t : r.times)
            DecodeInput(&in, "\033[A", 3, t);
        EXPECT_EQ(in.keys[KEY_UP], r.hold) << r.name;
    }
}

namespace {
// What a run of reads leaves, as the game sees it: the state, whether a
// quit key came, whether any of the reads jumped.
struct Decoded
{
    InputState in;
    bool quit = false;
    bool jumped = false;
};

Decoded DecodeReads(const InputState& start, const std::vector<std::string>& reads)
{
    Decoded d{start};
    for (const std::string& r : reads)
    {
        // After a quit key the game reads no more.
        if (d.quit)
            break;
        if (!DecodeInput(&d.in, r.data(), (int)r.size(), 1000000))
            d.quit = true;
        d.jumped |= d.in.jump;
    }
    return d;
}

void ExpectSameDecoding(const Decoded& whole, const Decoded& split)
{
    EXPECT_EQ(split.quit, whole.quit);
    EXPECT_EQ(split.jumped, whole.jumped);
    for (int k = 0; k < 256; k++)
        EXPECT_EQ(split.in.keys[k], whole.in.keys[k]) << "slot " << k;
    EXPECT_EQ(split.in.drag, whole.in.drag);
    EXPECT_EQ(split.in.mouse_x, whole.in.mouse_x);
    EXPECT_EQ(split.in.mouse_y, whole.in.mouse_y);
    EXPECT_EQ(split.in.answers.keyboard, whole.in.answers.keyboard);
    EXPECT_EQ(split.in.answers.synchronized, whole.in.answers.synchronized);
    EXPECT_EQ(split.in.answers.attributes, whole.in.answers.attributes);
    EXPECT_EQ(split.in.answers.repeat, whole.in.answers.repeat);
    EXPECT_EQ(split.in.answers.status_reports, whole.in.answers.status_reports);
    EXPECT_EQ(split.in.kitty_events, whole.in.kitty_events);
    EXPECT_EQ(std::string((const char*)split.in.presses, (size_t)split.in.press_count),
              std::string((const char*)whole.in.presses, (size_t)whole.in.press_count));
    EXPECT_EQ(split.in.typing, whole.in.typing);
    EXPECT_EQ(Show(std::string(split.in.typed, (size_t)split.in.typed_bytes)),
              Show(std::string(whole.in.typed, (size_t)whole.in.typed_bytes)));
    // What stays behind a quit key does not matter: the game ends.
    if (!whole.quit)
    {
        EXPECT_EQ(Show(std::string((const char*)split.in.stream, (size_t)split.in.stream_bytes)),
                  Show(std::string((const char*)whole.in.stream, (size_t)whole.in.stream_bytes)));
    }
}
}  // namespace

// A terminal may cut its write anywhere, also right at the start of a read:
// every sequence the decoder knows, cut anywhere into two reads, does what
// it does in one.
TEST(DecodeInput, ASequenceCutAnywhereIntoTwoReadsDecodesAsWhole)
{
    const std::string sequences[] = {
        // Cursor and function keys, plain and modified.
        "\033OP", "\033OQ", "\033[3~", "\033[2~", "\033[5~", "\033[6~", "\033[A", "\033[B", "\033[C", "\033[D",
        "\033[1;2A", "\033[1;3C", "\033[1;4D", "\033[1;5B", "\033[1;2P", "\033[1;12", "\033[1;\377A", "\033[1;2H",
        // Mouse reports: a press, a second button, a release, motion, wheel.
        Mouse(0x20, 33, 33), Mouse(0x21, 40, 41), Mouse(0x23, 33, 33), Mouse(0x40, 50, 60), Mouse(0x60, 35, 36),
        // Key events of kitty's extended mode.
        Kitty('p', 'A', "w"), Kitty('r', 'A', "w"), Kitty('t', 'B', "7"), Kitty('p', 'A', "Bh"), Kitty('r', 'A', "Bg"),
        Kitty('p', 'E', "U"),
        // Progressive key events: Space, Shift, Alt, the quit keys, releases.
        "\033[32u", "\033[32;1:2u", "\033[32;1:3u", "\033[57441;2u", "\033[57441;1:3u", "\033[57443;3u", "\033[99;5u",
        "\033[117;5u", "\033[99u", "\033[1;1:3A", "\033[1;2:2B", "\033[5;1:3~", "\033[57417u", "\033[32:32;1:1;32u",
        // With Num Lock (129) and Caps Lock (65) on: a legacy key's first six
        // bytes are their start.
        "\033[1;129A", "\033[1;129:3A", "\033[1;65:3C", "\033[32;129u",
        // Edit mode's keys: F3 and Shift-Tab in their legacy forms, and as
        // progressive events (F3, i, Shift-Tab, Ctrl-S, Enter).
        "\033OR", "\033[13~", "\033[Z", "\033[13;1:1~", "\033[R", "\033[1;1:3R", "\033[105u", "\033[9;2u",
        "\033[115;5u", "\033[13u",
        // The terminal's answers.
        "\033[?11u", "\033[?0u", "\033[?2026;2$y", "\033[?2026;0$y", "\033[?62;22c", "\033[?64;1;2;6;9;15;18;21;22c",
        "\033[0n", "\033[3n"};
    // Where a line of text may be open, also: Enter, UTF-8's code points,
    // the key events that type.
    const std::string texts[] = {"\r",       "\n",          "\xc3\xab",      "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                 "\033[13u", "\033[104;2u", "\033[49:33;2u", "\033[27u"};
    struct Start
    {
        const char* name;
        InputState in;
        std::string lead;  // read with the first part
    };
    InputState held = {};
    held.drag = 1;
    InputState lines = {}, typing = {};
    SetTextEntry(&lines, true, false);
    SetTextEntry(&typing, true, true);
    const Start starts[] = {
        {"Enter opens a line", lines, ""},
        {"a line open", typing, ""},
        {"a line open, behind a letter", typing, "x"},
        {"nothing yet", InputState{}, ""},
        {"the protocol answered", Answered(), ""},
        {"a button held", held, ""},
        {"behind a key", InputState{}, "\033[B"},
        {"behind a key, the protocol answered", Answered(), "\033[B"},
    };
    std::vector<std::string> all(std::begin(sequences), std::end(sequences));
    all.insert(all.end(), std::begin(texts), std::end(texts));
    for (const Start& s : starts)
        for (const std::string& q :
             s.in.lines ? all : std::vector<std::string>(std::begin(sequences), std::end(sequences)))
        {
            const Decoded whole = DecodeReads(s.in, {s.lead + q});
            for (size_t cut = 1; cut < q.size(); cut++)
            {
                SCOPED_TRACE(std::string(s.name) + ": " + Show(q.substr(0, cut)) + "| " + Show(q.substr(cut)));
                ExpectSameDecoding(whole, DecodeReads(s.in, {s.lead + q.substr(0, cut), q.substr(cut)}));
            }
        }
}

// A line of text (a served game's chat): with lines allowed, Enter opens
// it; while it is open, plain bytes and key events type UTF-8 text,
// Backspace, Enter and Escape are typed as \b, \r and \x1b (the last two
// closing it), nothing walks, turns or jumps, and only Ctrl-C quits.
TEST(DecodeInput, ALineOfTextTyped)
{
    struct TCase
    {
        const char* name;
        bool lines, open;
        std::string bytes;
        std::string typed;
        bool typing;  // after
        bool quit = false;
    };
    const TCase cases[] = {
        {"Enter without lines", false, false, "\rq", "", false},
        {"Enter opens, letters type, Enter closes", true, false, "\rwasd qe\r", "\rwasd qe\r", false},
        {"keys after the Enter that opens type", true, false, "w\rwe", "\rwe", true},
        {"Backspace as DEL and BS", true, true,
         "ab\x7f\x08"
         "c",
         "ab\b\bc", true},
        {"UTF-8 kept", true, true, "Zo\xc3\xab \xe2\x82\xac\xf0\x9f\x98\x80", "Zo\xc3\xab \xe2\x82\xac\xf0\x9f\x98\x80",
         true},
        {"not UTF-8 dropped", true, true, "\xff\xc3(\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80!", "(!", true},
        {"controls type nothing", true, true, "a\tb\x01", "ab", true},
        {"Enter as the LF of ICRNL", true, false, "\nhi\n", "\rhi\r", false},
        {"key events with Shift", true, true, "\033[104u\033[105;2u\033[49:33;2u\033[49;2u\033[233;2u", "hI!1\xc3\xa9",
         true},
        {"repeats type, releases and Ctrl or Alt do not", true, true,
         "\033[97;1:2u\033[97;1:3u\033[98;5u\033[98;3u\033[57441;2u", "a", true},
        {"Backspace and Enter as key events", true, true, "x\033[127u\033[13u", "x\b\r", false},
        {"Escape as a key event closes without quitting", true, true, "\033[27ux", "\x1b", false},
        {"Enter as a key event opens", true, false, "\033[13u\033[119u", "\rw", true},
        {"cursor keys and the mouse do not walk", true, true, "\033[A\033[1;2D\033[M !!", "", true},
        {"Ctrl-C quits", true, true, "\033[99;5u", "", true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        InputState in = {};
        SetTextEntry(&in, c.lines, c.open);
        EXPECT_EQ(DecodeInput(&in, c.bytes.data(), (int)c.bytes.size(), 1000000), !c.quit);
        EXPECT_EQ(Show(std::string(in.typed, (size_t)in.typed_bytes)), Show(c.typed));
        EXPECT_EQ(in.typing, c.typing);
        const InputForces f = ComposeInput(&in, false, 80, 24);
        if (c.typing || c.lines)
        {
            EXPECT_TRUE(f.x_force == 0 && f.y_force == 0 && f.torque == 0 && !f.jump);
        }
    }
}

// Tab and M flip the status line and the map, once a press (a repeat
// flips nothing, nor a key with Ctrl); while a line is open they type. An
// Escape that quits says it was Escape, which the loop may take to close
// the map instead.
TEST(DecodeInput, TabAndMToggleEscapeIsTold)
{
    struct GCase
    {
        const char* name;
        bool open;
        std::string bytes;
        uint32_t toggles;
        bool escaped;
        bool quits = false;
    };
    const GCase cases[] = {
        {"Tab", false, "\t", TOGGLE_STATUS_LINE, false},
        {"m and M", false, "mM", TOGGLE_MAP, false},
        {"both", false, "w\tm", TOGGLE_STATUS_LINE | TOGGLE_MAP, false},
        {"as key events", false, "\033[9u\033[109;2u", TOGGLE_STATUS_LINE | TOGGLE_MAP, false},
        {"repeats, releases and Ctrl flip nothing", false, "\033[9;1:2u\033[109;1:3u\033[109;5u", 0, false},
        {"typed while a line is open", true, "\tm\033[109u", 0, false},
        {"Escape as a key event", false, "\033[27u", 0, true, true},
        {"Ctrl-C is no Escape", false, "\033[99;5u", 0, false, true},
    };
    for (const GCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        InputState in = {};
        SetTextEntry(&in, true, c.open);
        EXPECT_EQ(DecodeInput(&in, c.bytes.data(), (int)c.bytes.size(), 1000000), !c.quits);
        EXPECT_EQ(in.toggles, c.toggles);
        EXPECT_EQ(in.escaped, c.escaped);
    }
}

TEST(ExpireEscape, ALoneEscapeQuitsOnceNothingFollowsWithinTheWait)
{
    struct ECase
    {
        const char* name;
        std::vector<std::pair<uint64_t, std::string>> reads;  // microseconds, bytes
        bool answered;
        uint64_t at;  // when the loop asks
        bool quit;
        std::string kept;
        bool typing = false;  // a line open
    };
    const uint64_t t = 1000000, W = ESCAPE_WAIT;
    const ECase cases[] = {
        {"a lone ESC within the wait", {{t, "\033"}}, false, t + W - 1, false, "\033"},
        {"a lone ESC after the wait", {{t, "\033"}}, false, t + W, true, ""},
        {"behind a key", {{t, "\033[A\033"}}, false, t + W, true, ""},
        {"the wait runs from the ESC's arrival",
         {{t, "\033[A"}, {t + 40000, "\033"}},
         false,
         t + 40000 + W - 1,
         false,
         "\033"},
        {"an empty read does not restart it", {{t, "\033"}, {t + 30000, ""}}, false, t + W, true, ""},
        {"the rest of a sequence within the wait", {{t, "\033"}, {t + W - 1, "[A"}}, false, t + 10 * W, false, ""},
        {"Alt+x", {{t, "\033x"}}, false, t + W, false, ""},
        {"Alt+Escape", {{t, "\033\033"}}, false, t + W, false, ""},
        // There Escape is a key event: a lone ESC is a sequence cut short.
        {"a progressive terminal", {{t, "\033"}}, true, t + 10 * W, false, "\033"},
        // An open line is closed instead (typed as \x1b).
        {"a line open", {{t, "ab\033"}}, false, t + W, false, "", true},
    };
    for (const ECase& c : cases)
    {
        SCOPED_TRACE(c.name);
        InputState in = c.answered ? Answered() : InputState{};
        SetTextEntry(&in, c.typing, c.typing);
        for (const auto& [at, bytes] : c.reads)
            ASSERT_TRUE(DecodeInput(&in, bytes.data(), (int)bytes.size(), at));
        EXPECT_EQ(ExpireEscape(&in, c.at), c.quit);
        EXPECT_EQ(Show(std::string((const char*)in.stream, (size_t)in.stream_bytes)), Show(c.kept));
        for (int k = 0; k < 256 && c.quit; k++)
            EXPECT_EQ(in.keys[k], 0) << "slot " << k;
        EXPECT_FALSE(in.typing);
        EXPECT_EQ(Show(std::string(in.typed, (size_t)in.typed_bytes)), Show(c.typing ? "ab\x1b" : ""));
    }
}

namespace {
constexpr uint64_t FRAME = 5000;

// Reports at their times (microseconds), read by frames FRAME apart as the
// terminal loop reads them, in a terminal without key releases.
struct Report
{
    uint64_t at;
    std::string bytes;
};

// `count` reports of bytes from `from`, `every` apart.
std::vector<Report> Reports(const std::string& bytes, uint64_t from, uint64_t every, int count)
{
    std::vector<Report> r;
    for (int i = 0; i < count; i++)
        r.push_back({from + (uint64_t)i * every, bytes});
    return r;
}

std::vector<Report> operator+(std::vector<Report> a, const std::vector<Report>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Frame
{
    uint64_t at;
    InputForces f;
};

// The forces each frame composes from `from` to `to`.
std::vector<Frame> Play(InputState* in, const std::vector<Report>& reports, uint64_t from, uint64_t to)
{
    std::vector<Frame> frames;
    for (uint64_t now = from; now <= to; now += FRAME)
    {
        DecayKeys(in, (int64_t)FRAME);
        std::string read;
        for (const Report& r : reports)
            if (r.at + FRAME > now && r.at <= now)
                read += r.bytes;
        if (!read.empty())
            DecodeInput(in, read.data(), (int)read.size(), now);
        frames.push_back({now, ComposeInput(in, false, 80, 24)});
    }
    return frames;
}

bool Walks(const InputForces& f)
{
    return f.x_force != 0 || f.y_force != 0;
}
}  // namespace

namespace {
// A key held from `from`: its first report, the repeat delay, then reports
// `every` apart, the last before `to`.
std::vector<Report> Held(const std::string& bytes, uint64_t from, uint64_t delay, uint64_t every, uint64_t to)
{
    std::vector<Report> r = {{from, bytes}};
    for (uint64_t at = from + delay; at < to; at += every)
        r.push_back({at, bytes});
    return r;
}
}  // namespace

// Terminals without releases repeat only the key pressed last: the keys held
// before it stay held while its reports come, and all stop together.
TEST(DecodeInput, KeysHeldTogetherWithoutReleases)
{
    struct Pair
    {
        const char* name;
        std::string first, second;
        bool turns;      // the pair walks and turns, else walks diagonally
        uint64_t after;  // the second pressed this long after the first
    };
    const Pair pairs[] = {
        {"walk, then turn", "\033[A", "\033[5~", true, 1000000},
        {"turn, then walk", "q", "w", true, 1000000},
        {"walk, then walk", "\033[A", "\033[C", false, 1000000},
        {"walk, then turn, the letters", "w", "e", true, 1000000},
        // Within the first key's repeat delay.
        {"walk, then walk at once", "w", "d", false, 100000},
        {"walk, then turn at once", "\033[A", "\033[6~", true, 100000},
    };
    const uint64_t s = 1000000, delay = 250000;
    for (int rate : {25, 33, 100})
        for (const Pair& p : pairs)
        {
            SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(rate) + " a second");
            const uint64_t every = 1000000 / (uint64_t)rate;
            InputState in = {};
            // Each key held alone once: the terminal's delay and rate learnt.
            Play(&in, Held(p.first, s, delay, every, 2 * s), s, 3 * s);
            Play(&in, Held(p.second, 4 * s, delay, every, 5 * s), 4 * s, 6 * s);
            // The first key held; its reports stop as the second is pressed.
            const uint64_t second = 7 * s + p.after, to = second + s;
            const std::vector<Report> reports =
                Held(p.first, 7 * s, delay, every, second) + Held(p.second, second, delay, every, to);
            const uint64_t last = reports.back().at;
            // Held for the interval (as read, a frame late at most) and half
            // as long again once it is learnt.
            const uint64_t read_every = (every + FRAME - 1) / FRAME * FRAME;
            const uint64_t hold = std::max<uint64_t>(read_every + read_every / 2, KEY_HOLD) + FRAME;
            for (const Frame& fr : Play(&in, reports, 7 * s, last + 2 * hold))
            {
                const bool both = fr.at >= second && fr.at <= last;
                if (both && p.turns)
                {
                    EXPECT_TRUE(Walks(fr.f) && fr.f.torque != 0) << fr.at;
                }
                else if (both)
                {
                    // Exactly diagonal: the two weigh the same.
                    EXPECT_GT(fr.f.x_force, 0) << fr.at;
                    EXPECT_FLOAT_EQ(fr.f.x_force, fr.f.y_force) << fr.at;
                }
                if (fr.at >= last + hold)
                {
                    EXPECT_FALSE(Walks(fr.f)) << fr.at;
                    EXPECT_EQ(fr.f.torque, 0) << fr.at;
                }
            }
        }
}

// A press's first report holds for the key's repeat delay once it is known,
// so that a hold walks from its start; a tap then walks for the delay.
TEST(DecodeInput, FirstReportsHoldForTheLearntRepeatDelay)
{
    struct DCase
    {
        const char* name;
        std::vector<Report> learn;  // the key held (or tapped) once before
        int32_t first_hold;         // a later press's first report
    };
    // Held for the delay and, as between repeats, half an interval more.
    const uint64_t t = 1000000, rate = 40000;
    const int32_t late = (int32_t)rate / 2;
    // Held: the first report, the delay, then repeats.
    auto held = [&](uint64_t from, uint64_t delay) {
        return Reports("\033[A", from, delay, 1) + Reports("\033[A", from + delay, rate, 10);
    };
    const DCase cases[] = {
        {"not learnt yet", {}, KEY_HOLD},
        {"a 250 ms delay", held(t, 250000), 250000 + late},
        {"a 660 ms delay", held(t, 660000), 660000 + late},
        {"the longest delay", held(t, REPEAT_DELAY_MAX), (int32_t)REPEAT_DELAY_MAX + late},
        {"a longer pause begins a new press", held(t, REPEAT_DELAY_MAX + 1), (int32_t)rate + late},
        {"reports from the start", Reports("\033[A", t, rate, 10), (int32_t)rate + late},
        {"two taps are no hold", Reports("\033[A", t, 400000, 2), KEY_HOLD},
        {"three taps neither", Reports("\033[A", t, 400000, 3), KEY_HOLD},
    };
    for (const DCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        InputState in = {};
        Play(&in, c.learn, t, t + 2000000);
        // A tap: held for the first report's hold, from its frame on.
        const uint64_t tap = t + 4000000;
        for (const Frame& fr : Play(&in, {{tap, "\033[A"}}, tap, tap + 2000000))
            EXPECT_EQ(fr.f.y_force > 0, fr.at < tap + (uint64_t)c.first_hold) << fr.at - tap;
        // Once the delay is known a hold walks without a pause from its
        // first report.
        if (c.first_hold == KEY_HOLD)
            continue;
        const uint64_t from = t + 8000000, delay = (uint64_t)(c.first_hold - late);
        for (const Frame& fr : Play(&in, held(from, delay), from, from + delay + 10 * rate))
            EXPECT_GT(fr.f.y_force, 0) << fr.at - from;
    }
}

// Edit mode's keys, with and without the keyboard protocol: each noted as
// its code once a press (a held key's repeats again, but not F3's), in the
// order they came, the walking keys among them still held.
TEST(DecodeInput, EditModeKeysAreNotedInOrder)
{
    struct EditCase
    {
        const char* name;
        bool answered;  // the terminal speaks the progressive protocol
        std::vector<std::string> reads;
        std::string presses;
        std::map<int, int32_t> keys;
    };
    const std::string F3(1, (char)PRESS_F3), BACK_TAB(1, (char)PRESS_BACK_TAB), BUTTON(1, (char)PRESS_BUTTON);
    const EditCase cases[] = {
        {"the character keys, upper case as lower", false, {"ijklURI][=-.,"}, "ijkluri][=-.,", {}},
        {"letters that are none of them", false, {"abWxyz"}, "", {}},
        {"Enter as CR and as LF, Tab, Ctrl-S", false, {"\r\n\t\x13"}, "\r\r\t\x13", {}},
        {"F3 as SS3 R and as CSI 13 ~, Shift-Tab", false, {"\033OR\033[13~\033[Z"}, F3 + F3 + BACK_TAB, {}},
        {"among walking keys, which stay held",
         false,
         {"\033[Ai\033OR\033[C"},
         "i" + F3,
         {{KEY_UP, H}, {KEY_RIGHT, H}}},
        {"the left button pressed, not its release or motion",
         false,
         {Mouse(0x20, 40, 40) + Mouse(0x23, 40, 40) + Mouse(0x43, 41, 41) + Mouse(0x21, 41, 41)},
         BUTTON,
         {}},
        {"progressive: F3 pressed, repeated, released", true, {"\033[13~\033[13;1:2~\033[13;1:3~"}, F3, {}},
        {"progressive: F3 as kitty sends it, pressed and released", true, {"\033[R\033[1;1:3R"}, F3, {}},
        {"kitty's F3 before the protocol is answered", false, {"\033[R"}, F3, {}},
        {"progressive: i pressed, repeated, released", true, {"\033[105u\033[105;1:2u\033[105;1:3u"}, "ii", {}},
        {"progressive: Enter, keypad Enter, Tab, Shift-Tab, Ctrl-S",
         true,
         {"\033[13u\033[57414u\033[9u\033[9;2u\033[115;5u"},
         "\r\r\t" + BACK_TAB + "\x13",
         {}},
        {"progressive: Shift-i, and Ctrl-i is none", true, {"\033[105;2u\033[105;5u"}, "i", {}},
        {"progressive: a plain s is no save", true, {"\033[115u"}, "", {}},
        {"split into two reads", false, {"\033[1", "3~\033O", "R"}, F3 + F3, {}},
    };
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Decoded d = DecodeReads(c.answered ? Answered() : InputState{}, c.reads);
        const std::string presses((const char*)d.in.presses, (size_t)d.in.press_count);
        EXPECT_EQ(Show(presses), Show(c.presses));
        for (const auto& [slot, v] : c.keys)
            EXPECT_EQ(d.in.keys[slot], v) << "slot " << slot;
        EXPECT_EQ(d.in.stream_bytes, 0);
    }
}

// The presses kept between passes are bounded: more than there is room for
// are dropped, and nothing else is lost.
TEST(DecodeInput, EditModePressesStayWithinTheirRoom)
{
    InputState in = {};
    const std::string many(3 * PlayerInput::MAX_PRESSES, 'i');
    ASSERT_TRUE(DecodeInput(&in, (many + "\033[A").data(), (int)many.size() + 3, 1000000));
    EXPECT_EQ(in.press_count, PlayerInput::MAX_PRESSES);
    EXPECT_EQ(in.keys[KEY_UP], H);
}
