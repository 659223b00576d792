// The decoder of the wire's messages: what the encoders write comes back,
// and every malformed message is refused with a reason, never read beyond.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "net/net.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Each case is a vector of exactly its bytes: the sanitizer sees any read
// beyond them.
NetTake Take(const Bytes& b, uint32_t limit, NetMessage* msg, size_t* used, std::string* error)
{
    return TakeMessage(b.data(), b.size(), limit, msg, used, error);
}

// Writes the length as given, lowest byte first, without comparing it with the payload, so that a
// case can announce more or less than it holds.
Bytes Raw(uint32_t length, uint8_t type, const Bytes& payload)
{
    Bytes b = {(uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16), (uint8_t)(length >> 24), type};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Message(uint8_t type, const Bytes& payload)
{
    // The length counts the type byte but not its own four bytes: a payload of 3 bytes announces
    // 4.
    return Raw((uint32_t)payload.size() + 1, type, payload);
}

Bytes F32(float f)
{
    // Copies the bits unchanged, so NaN and infinity get through, and shifts them out lowest byte
    // first whatever the machine's order: 1.0f is 0x3F800000 and gives 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)};
}

// A frame's header: seq, base, input seq 0, the size, the flags, a raw
// size of 0.
Bytes FrameHeader(uint32_t seq, uint32_t base, uint16_t width, uint16_t height, uint8_t flags)
{
    // Three numbers of 4 bytes, 5 bytes of size and flags and 4 of raw size make a payload of 21
    // bytes with no body. A frame payload of 20 bytes is therefore one short.
    Bytes p;
    for (uint32_t v : {seq, base, 0u})
        for (int i = 0; i < 4; i++)
            p.push_back((uint8_t)(v >> (8 * i)));
    p.insert(p.end(), {(uint8_t)width, (uint8_t)(width >> 8), (uint8_t)height, (uint8_t)(height >> 8), flags});
    p.insert(p.end(), {0, 0, 0, 0});
    return Message(NET_FRAME, p);
}

Bytes Input(float x, float y, float t, uint8_t jump)
{
    // The sequence number 1, then three floats and the jump byte: 4 + 12 + 1 = 17 bytes, one fewer
    // than the input that is refused as too long.
    Bytes p = {1, 0, 0, 0};
    for (float f : {x, y, t})
    {
        Bytes b = F32(f);
        p.insert(p.end(), b.begin(), b.end());
    }
    p.push_back(jump);
    return Message(NET_INPUT, p);
}

TEST(Messages, WhatIsWrittenIsRead)
{
    // The Put functions append, so the five messages lie back to back in one buffer, as they would
    // in a stream.
    Bytes b;
    PutHello(&b, NET_VERSION, 120, 45, "ann");
    PutInput(&b, NetInput{7, 0.5f, -1.0f, 1.0f, true});
    PutSize(&b, 80, 24);
    PutAck(&b, 99);
    PutBye(&b, "the player quit");
    NetMessage m;
    size_t at = 0, used = 0;
    std::string error;
    // Reads the message at the current place and steps over it by the bytes used. A wrong count
    // would make the next call start in the middle of a message. m is filled anew each time, so
    // its fields must be checked before the next call.
    auto next = [&] {
        EXPECT_EQ(TakeMessage(b.data() + at, b.size() - at, NET_MAX_CLIENT_MESSAGE, &m, &used, &error),
                  NetTake::message)
            << error;
        at += used;
    };
    next();
    EXPECT_EQ(m.type, NET_HELLO);
    EXPECT_EQ(m.version, NET_VERSION);
    EXPECT_EQ(m.columns, 120);
    EXPECT_EQ(m.rows, 45);
    EXPECT_EQ(std::string((const char*)m.body, m.body_size), "ann");
    next();
    EXPECT_EQ(m.type, NET_INPUT);
    EXPECT_EQ(m.input.seq, 7u);
    EXPECT_EQ(m.input.x_force, 0.5f);
    EXPECT_EQ(m.input.y_force, -1.0f);
    EXPECT_EQ(m.input.torque, 1.0f);
    EXPECT_TRUE(m.input.jump);
    next();
    EXPECT_EQ(m.type, NET_SIZE);
    EXPECT_EQ(m.columns, 80);
    next();
    EXPECT_EQ(m.type, NET_ACK);
    EXPECT_EQ(m.seq, 99u);
    next();
    EXPECT_EQ(m.type, NET_BYE);
    EXPECT_EQ(std::string((const char*)m.body, m.body_size), "the player quit");
    // The five messages together account for every byte written.
    EXPECT_EQ(at, b.size());
}

TEST(Messages, AnEditAndItsAnswersComeBackAsSent)
{
    Edit raise;
    raise.kind = EditKind::Raise;
    raise.x = -160;
    raise.y = 320;
    raise.radius = 32;
    raise.strength = 4096;
    Edit place;
    place.kind = EditKind::Place;
    // With the four characters of the ending, the name is exactly as long as EDIT_MAX_MESH_NAME
    // allows, to show that the longest name still fits in a client message.
    place.mesh = std::string(EDIT_MAX_MESH_NAME - 4, 'm') + ".ply";
    place.z = 1 << 20;
    for (const Edit& e : {raise, place})
    {
        const std::string bytes = EncodeEdit(e);
        ASSERT_FALSE(bytes.empty());
        Bytes b;
        // Four different bytes with the top bit set, so that a swapped byte order or a lost sign
        // bit would show.
        PutEdit(&b, 0xA1B2C3D4u, bytes);
        // The limit applies to the announced length, which leaves out the four bytes of the length
        // itself.
        ASSERT_LE(b.size() - 4, NET_MAX_CLIENT_MESSAGE);
        NetMessage m;
        size_t used = 0;
        std::string error;
        ASSERT_EQ(Take(b, NET_MAX_CLIENT_MESSAGE, &m, &used, &error), NetTake::message) << error;
        EXPECT_EQ(used, b.size());
        EXPECT_EQ(m.type, NET_EDIT);
        EXPECT_EQ(m.seq, 0xA1B2C3D4u);
        EXPECT_EQ(std::string((const char*)m.body, m.body_size), bytes);
    }
    // Fifty bytes over the bound: the encoder has to shorten it, since the decoder refuses a
    // longer reason.
    const std::string long_reason(NET_MAX_REASON + 50, 'r');
    struct Case
    {
        bool accepted;
        uint64_t order;
        std::string reason, read;
    };
    // The order number has eight different bytes, so a swapped or dropped one shows. A refusal may
    // come without a reason, and then its body is empty.
    const Case answers[] = {
        {true, 0x0102030405060708ull, "", ""},
        {false, 0, "editing is not allowed on this server", "editing is not allowed on this server"},
        {false, 0, "", ""},
        {false, 0, long_reason, long_reason.substr(0, NET_MAX_REASON)},
    };
    for (const Case& c : answers)
    {
        Bytes b;
        PutAnswer(&b, 77, c.accepted, c.order, c.reason);
        NetMessage m;
        size_t used = 0;
        std::string error;
        ASSERT_EQ(Take(b, NET_MAX_SERVER_MESSAGE, &m, &used, &error), NetTake::message) << error;
        EXPECT_EQ(used, b.size());
        EXPECT_EQ(m.type, NET_ANSWER);
        EXPECT_EQ(m.seq, 77u);
        EXPECT_EQ(m.accepted, c.accepted);
        // An accepted answer carries an order and a refused one a reason, so only the field that
        // belongs to the answer is checked.
        if (c.accepted)
            EXPECT_EQ(m.order, c.order);
        else
            EXPECT_EQ(std::string((const char*)m.body, m.body_size), c.read);
    }
}

// A hello's name and a chat line go out whole up to the wire's bounds, and
// past them cut at a code point; the number of players and the view's bits
// come back as sent (the view's unknown bits left out).
TEST(Messages, NamesChatLinesTheNumberOfPlayersAndTheViewComeBackAsSent)
{
    const std::string euro = "\xe2\x82\xac";  // three bytes
    std::string euros;
    for (int i = 0; i < 200; i++)
        euros += euro;
    struct Case
    {
        bool chat;
        std::string text, read;
    };
    // The cases of euros alone expect a cut exactly at the bound, which holds only while both
    // bounds are multiples of three. With "ab" in front, the last euro that fits ends one byte
    // before the bound, and the next would end two bytes after it. After a name of full length the
    // euro is dropped whole.
    const Case cases[] = {
        {false, "", ""},
        {false, "ann", "ann"},
        {false, euros, euros.substr(0, NET_MAX_NAME_BYTES)},
        {false, std::string(NET_MAX_NAME_BYTES, 'a') + euro, std::string(NET_MAX_NAME_BYTES, 'a')},
        {true, "hello there", "hello there"},
        {true, euros, euros.substr(0, NET_MAX_CHAT_BYTES)},
        {true, "ab" + euros, "ab" + euros.substr(0, NET_MAX_CHAT_BYTES - 3)},
    };
    for (const Case& c : cases)
    {
        Bytes b;
        if (c.chat)
            PutChat(&b, c.text);
        else
            PutHello(&b, NET_VERSION, 80, 24, c.text);
        NetMessage m;
        size_t used = 0;
        std::string error;
        ASSERT_EQ(Take(b, NET_MAX_CLIENT_MESSAGE, &m, &used, &error), NetTake::message) << error;
        EXPECT_EQ(used, b.size());
        EXPECT_EQ(m.type, c.chat ? NET_CHAT : NET_HELLO);
        EXPECT_EQ(std::string((const char*)m.body, m.body_size), c.read) << c.text.size() << " bytes";
    }
    // The count travels in 16 bits and is clamped rather than wrapped: 70000 cut to 16 bits would
    // read as 4464, and -1 as 65535.
    for (const auto& [sent, read] : {std::pair{0, 0}, {3, 3}, {65535, 65535}, {70000, 65535}, {-1, 0}})
    {
        Bytes b;
        PutPlayers(&b, sent);
        NetMessage m;
        size_t used = 0;
        std::string error;
        ASSERT_EQ(Take(b, NET_MAX_SERVER_MESSAGE, &m, &used, &error), NetTake::message) << error;
        EXPECT_EQ(m.type, NET_PLAYERS);
        EXPECT_EQ(m.players, read) << sent;
    }
    // Only the two lowest bits are sent: 0xFF becomes 3 and 4 becomes 0. The encoder has to drop
    // the others, because the decoder refuses a view with unknown bits.
    for (const auto& [sent, read] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0xFF, 3}, {4, 0}})
    {
        Bytes b;
        PutView(&b, (uint8_t)sent);
        NetMessage m;
        size_t used = 0;
        std::string error;
        ASSERT_EQ(Take(b, NET_MAX_CLIENT_MESSAGE, &m, &used, &error), NetTake::message) << error;
        EXPECT_EQ(m.type, NET_VIEW);
        EXPECT_EQ(m.view, read) << sent;
    }
}

