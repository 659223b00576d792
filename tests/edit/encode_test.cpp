// An edit's bytes: every kind comes back from its bytes as it went in, and
// the decoder refuses bytes out of bounds, cut short or too long, saying why.
#include <gtest/gtest.h>

#include "edit/edit.h"

namespace {

// Fills every field with a value that is valid for the given kind, including fields the kind does
// not use, so a test can change one thing and know what was refused.
Edit Make(EditKind kind)
{
    Edit e;
    e.kind = kind;
    e.x = -123456;
    e.y = 654321;
    e.z = 16 * 1000 + 5;
    e.radius = 17;
    // Smoothing has a lower ceiling, 256 against 4096 for the other brushes, so 3000 would be
    // refused for it.
    e.strength = kind == EditKind::Smooth ? 200 : 3000;
    e.height = 4321;
    // The value must stay within the mask below, or a paint edit would be refused.
    e.value = 0x8007;
    e.mask = 0x80FF;
    e.id = 42;
    e.angle = 0xBEEF;
    e.scale = 300;
    e.mesh = "house.ply";
    // The patch kinds read x and y as patch indices with a bound of their own, so they get a
    // distant index that must still be accepted.
    if (kind == EditKind::AddPatch || kind == EditKind::DeletePatch)
    {
        e.x = -(1 << 24);
        e.y = 77;
    }
    return e;
}

TEST(EditBytes, EveryKindComesBackAsItWentIn)
{
    // Walks the enum's integer values, so a kind added between Raise and Redo is covered without a
    // change here.
    for (int k = int(EditKind::Raise); k <= int(EditKind::Redo); k++)
    {
        const Edit e = Make(EditKind(k));
        const std::string bytes = EncodeEdit(e);
        ASSERT_FALSE(bytes.empty()) << k;
        EXPECT_LE(bytes.size(), EDIT_MAX_BYTES);
        EXPECT_EQ(uint8_t(bytes[0]), EDIT_VERSION);
        EXPECT_EQ(uint8_t(bytes[1]), k);
        Edit back;
        std::string why;
        ASSERT_TRUE(DecodeEdit(bytes.data(), bytes.size(), &back, &why)) << k << ": " << why;
        // Compares bytes and not fields, because fields the kind does not use are not encoded and
        // cannot come back.
        EXPECT_EQ(EncodeEdit(back), bytes) << k;
        EXPECT_EQ(back.kind, e.kind);
        // Every byte but the last is needed, and nothing may follow.
        EXPECT_FALSE(DecodeEdit(bytes.data(), bytes.size() - 1, &back, &why)) << k;
        // The zero is appended as a char and so counts in the size; as a string literal it would
        // add nothing.
        const std::string longer = bytes + '\0';
        EXPECT_FALSE(DecodeEdit(longer.data(), longer.size(), &back, &why)) << k;
        EXPECT_EQ(why, "bytes after the edit's last field");
    }
}

TEST(EditBytes, FieldsAreLittleEndianWhereTheLayoutSays)
{
    Edit e = Make(EditKind::Move);
    e.id = 0x04030201;
    e.x = -2;
    const std::string b = EncodeEdit(e);
    // Version and kind take 2 bytes, the instance number 4, and x, y and z 4 each: 18 in all.
    ASSERT_EQ(b.size(), 2u + 4 + 12);
    EXPECT_EQ(b.substr(2, 4), std::string("\x01\x02\x03\x04", 4));
    // In two's complement -2 is 0xFFFFFFFE, so its lowest byte, FE, comes first.
    EXPECT_EQ(b.substr(6, 4), std::string("\xFE\xFF\xFF\xFF", 4));
}

struct Refusal
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(Edit&);
    const char* why;
};

