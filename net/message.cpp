// Messages of the wire: decoding one from received bytes, checked against
// what each type may hold, and the encoders of the small ones.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "edit/edit.h"
#include "net/net.h"
#include "net/wire.h"

namespace {
// Four bare characters with no terminating zero, so they are compared and copied by count, not
// handled as a C string.
constexpr uint8_t MAGIC[4] = {'V', 'R', 'N', 'C'};
// The fixed fields before a frame's body: three u32 (12), two u16 (4), the flags byte (1) and the
// raw size (4) make 21.
constexpr size_t FRAME_HEADER = 21;

// Text cut to at most limit bytes, at a code point.
void AddText(std::vector<uint8_t>* out, std::string_view text, size_t limit)
{
    // The same limit serves for code points and bytes: a code point takes at least one byte, so
    // the byte limit is the one that binds.
    const std::string cut = CutText(text, (int)limit, limit);
    out->insert(out->end(), cut.begin(), cut.end());
}

// Both ends count: 4 and -4 pass, while NaN and the infinities do not.
bool IsForce(float f)
{
    return std::isfinite(f) && std::fabs(f) <= NET_MAX_FORCE;
}

// Checks the payload of a known type and fills msg; false with *error.
bool ReadPayload(uint8_t type, const uint8_t* p, size_t n, NetMessage* msg, std::string* error)
{
    // Returns false itself, so that a case can set the error and leave in one statement.
    auto wrong_size = [&](const char* what) {
        *error = std::string(what) + " message of " + std::to_string(n) + " payload bytes";
        return false;
    };
    *msg = NetMessage{};
    // Set before the type is known to be valid, and the fields are filled before their ranges are
    // checked, so msg means something only when the result is true.
    msg->type = (NetType)type;
    switch (type)
    {
    case NET_HELLO:
        // The size is checked before any byte is read. Ten bytes are the mark and three u16, so
        // exactly 10 is a hello with an empty name.
        if (n < 10 || n > 10 + (size_t)NET_MAX_NAME_BYTES)
            return wrong_size("hello");
        if (std::memcmp(p, MAGIC, 4) != 0)
        {
            *error = "hello without the protocol's mark";
            return false;
        }
        // Any version passes here; comparing it with NET_VERSION is left to the caller.
        msg->version = GetU16(p + 4);
        msg->columns = GetU16(p + 6);
        msg->rows = GetU16(p + 8);
        msg->body = p + 10;
        msg->body_size = n - 10;
        return true;
    case NET_INPUT:
        // One u32, three floats and the jump byte: 4 + 12 + 1.
        if (n != 17)
            return wrong_size("input");
        msg->input.seq = GetU32(p);
        msg->input.x_force = GetF32(p + 4);
        msg->input.y_force = GetF32(p + 8);
        msg->input.torque = GetF32(p + 12);
        // The jump byte is tested raw, so 2 is refused rather than read as true.
        if (p[16] > 1 || !IsForce(msg->input.x_force) || !IsForce(msg->input.y_force) || !IsForce(msg->input.torque))
        {
            *error = "input out of range";
            return false;
        }
        msg->input.jump = p[16] == 1;
        return true;
    case NET_SIZE:
        if (n != 4)
            return wrong_size("size");
        msg->columns = GetU16(p);
        msg->rows = GetU16(p + 2);
        return true;
    case NET_ACK:
        if (n != 4)
            return wrong_size("ack");
        msg->seq = GetU32(p);
        return true;
    case NET_FRAME:
        if (n < FRAME_HEADER)
            return wrong_size("frame");
        msg->seq = GetU32(p);
        msg->base = GetU32(p + 4);
        msg->input_seq = GetU32(p + 8);
        msg->width = GetU16(p + 12);
        msg->height = GetU16(p + 14);
        msg->flags = p[16];
        msg->raw_size = GetU32(p + 17);
        msg->body = p + FRAME_HEADER;
        msg->body_size = n - FRAME_HEADER;
        // The product is taken in 64 bits because 65535 x 65535 does not fit an int. Flag bits
        // beyond 1 and 2 are refused, and so is seq 0, which stands for no frame.
        if (msg->width < 1 || msg->height < 1 || (int64_t)msg->width * msg->height > NET_MAX_CELLS ||
            (msg->flags & ~3) != 0 || msg->seq == 0)
        {
            *error = "frame header out of range";
            return false;
        }
        // A whole frame has no base; changes have one of the frames kept
        // before them.
        if ((msg->flags & NET_FRAME_FULL)
                ? msg->base != 0
                : msg->base == 0 || msg->base >= msg->seq || msg->seq - msg->base >= (uint32_t)NET_FRAME_RING)
        {
            *error = "frame base out of range";
            return false;
        }
        // A change frame that gets here has a base 1 to 7 frames back: frame 10 may change 3 to 9,
        // but base 2 gives 10 - 2 = 8, the ring's size, and is refused. Testing base >= seq first
        // keeps the unsigned difference from wrapping.
        return true;
    case NET_BYE:
        if (n > (size_t)NET_MAX_REASON)
            return wrong_size("bye");
        msg->body = p;
        msg->body_size = n;
        return true;
    case NET_EDIT: {
        if (n < 4 + 2 || n > 4 + EDIT_MAX_BYTES)
            return wrong_size("edit");
        msg->seq = GetU32(p);
        msg->body = p + 4;
        msg->body_size = n - 4;
        // Decoded only to prove the bytes are an edit; the result is dropped, and msg carries the
        // bytes themselves.
        Edit edit;
        std::string why;
        if (!DecodeEdit(msg->body, msg->body_size, &edit, &why))
        {
            *error = "edit: " + why;
            return false;
        }
        return true;
    }
    case NET_ANSWER:
        // n < 5 comes first because p[4] is read next. An acceptance is exactly 4 + 1 + 8 = 13
        // bytes, a refusal 5 to 205, its reason possibly empty.
        if (n < 5 || (p[4] == 1 ? n != 13 : n > 5 + (size_t)NET_MAX_REASON))
            return wrong_size("answer");
        if (p[4] > 1)
        {
            *error = "answer neither accepted nor refused";
            return false;
        }
        msg->seq = GetU32(p);
        msg->accepted = p[4] == 1;
        // Low half first. The high half is widened before the shift, as a 32-bit value cannot be
        // shifted by 32: halves 2 and 1 give 4294967298.
        if (msg->accepted)
            msg->order = (uint64_t)GetU32(p + 5) | (uint64_t)GetU32(p + 9) << 32;
        else
        {
            msg->body = p + 5;
            msg->body_size = n - 5;
        }
        return true;
    case NET_CHAT:
        if (n > (size_t)NET_MAX_CHAT_BYTES)
            return wrong_size("chat");
        msg->body = p;
        msg->body_size = n;
        return true;
    case NET_PLAYERS:
        if (n != 2)
            return wrong_size("players");
        msg->players = GetU16(p);
        return true;
    case NET_EDITOR:
        if (n != 5)
            return wrong_size("editor");
        msg->command = p[0];
        // The cast through int16_t brings the sign back: 65535 on the wire is -1, no pointer.
        msg->pointer[0] = (int16_t)GetU16(p + 1);
        msg->pointer[1] = (int16_t)GetU16(p + 3);
        if (msg->command >= NET_EDITOR_COMMANDS || msg->pointer[0] < -1 || msg->pointer[1] < -1)
        {
            *error = "editor command out of range";
            return false;
        }
        return true;
    case NET_VIEW:
        if (n != 1)
            return wrong_size("view");
        if (p[0] & ~NET_VIEW_ALL)
        {
            *error = "view with unknown bits";
            return false;
        }
        msg->view = p[0];
        return true;
    default: *error = "message of unknown type " + std::to_string(type); return false;
    }
}
}  // namespace

