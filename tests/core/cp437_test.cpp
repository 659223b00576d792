// Code page 437 and Unicode both ways, and UTF-8 read a code point at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cp437.h"

// Walks the drawn codes 1 to 254 through Cp437ToUnicode and back through Cp437FromUnicode, so two
// codes sharing one code point would fail here. Codes 0 and 255, like any outside the table, give
// 0, and a code point with no code gives -1.
TEST(Cp437, EveryDrawnCodeIsFoundAgainFromItsCodePoint)
{
    for (int code = 1; code < 255; code++)
    {
        const uint32_t cp = Cp437ToUnicode(code);
        ASSERT_NE(cp, 0u) << code;
        EXPECT_EQ(Cp437FromUnicode(cp), code) << std::hex << cp;
    }
    EXPECT_EQ(Cp437ToUnicode(0), 0u);
    EXPECT_EQ(Cp437ToUnicode(255), 0u);
    EXPECT_EQ(Cp437ToUnicode(-1), 0u);
    // The controls draw nothing, whatever symbol codes 1..31 stand for.
    for (uint32_t cp : {0x00u, 0x01u, 0x1Bu, 0x1Fu, 0x7Fu, 0x85u, 0x9Fu})
        EXPECT_EQ(Cp437FromUnicode(cp), -1) << std::hex << cp;
    // A CJK character, the euro sign and an emoji have no place in the page, and 0x110000 is one
    // past the last Unicode code point.
    for (uint32_t cp : {0x4E00u, 0x20ACu, 0x1F600u, 0x110000u})
        EXPECT_EQ(Cp437FromUnicode(cp), -1) << std::hex << cp;
    EXPECT_EQ(Cp437FromUnicode(' '), 32);
    EXPECT_EQ(Cp437FromUnicode(0x263A), 1);
    EXPECT_EQ(Cp437FromUnicode(0x00B7), 250);
}

TEST(Utf8, ReadsWellFormedCodePointsAndStepsOverAnythingElseByteByByte)
{
    const struct
    {
        std::string bytes;
        std::vector<long> code_points;  // -1 for each byte stepped over
    } cases[] = {
        {"Az", {'A', 'z'}},
        {"\u00e9\u2302\U0001F600", {0xE9, 0x2302, 0x1F600}},
        {"\x80x", {-1, 'x'}},
        {"\xc0\xaf", {-1, -1}},
        {"\xe0\x80\xaf", {-1, -1, -1}},
        {"\xed\xa0\x80", {-1, -1, -1}},
        {"\xf4\x90\x80\x80", {-1, -1, -1, -1}},
        {"\xf5\x80", {-1, -1}},
        {"\xe2\x8c", {-1, -1}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<long> got;
        // NextCodePoint moves `at` itself, so it must advance on malformed bytes too, or this loop
        // would never end.
        for (size_t at = 0; at < c.bytes.size();)
            got.push_back(NextCodePoint(c.bytes.data(), c.bytes.size(), &at));
        EXPECT_EQ(got, c.code_points);
    }
}
