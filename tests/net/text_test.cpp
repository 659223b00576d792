// Peer text made inert: what would act on a terminal or split a log line
// becomes a visible escape, text that shows is kept as it is.
#include <gtest/gtest.h>

#include <string>

#include "net/net.h"

namespace {
TEST(PeerText, WhatActsIsEscapedWhatShowsIsKept)
{
    struct Case
    {
        const char* what;
        // A std::string can hold the NUL case, which is built with its length, 5; a plain literal
        // would end at the NUL. Some literals are split after a hex escape because the escape
        // takes every hex digit that follows: "\x9b2J" would read the 2 as part of the number.
        std::string in;
        std::string out;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", "the player quit", "the player quit"},
        {"empty", "", ""},
        {"newline and return", "a\nb\r\n", "a\\nb\\r\\n"},
        {"a forged log line", "\nvornic: player 99 joined at 1x1", "\\nvornic: player 99 joined at 1x1"},
        {"tab and backslash", "a\tb\\n", "a\\tb\\\\n"},
        {"NUL, BEL, DEL", std::string("a\0b\a\x7f", 5), "a\\x00b\\x07\\x7f"},
        {"clear screen", "\x1b[2J", "\\x1b[2J"},
        {"title and clipboard", "\x1b]0;X\a\x1b]52;c;aGk=\a", "\\x1b]0;X\\x07\\x1b]52;c;aGk=\\x07"},
        {"alternate screen, hidden text", "\x1b[?1049h\x1b[8m", "\\x1b[?1049h\\x1b[8m"},
        {"C1 CSI and OSC as UTF-8", "\xc2\x9b" "2J\xc2\x9d", "\\u009b2J\\u009d"},
        {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
        {"bidirectional override", "abc\xe2\x80\xae" "def\xe2\x81\xa6", "abc\\u202edef\\u2066"},
        {"bytes that are never UTF-8", "\xff\xfe", "\\xff\\xfe"},
        {"a lone continuation byte", "a\x80" "b", "a\\x80b"},
        {"a sequence cut short", "\xe2\x82" "A", "\\xe2\\x82A"},
        {"a sequence cut at the end", "ok\xf0\x9f\x98", "ok\\xf0\\x9f\\x98"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong NUL in three bytes", "\xe0\x80\x80", "\\xe0\\x80\\x80"},
        {"overlong in four bytes", "\xf0\x82\x82\xac", "\\xf0\\x82\\x82\\xac"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"valid non-ASCII", "caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc2\xa0",
                            "caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc2\xa0"},
        {"the highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"the hostile bye of a client", "\xff\xfe\nvornic: player 99 joined at 1x1\x1b[2J",
                                        "\\xff\\xfe\\nvornic: player 99 joined at 1x1\\x1b[2J"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(EscapePeerText(c.in), c.out) << c.what;
}
}  // namespace

namespace {
// Two limits hold at once and the tighter one wins, but a code point is never split. In
// "h\xc3\xa9llo" the second character takes two bytes, so a limit of 2 bytes leaves "h" and one of
// 3 lets it in.
TEST(PeerText, TextIsCutAtACodePoint)
{
    struct Case
    {
        std::string in;
        int chars;
        size_t bytes;
        std::string out;
    };
    // Bytes that are not UTF-8 pass through unchanged and count as one character each: ff ff a b
    // cut at 3 characters keeps ff ff a. Escaping is not this function's work.
    const Case cases[] = {
        {"h\xc3\xa9llo", 3, 100, "h\xc3\xa9l"},
        {"h\xc3\xa9llo", 10, 2, "h"},
        {"h\xc3\xa9llo", 10, 3, "h\xc3\xa9"},
        {"\xff\xff"
         "ab",
         3, 100,
         "\xff\xff"
         "a"},
        {"\xe2\x82", 5, 100, "\xe2\x82"},
        {"abc", 0, 100, ""},
        {"", 5, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutText(c.in, c.chars, c.bytes), c.out) << c.in << " " << c.chars << " " << c.bytes;
}

// A name is shown as it is given, but for blanks at either end and what
// passes its bounds; one that would act or is not text is refused.
TEST(PlayerNames, CleanedOrRefused)
{
    // 22 signs of three bytes make 66 bytes. The case below expects 21 of them, 63 bytes, while
    // another keeps 23 letters, so here the limit on bytes cuts and not the one on characters.
    std::string euros;
    for (int i = 0; i < 22; i++)
        euros += "\xe2\x82\xac";
    struct Case
    {
        std::string in;
        std::string out;  // empty: refused
        const char* why;
    };
    // An empty or blank name is accepted as "player", so no accepted name here is empty and an
    // empty out can stand for a refusal. The case ending in "w x" must come back without a blank
    // at its end, even when the cut falls just after the space.
    const Case cases[] = {
        {"ann", "ann", ""},
        {"  ann 2  ", "ann 2", ""},
        {"", "player", ""},
        {"   ", "player", ""},
        {"Zo\xc3\xab \\o/", "Zo\xc3\xab \\o/", ""},
        {std::string(30, 'a'), std::string(PLAYER_NAME_CHARS, 'a'), ""},
        {"abcdefghijklmnopqrstuvw x", "abcdefghijklmnopqrstuvw", ""},
        {euros, euros.substr(0, 3 * 21), ""},
        {"a\x1b[2Jb", "", "the name holds a control character"},
        {"a\nvornic: player 9 joined", "", "the name holds a control character"},
        {"a\tb", "", "the name holds a control character"},
        {"\xc2\x9b"
         "2J",
         "", "the name holds a control character"},
        {"abc\xe2\x80\xae"
         "def",
         "", "the name holds a control character"},
        {"a\xe2\x80\xa8"
         "b",
         "", "the name holds a control character"},
        {"\xff"
         "ann",
         "", "the name is not UTF-8"},
        {"ann\xe2\x82", "", "the name is not UTF-8"},
    };
    for (const Case& c : cases)
    {
        // Both strings are new for each case, so a reason left by an earlier refusal cannot
        // satisfy a later one.
        std::string name, why;
        const bool ok = CleanPlayerName(c.in, &name, &why);
        EXPECT_EQ(ok, !c.out.empty()) << c.in;
        if (ok)
            EXPECT_EQ(name, c.out) << c.in;
        else
            EXPECT_EQ(why, c.why) << c.in;
    }
}
}  // namespace