// Callers can run this over a growing buffer, moving on by *used after each message. *used is
// written only for a whole, valid message, and *error only for a malformed one; while the result
// is incomplete, msg is untouched.
NetTake TakeMessage(const uint8_t* data, size_t size, uint32_t max_length, NetMessage* msg, size_t* used,
                    std::string* error)
{
    if (size < 4)
        return NetTake::incomplete;
    uint32_t length = GetU32(data);
    // The length counts the type byte, so the least is 1; a 0 let through would make length - 1
    // below wrap around.
    if (length == 0)
    {
        *error = "empty message";
        return NetTake::malformed;
    }
    // Judged from the four length bytes alone, so an oversized message is refused without waiting
    // for the rest of it.
    if (length > max_length)
    {
        *error = "message of " + std::to_string(length) + " bytes, more than " + std::to_string(max_length);
        return NetTake::malformed;
    }
    // Subtracting is sound since size is at least 4 here, whereas 4 + length could wrap in 32
    // bits.
    if (size - 4 < length)
        return NetTake::incomplete;
    // The payload starts after the length and the type. An ACK has length 5, so 4 payload bytes
    // are read and 9 bytes used.
    if (!ReadPayload(data[4], data + 5, length - 1, msg, error))
        return NetTake::malformed;
    *used = 4 + (size_t)length;
    return NetTake::message;
}

