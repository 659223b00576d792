// Pieces of the platform layer that need no server: text decoding, the
// GL version rule and the screens a full-screen window spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

TEST(Utf8, DecodesSequencesInOrderAndSkipsStrayBytes)
{
    const struct
    {
        std::string bytes;
        std::vector<wchar_t> chars;
    } cases[] = {
        {"a", {L'a'}},
        {"\xc3\xa9", {0xE9}},
        {"\xe2\x82\xac", {0x20AC}},
        {"\xf0\x9f\x98\x80", {0x1F600}},
        {"a\xc3\xa9z", {L'a', 0xE9, L'z'}},
        {std::string("ab\0c", 4), {L'a', L'b'}},  // stops at a zero byte
        {"\x80x", {L'x'}},                        // a continuation byte alone
        {"\xff\xfex", {L'x'}},                    // bytes that start nothing
        {"\xe2\x82", {}},                         // cut short at the end
        {"\xe2(", {L'('}},                        // cut short by a plain byte
    };
    for (const auto& c : cases)
    {
        wchar_t out[16];
        int n = vrnDecodeUTF8(c.bytes.data(), (int)c.bytes.size(), out);
        EXPECT_EQ(std::vector<wchar_t>(out, out + n), c.chars) << c.bytes;
    }
}

TEST(GLVersion, NeedsFourFiveOrLaterWithOneDigitMajor)
{
    const struct
    {
        const char* version;
        bool ok;
    } cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", true},
        {"4.6.0 NVIDIA", true},
        {"5.0", true},
        {"9.9", true},
        {"4.4 (Core Profile) Mesa", false},
        {"3.3", false},
        {"10.0", false},
        {"4", false},
        {"4.", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vrnIsGLVersionSupported(c.version), c.ok) << (c.version ? c.version : "null");
}

TEST(SpanScreens, ChoosesOuterScreensThatOverlap)
{
    const int side_by_side[] = {0, 0, 1920, 1080, 1920, 0, 1920, 1080};
    const int stacked_and_offset[] = {0, 0, 1000, 800, 0, 800, 1000, 800, 1000, 0, 1000, 1600};
    const struct
    {
        const int* screens;
        int count;
        int rect[4];
        bool found;
        int span[4];  // top, bottom, left, right
    } cases[] = {
        {side_by_side, 2, {1800, 100, 400, 300}, true, {0, 0, 0, 1}},
        {side_by_side, 2, {100, 100, 400, 300}, true, {0, 0, 0, 0}},
        {side_by_side, 2, {2000, 100, 400, 300}, true, {1, 1, 1, 1}},
        {side_by_side, 2, {1920 - 400, 0, 400, 300}, true, {0, 0, 0, 0}},  // touching is not overlapping
        {side_by_side, 2, {5000, 0, 10, 10}, false, {}},
        {stacked_and_offset, 3, {900, 700, 200, 200}, true, {0, 1, 0, 2}},
        {stacked_and_offset, 0, {0, 0, 10, 10}, false, {}},
    };
    for (const auto& c : cases)
    {
        int span[4] = {-1, -1, -1, -1};
        EXPECT_EQ(vrnSpanScreens(c.screens, c.count, c.rect, span), c.found);
        if (c.found)
        {
            EXPECT_EQ(std::vector<int>(span, span + 4), std::vector<int>(c.span, c.span + 4));
        }
    }
}