// A command to the editor comes back as sent, the pointer's cell kept
// within what the wire carries (-1 -1: none).
TEST(Messages, EditorCommandsComeBackAsSent)
{
    struct Case
    {
        uint8_t command;
        int cx, cy;   // sent
        int read[2];  // read
    };
    // Each coordinate is clamped by itself to -1 to 32767, so -5 becomes -1 while the 3 beside it
    // stays. Without the clamp, 40000 in a signed 16-bit field would come back as -25536.
    // NET_EDITOR_COMMANDS - 1 is the highest command the decoder takes.
    const Case cases[] = {
        {0, -1, -1, {-1, -1}},
        {9, 40, 12, {40, 12}},
        {NET_EDITOR_COMMANDS - 1, 0, 0, {0, 0}},
        {9, 32767, 40000, {32767, 32767}},
        {9, -5, 3, {-1, 3}},
    };
    for (const Case& c : cases)
    {
        Bytes b;
        PutEditorCommand(&b, c.command, c.cx, c.cy);
        NetMessage m;
        size_t used = 0;
        std::string error;
        ASSERT_EQ(Take(b, NET_MAX_CLIENT_MESSAGE, &m, &used, &error), NetTake::message) << error;
        EXPECT_EQ(used, b.size());
        EXPECT_EQ(m.type, NET_EDITOR);
        EXPECT_EQ(m.command, c.command);
        EXPECT_EQ(m.pointer[0], c.read[0]) << c.cx;
        EXPECT_EQ(m.pointer[1], c.read[1]) << c.cy;
    }
}