// As in every encoder here, the position BeginMessage returns goes back to EndMessage, and the
// payload is appended between the two calls.
void PutHello(std::vector<uint8_t>* out, uint16_t version, int columns, int rows, std::string_view name)
{
    size_t at = BeginMessage(out, NET_HELLO);
    out->insert(out->end(), MAGIC, MAGIC + 4);
    AddU16(out, version);
    // Clamped before the cast, which would otherwise wrap: 70000 goes out as 65535, not 4464, and
    // a negative size as 0.
    AddU16(out, (uint16_t)(columns < 0 ? 0 : columns > 65535 ? 65535 : columns));
    AddU16(out, (uint16_t)(rows < 0 ? 0 : rows > 65535 ? 65535 : rows));
    AddText(out, name, (size_t)NET_MAX_NAME_BYTES);
    EndMessage(out, at);
}

// The forces go out as given; ReadPayload refuses any beyond NET_MAX_FORCE, so the caller keeps
// them in range.
void PutInput(std::vector<uint8_t>* out, const NetInput& input)
{
    size_t at = BeginMessage(out, NET_INPUT);
    AddU32(out, input.seq);
    AddF32(out, input.x_force);
    AddF32(out, input.y_force);
    AddF32(out, input.torque);
    AddU8(out, input.jump ? 1 : 0);
    EndMessage(out, at);
}

void PutSize(std::vector<uint8_t>* out, int columns, int rows)
{
    size_t at = BeginMessage(out, NET_SIZE);
    AddU16(out, (uint16_t)(columns < 0 ? 0 : columns > 65535 ? 65535 : columns));
    AddU16(out, (uint16_t)(rows < 0 ? 0 : rows > 65535 ? 65535 : rows));
    EndMessage(out, at);
}

void PutAck(std::vector<uint8_t>* out, uint32_t seq)
{
    size_t at = BeginMessage(out, NET_ACK);
    AddU32(out, seq);
    EndMessage(out, at);
}

// The reason must be a zero-terminated string, not null, as its length is measured here.
void PutBye(std::vector<uint8_t>* out, const char* reason)
{
    size_t at = BeginMessage(out, NET_BYE);
    size_t n = std::strlen(reason);
    if (n > (size_t)NET_MAX_REASON)
        n = (size_t)NET_MAX_REASON;
    out->insert(out->end(), reason, reason + n);
    EndMessage(out, at);
}

// The edit's bytes are neither checked nor cut, so they must be a whole encoded edit: ReadPayload
// refuses what does not decode.
void PutEdit(std::vector<uint8_t>* out, uint32_t seq, std::string_view edit)
{
    size_t at = BeginMessage(out, NET_EDIT);
    AddU32(out, seq);
    out->insert(out->end(), edit.begin(), edit.end());
    EndMessage(out, at);
}

// Only one of order and reason is sent: the order when accepted, the reason when refused.
void PutAnswer(std::vector<uint8_t>* out, uint32_t seq, bool accepted, uint64_t order, std::string_view reason)
{
    size_t at = BeginMessage(out, NET_ANSWER);
    AddU32(out, seq);
    AddU8(out, accepted ? 1 : 0);
    if (accepted)
    {
        AddU32(out, (uint32_t)order);
        AddU32(out, (uint32_t)(order >> 32));
    }
    else
        out->insert(out->end(), reason.begin(),
                    reason.begin() + (ptrdiff_t)std::min(reason.size(), (size_t)NET_MAX_REASON));
    EndMessage(out, at);
}

void PutChat(std::vector<uint8_t>* out, std::string_view line)
{
    size_t at = BeginMessage(out, NET_CHAT);
    AddText(out, line, (size_t)NET_MAX_CHAT_BYTES);
    EndMessage(out, at);
}

void PutPlayers(std::vector<uint8_t>* out, int players)
{
    size_t at = BeginMessage(out, NET_PLAYERS);
    AddU16(out, (uint16_t)(players < 0 ? 0 : players > 65535 ? 65535 : players));
    EndMessage(out, at);
}

void PutEditorCommand(std::vector<uint8_t>* out, uint8_t command, int cx, int cy)
{
    size_t at = BeginMessage(out, NET_EDITOR);
    AddU8(out, command);
    // Clamped to what an i16 holds, with -1 as the floor because ReadPayload refuses anything
    // lower: -5 goes out as -1, 40000 as 32767.
    for (int v : {cx, cy})
        AddU16(out, (uint16_t)(int16_t)(v < -1 ? -1 : v > 32767 ? 32767 : v));
    EndMessage(out, at);
}

void PutView(std::vector<uint8_t>* out, uint8_t bits)
{
    size_t at = BeginMessage(out, NET_VIEW);
    // Unknown bits are dropped because ReadPayload refuses a view that has them: 7 goes out as 3.
    out->push_back((uint8_t)(bits & NET_VIEW_ALL));
    EndMessage(out, at);
}