// Each row changes an edit that starts as a valid raise. Two rows also fix the order of the
// checks: "brush far away" keeps strength 3000, too much for smoothing, yet must report the
// position, and "paint nothing" keeps value 0x8007, outside its empty mask, yet must report the
// mask.
const Refusal kRefusals[] = {
    {"radius 0", [](Edit& e) { e.kind = EditKind::Raise, e.radius = 0; }, "a brush radius is 1 to 64"},
    {"radius 65", [](Edit& e) { e.kind = EditKind::Lower, e.radius = 65; }, "a brush radius is 1 to 64"},
    {"strength 0", [](Edit& e) { e.kind = EditKind::Flatten, e.strength = 0; }, "a brush strength is 1 to 4096"},
    {"strength 4097", [](Edit& e) { e.kind = EditKind::Raise, e.strength = 4097; }, "a brush strength is 1 to 4096"},
    {"smoothing past the mean", [](Edit& e) { e.kind = EditKind::Smooth, e.strength = 257; },
     "a brush strength is 1 to 256"},
    {"paint nothing", [](Edit& e) { e.kind = EditKind::Paint, e.mask = 0; }, "a paint brush writes some bits"},
    {"paint outside the mask", [](Edit& e) { e.kind = EditKind::Paint, e.mask = 0xFF, e.value = 0x100; },
     "a paint value has bits outside its mask"},
    {"brush far away", [](Edit& e) { e.kind = EditKind::Smooth, e.x = EDIT_MAX_POSITION + 1; },
     "the brush lies beyond the terrain's reach"},
    {"patch far away", [](Edit& e) { e.kind = EditKind::AddPatch, e.y = -EDIT_MAX_PATCH - 1; },
     "the patch lies beyond the terrain's reach"},
    {"model far away", [](Edit& e) { e.kind = EditKind::Move, e.y = -EDIT_MAX_POSITION - 1; },
     "the position lies beyond the terrain's reach"},
    {"no mesh name", [](Edit& e) { e.kind = EditKind::Place, e.mesh = ""; }, "a mesh name has 1 to 64 bytes"},
    {"a long mesh name", [](Edit& e) { e.kind = EditKind::Place, e.mesh = std::string(65, 'a'); },
     "a mesh name has 1 to 64 bytes"},
    {"a path", [](Edit& e) { e.kind = EditKind::Place, e.mesh = "../x.ply"; },
     "a mesh name is a plain file name without control characters"},
    {"dot dot", [](Edit& e) { e.kind = EditKind::Place, e.mesh = ".."; }, "a mesh name is a plain file name"},
    {"a control character", [](Edit& e) { e.kind = EditKind::Place, e.mesh = "a\nb"; },
     "a mesh name is a plain file name without control characters"},
    {"a tiny model", [](Edit& e) { e.kind = EditKind::Place, e.scale = 15; },
     "a scale is 16 to 4096 (256 keeps the size)"},
    {"a huge scaling", [](Edit& e) { e.kind = EditKind::Scale, e.scale = 4097; },
     "a scale is 16 to 4096 (256 keeps the size)"},
    {"no instance", [](Edit& e) { e.kind = EditKind::Delete, e.id = NO_INSTANCE; }, "no instance has that number"},
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class Refused : public testing::TestWithParam<Refusal>
{
};

TEST_P(Refused, NotEncoded)
{
    Edit e = Make(EditKind::Raise);
    GetParam().change(e);
    std::string why;
    EXPECT_FALSE(ValidEdit(e, &why));
    EXPECT_EQ(why, GetParam().why);
    // An empty string is how the encoder reports an edit it refuses; no real edit is empty, as
    // each has a version and a kind.
    EXPECT_TRUE(EncodeEdit(e).empty());
}

INSTANTIATE_TEST_SUITE_P(EditBytes, Refused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             // Turns the case name into a valid test name; the results must stay
                             // unique within the table.
                             std::string n;
                             for (const char* p = info.param.name; *p; p++)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

struct BadBytes
{
    const char* name;
    // Rows that contain zero bytes are built with an explicit length, since a bare literal would
    // end at the first zero.
    std::string bytes;
    const char* why;
};

// Lowest byte first: 258 gives 02 01 00 00. The value is made unsigned before shifting, and the
// cast to char keeps the low eight bits.
std::string Le32(int32_t v)
{
    std::string s;
    for (int i = 0; i < 4; i++)
        s += char(uint32_t(v) >> (8 * i));
    return s;
}

std::string Le16(uint16_t v)
{
    // The braces make a string of exactly these two characters; 256 gives 00 01. The casts are
    // needed because braces do not allow narrowing.
    return std::string{char(v), char(v >> 8)};
}

// The length byte of a name stands in a literal of its own, because a hex escape takes every hex
// digit after it: "\x05a" would be the one byte 5A. The longest edit is a placement with a 64 byte
// name: 2 + 1 + 64 + 12 for the position + 2 for the angle + 2 for the scale = 83. The last row
// has 2 + 83 = 85.
const BadBytes kBadBytes[] = {
    {"nothing", "", "an edit too short for its version and kind"},
    {"version alone", "\x01", "an edit too short for its version and kind"},
    {"version 2", std::string("\x02\x0D", 2), "edits of version 2 are not known (this is version 1)"},
    {"kind 0", std::string("\x01\x00", 2), "no edit of kind 0"},
    {"kind 15", std::string("\x01\x0F", 2), "no edit of kind 15"},
    {"a raise cut short", std::string("\x01\x01", 2) + Le32(0) + Le32(0) + Le16(3), "an edit cut short"},
    {"a raise of radius 0", std::string("\x01\x01", 2) + Le32(0) + Le32(0) + Le16(0) + Le16(5),
     "a brush radius is 1 to 64"},
    {"a name longer than the bytes", std::string("\x01\x08\x40", 3) + "box.ply", "an edit cut short"},
    {"a name with a slash",
     std::string("\x01\x08\x05", 3) + "a/ply" + Le32(0) + Le32(0) + Le32(0) + Le16(0) + Le16(256),
     "a mesh name is a plain file name without control characters"},
    {"too long for any edit", std::string("\x01\x08", 2) + std::string(EDIT_MAX_BYTES, 'a'),
     "an edit has at most 83 bytes, not 85"},
};

TEST(EditBytes, DamagedBytesAreRefusedWithTheReason)
{
    for (const BadBytes& c : kBadBytes)
    {
        // A new edit and reason for each row, so nothing from the row before can make a check
        // pass.
        Edit e;
        std::string why;
        EXPECT_FALSE(DecodeEdit(c.bytes.data(), c.bytes.size(), &e, &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

TEST(EditAuthors, NamesWithoutControlCharactersUpToTheBound)
{
    std::string why;
    // An empty author is valid, and other tests apply their edits under it.
    EXPECT_TRUE(ValidAuthor("", &why));
    EXPECT_TRUE(ValidAuthor("anna", &why));
    // The bound itself is accepted and one more byte is refused.
    EXPECT_TRUE(ValidAuthor(std::string(EDIT_MAX_AUTHOR, 'x'), &why));
    EXPECT_FALSE(ValidAuthor(std::string(EDIT_MAX_AUTHOR + 1, 'x'), &why));
    // An escape sequence in a name could drive a terminal that prints it.
    EXPECT_FALSE(ValidAuthor("a\x1b[2Jb", &why));
    EXPECT_EQ(why, "an author's name holds a control character");
}

}  // namespace