TEST(Messages, PiecesOfAMessageWaitForTheRest)
{
    Bytes b;
    PutInput(&b, NetInput{1, 1, 0, 0, false});
    // Goes through every proper prefix, from no bytes at all, through those too short to hold the
    // length, to the message without its last byte. None may be taken for malformed, or a slow
    // connection would be refused.
    for (size_t n = 0; n < b.size(); n++)
    {
        // A copy of its own rather than a shorter view of b, so that a read beyond the prefix
        // leaves the allocation.
        Bytes part(b.begin(), b.begin() + (ptrdiff_t)n);
        NetMessage m;
        size_t used = 0;
        std::string error;
        EXPECT_EQ(Take(part, NET_MAX_CLIENT_MESSAGE, &m, &used, &error), NetTake::incomplete) << n;
    }
}

TEST(Messages, MalformedMessagesAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // The mark, then version, columns and rows of two bytes each: 10 bytes, the shortest hello,
    // with an empty name.
    const Bytes ok_hello = {'V', 'R', 'N', 'C', 1, 0, 80, 0, 24, 0};
    // A length over the limit must be refused at once, though only five bytes are there; answering
    // incomplete would leave the reader waiting for 4 GiB. The pointer bytes FE FF are -2, one
    // below the -1 that means none, and 00 80 are -32768. A frame of 0xFFFF x 0xFFFF has
    // 4294836225 cells, more than an int holds, so the product must not be formed in one. A base
    // exactly NET_FRAME_RING frames back is already too old.
    const Case cases[] = {
        {"empty", Raw(0, 0, {})},
        {"longer than the limit", Raw(NET_MAX_CLIENT_MESSAGE + 1, NET_INPUT, {})},
        {"announces 4 GiB", Raw(0xFFFFFFFF, NET_HELLO, {})},
        {"unknown type", Message(12, {})},
        {"type zero", Message(0, {1, 2, 3})},
        {"hello too short", Message(NET_HELLO, Bytes(ok_hello.begin(), ok_hello.end() - 1))},
        {"hello without the mark", Message(NET_HELLO, {'X', 'R', 'N', 'C', 1, 0, 80, 0, 24, 0})},
        {"hello with a name too long", [&] {
             Bytes p = ok_hello;
             // Growing the vector keeps the good 10 bytes and adds a name one byte over the bound,
             // so the name is the only fault.
             p.resize(ok_hello.size() + NET_MAX_NAME_BYTES + 1, 'n');
             return Message(NET_HELLO, p);
         }()},
        {"chat too long", Message(NET_CHAT, Bytes(NET_MAX_CHAT_BYTES + 1, 'c'))},
        {"players too short", Message(NET_PLAYERS, {3})},
        {"players too long", Message(NET_PLAYERS, {3, 0, 0})},
        {"editor command too short", Message(NET_EDITOR, {0, 0xFF, 0xFF, 0xFF})},
        {"editor command too long", Message(NET_EDITOR, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0})},
        {"editor command no editor has", Message(NET_EDITOR, {NET_EDITOR_COMMANDS, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"pointer left of the picture", Message(NET_EDITOR, {9, 0xFE, 0xFF, 0, 0})},
        {"pointer below the picture", Message(NET_EDITOR, {9, 0, 0, 0x00, 0x80})},
        {"view without its bits", Message(NET_VIEW, {})},
        {"view too long", Message(NET_VIEW, {1, 0})},
        {"view of unknown bits", Message(NET_VIEW, {4})},
        {"input too long", Message(NET_INPUT, Bytes(18, 0))},
        {"input not a number", Input(nan, 0, 0, 0)},
        {"input infinite", Input(0, inf, 0, 0)},
        {"input too strong", Input(0, 0, 5, 0)},
        {"jump neither 0 nor 1", Input(0, 0, 0, 2)},
        {"size too short", Message(NET_SIZE, {80, 0, 24})},
        {"ack too long", Message(NET_ACK, {1, 0, 0, 0, 0})},
        {"bye too long", Message(NET_BYE, Bytes(NET_MAX_REASON + 1, 'x'))},
        {"frame too short", Message(NET_FRAME, Bytes(20, 0))},
        {"frame of no cells", FrameHeader(1, 0, 0, 1, NET_FRAME_FULL)},
        {"frame over the budget", FrameHeader(1, 0, 161, 90, NET_FRAME_FULL)},
        {"frame of more cells than an int holds", FrameHeader(1, 0, 0xFFFF, 0xFFFF, NET_FRAME_FULL)},
        {"frame of unknown flags", FrameHeader(1, 0, 1, 1, 8)},
        {"frame 0", FrameHeader(0, 0, 1, 1, NET_FRAME_FULL)},
        {"whole frame with a base", FrameHeader(2, 1, 1, 1, NET_FRAME_FULL)},
        {"changes to no frame", FrameHeader(2, 0, 1, 1, 0)},
        {"changes to itself", FrameHeader(2, 2, 1, 1, 0)},
        {"changes to a later frame", FrameHeader(2, 3, 1, 1, 0)},
        {"changes to a frame no longer kept", FrameHeader(2 + NET_FRAME_RING, 2, 1, 1, 0)},
        {"edit without its bytes", Message(NET_EDIT, {1, 0, 0, 0, 1})},
        {"edit of an unknown kind", Message(NET_EDIT, {1, 0, 0, 0, 1, 99})},
        {"edit of another version", Message(NET_EDIT, {1, 0, 0, 0, 2, 13})},
        {"edit cut short", Message(NET_EDIT, {1, 0, 0, 0, 1, 12, 5, 0, 0})},
        {"edit with bytes after it", Message(NET_EDIT, {1, 0, 0, 0, 1, 13, 0})},
        {"edit longer than any", Message(NET_EDIT, Bytes(4 + EDIT_MAX_BYTES + 1, 1))},
        {"answer too short", Message(NET_ANSWER, {1, 0, 0, 0})},
        {"answer neither yes nor no", Message(NET_ANSWER, {1, 0, 0, 0, 2})},
        {"accepted without its order", Message(NET_ANSWER, {1, 0, 0, 0, 1, 1, 0, 0, 0})},
        {"refused at length", [] {
             // Sequence number 1 and a 0 for refused; the reason that follows is one byte too
             // long.
             Bytes p = {1, 0, 0, 0, 0};
             p.resize(5 + NET_MAX_REASON + 1, 'x');
             return Message(NET_ANSWER, p);
         }()},
    };
    for (const Case& c : cases)
    {
        NetMessage m;
        size_t used = 0;
        std::string error;
        // Byte 4 is the type, after the four of the length. Frames are read under the server's
        // limit and the other cases under the client's.
        EXPECT_EQ(Take(c.bytes,
                       NET_MAX_SERVER_MESSAGE > c.bytes.size() && c.bytes.size() > 4 && c.bytes[4] == NET_FRAME
                           ? NET_MAX_SERVER_MESSAGE
                           : NET_MAX_CLIENT_MESSAGE,
                       &m, &used, &error),
                  NetTake::malformed)
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(Messages, DamagedFrameBodiesAreRefused)
{
    // A frame of 4 x 2 cells: header, then the raw body as given.
    auto frame = [](uint8_t flags, Bytes body, uint32_t raw_size) {
        // The header has to pass TakeMessage, or the body would never be reached: a full frame
        // must name base 0, and changes in frame 2 need an earlier base, here 1.
        const uint8_t base = flags & NET_FRAME_FULL ? 0 : 1;
        // Frame 2, its base, input 0, 4 columns, 2 rows and the flags: 17 bytes, with the raw size
        // still to follow.
        Bytes p = {2, 0, 0, 0, base, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, flags};
        for (int i = 0; i < 4; i++)
            p.push_back((uint8_t)(raw_size >> (8 * i)));
        p.insert(p.end(), body.begin(), body.end());
        return Message(NET_FRAME, p);
    };
    // A cell takes three bytes in the body, so 8 cells take 24.
    auto cells = [](int n) { return Bytes((size_t)(3 * n), 7); };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // The body starts with the move (0, 0) and the number of runs, 1. The run skips 6 cells and
    // writes 3, which ends at 9 in a grid of 8.
    const Bytes run_past_end = cat({0, 0, 1, 6, 3}, cells(3));
    // Apart from the first case, the uncompressed bodies state their true size, so that the size
    // check does not hide the fault meant: 5 bytes of head and 3 cells are 14, and with 8 cells
    // 29. The run count in the varint case goes on into a fourth byte.
    const Case cases[] = {
        {"raw size not the body's", frame(0, cat({0, 0, 1, 0, 1}, cells(1)), 99)},
        {"run past the grid", frame(0, run_past_end, (uint32_t)run_past_end.size())},
        {"run of no cells", frame(0, {0, 0, 1, 0, 0}, 5)},
        {"fewer cells than the runs", frame(0, cat({0, 0, 1, 0, 4}, cells(3)), 14)},
        {"more cells than the runs", frame(0, cat({0, 0, 1, 0, 1}, cells(2)), 11)},
        {"varint too long", frame(0, {0, 0, 0x80, 0x80, 0x80, 0x01}, 6)},
        {"more runs than cells", frame(0, {0, 0, 9}, 3)},
        {"full frame with a move", frame(NET_FRAME_FULL, cat({1, 0, 1, 0, 8}, cells(8)), 29)},
        {"full frame of fewer cells", frame(NET_FRAME_FULL, cat({0, 0, 1, 0, 7}, cells(7)), 26)},
        {"not zlib", frame(NET_FRAME_ZLIB, {1, 2, 3, 4, 5, 6}, 10)},
    };
    FrameCoder* coder = CreateFrameCoder();
    // Exactly the 4 x 2 cells of the frame, so that a write past the grid leaves the allocation.
    std::vector<AnsiCell> grid(8);
    for (const Case& c : cases)
    {
        NetMessage m;
        size_t used = 0;
        std::string error;
        // Taking the message must succeed: it checks the header, and the damage in the body is
        // left for ApplyFrame to find.
        ASSERT_EQ(Take(c.bytes, NET_MAX_SERVER_MESSAGE, &m, &used, &error), NetTake::message) << c.what << error;
        Bytes body(m.body, m.body + m.body_size);  // exactly the body: reads beyond show
        m.body = body.data();
        // The client is said to hold a 4 x 2 frame, so a missing base or another size cannot be
        // the reason for the refusal.
        EXPECT_FALSE(ApplyFrame(coder, m, true, 4, 2, grid.data(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    DeleteFrameCoder(coder);
}
}  // namespace
