// An edit's bytes: the bounds of every field, the encoder and the decoder
// that refuses anything the encoder would not write.
#include <cstring>

#include "edit/edit_internal.h"

namespace {

// Hands back false so a check can refuse and return in one statement. why may be null, as it is
// from EncodeEdit, and the reason is then dropped.
bool Refuse(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

bool IsBrush(EditKind k)
{
    return k >= EditKind::Raise && k <= EditKind::Paint;
}

// Turn to Delete, 9 to 12. Place is an instance kind too but names no existing instance, so it
// lies outside.
bool UsesId(EditKind k)
{
    return k >= EditKind::Turn && k <= EditKind::Delete;
}

bool InRange(int64_t v, int64_t lo, int64_t hi)
{
    return v >= lo && v <= hi;
}

// Counts bytes, not characters. The upper bound also lets the length fit the single byte
// EncodeEdit writes before the name.
bool ValidMeshName(const std::string& name, std::string* why)
{
    if (name.empty() || name.size() > size_t(EDIT_MAX_MESH_NAME))
        return Refuse(why, "a mesh name has 1 to " + std::to_string(EDIT_MAX_MESH_NAME) + " bytes");
    if (name == "." || name == "..")
        return Refuse(why, "a mesh name is a plain file name");
    // Read as unsigned char: where char is signed, the bytes of a UTF-8 name from 0x80 up would be
    // negative and fall under 0x20.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F)
            return Refuse(why, "a mesh name is a plain file name without control characters");
    return true;
}

// Appends numbers low byte first by shifting, so the bytes do not depend on the machine's own
// order: U16 of 0x1234 gives 34 then 12.
class Writer
{
public:
    void U8(uint8_t v) { out_.push_back(char(v)); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            U8(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void Bytes(const std::string& s) { out_ += s; }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// Walks borrowed bytes, which must outlive it. Each read checks that its whole field is left
// before touching it; a failed read leaves the position where it was and returns false.
class Reader
{
public:
    Reader(const uint8_t* b, size_t n) : b_(b), n_(n) {}
    bool U8(uint8_t* v)
    {
        if (at_ + 1 > n_)
            return false;
        *v = b_[at_++];
        return true;
    }
    bool U16(uint16_t* v)
    {
        if (at_ + 2 > n_)
            return false;
        *v = uint16_t(b_[at_] | b_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool U32(uint32_t* v)
    {
        if (at_ + 4 > n_)
            return false;
        *v = 0;
        // Widened before the shift: a byte promotes to int, and 0x80 << 24 would run into its sign
        // bit.
        for (int i = 0; i < 4; i++)
            *v |= uint32_t(b_[at_ + i]) << (8 * i);
        at_ += 4;
        return true;
    }
    bool I32(int32_t* v)
    {
        uint32_t u;
        if (!U32(&u))
            return false;
        *v = int32_t(u);
        return true;
    }
    bool Bytes(size_t len, std::string* s)
    {
        if (at_ + len > n_)
            return false;
        s->assign(reinterpret_cast<const char*>(b_ + at_), len);
        at_ += len;
        return true;
    }
    bool AtEnd() const { return at_ == n_; }

private:
    const uint8_t* b_;
    size_t n_;
    size_t at_ = 0;
};

}  // namespace

// Looks only at the fields the kind uses. z, angle and height have no check because every value of
// their type is allowed. It knows nothing of the terrain or world; CheckEdit asks about those
// afterwards.
bool ValidEdit(const Edit& e, std::string* why)
{
    const EditKind k = e.kind;
    if (k < EditKind::Raise || k > EditKind::Redo)
        return Refuse(why, "no edit of kind " + std::to_string(int(k)));
    if (IsBrush(k))
    {
        if (!InRange(e.x, -EDIT_MAX_POSITION, EDIT_MAX_POSITION) ||
            !InRange(e.y, -EDIT_MAX_POSITION, EDIT_MAX_POSITION))
            return Refuse(why, "the brush lies beyond the terrain's reach");
        if (!InRange(e.radius, 1, EDIT_MAX_RADIUS))
            return Refuse(why, "a brush radius is 1 to " + std::to_string(EDIT_MAX_RADIUS));
        if (k == EditKind::Paint)
        {
            if (e.mask == 0)
                return Refuse(why, "a paint brush writes some bits");
            // Value 0x0102 with mask 0x00FF leaves 0x0100 and is refused. ApplyPaint would drop
            // such bits, so two different edits would paint the same.
            if (e.value & ~e.mask)
                return Refuse(why, "a paint value has bits outside its mask");
            return true;
        }
        // Smooth stops at 256 because ApplyHeights shifts strength times weight right by 8: 256 at
        // full weight 65536 gives 65536, the whole way to the mean, and more would overshoot it.
        const int most = k == EditKind::Smooth ? 256 : EDIT_MAX_STRENGTH;
        if (!InRange(e.strength, 1, most))
            return Refuse(why, "a brush strength is 1 to " + std::to_string(most));
        return true;
    }
    if (k == EditKind::AddPatch || k == EditKind::DeletePatch)
    {
        if (!InRange(e.x, -EDIT_MAX_PATCH, EDIT_MAX_PATCH) || !InRange(e.y, -EDIT_MAX_PATCH, EDIT_MAX_PATCH))
            return Refuse(why, "the patch lies beyond the terrain's reach");
        return true;
    }
    // No return here on success, unlike the kinds above: Place still has its name and scale to
    // check, Move its id.
    if (k == EditKind::Place || k == EditKind::Move)
    {
        if (!InRange(e.x, -EDIT_MAX_POSITION, EDIT_MAX_POSITION) ||
            !InRange(e.y, -EDIT_MAX_POSITION, EDIT_MAX_POSITION))
            return Refuse(why, "the position lies beyond the terrain's reach");
    }
    if (k == EditKind::Place && !ValidMeshName(e.mesh, why))
        return false;
    if ((k == EditKind::Place || k == EditKind::Scale) && !InRange(e.scale, EDIT_MIN_SCALE, EDIT_MAX_SCALE))
        return Refuse(why, "a scale is " + std::to_string(EDIT_MIN_SCALE) + " to " + std::to_string(EDIT_MAX_SCALE) +
                               " (256 keeps the size)");
    // NO_INSTANCE is what GetInstanceId answers for an unknown instance, so it cannot serve as a
    // number. Whether the id is live is not asked here.
    if (UsesId(k) && e.id == NO_INSTANCE)
        return Refuse(why, "no instance has that number");
    return true;
}

bool ValidAuthor(std::string_view author, std::string* why)
{
    if (author.size() > size_t(EDIT_MAX_AUTHOR))
        return Refuse(why, "an author's name has at most " + std::to_string(EDIT_MAX_AUTHOR) + " bytes");
    for (unsigned char c : author)
        if (c < 0x20 || c == 0x7F)
            return Refuse(why, "an author's name holds a control character");
    return true;
}

std::string EncodeEdit(const Edit& e)
{
    // Empty cannot be mistaken for an edit, since even Undo takes two bytes, version and kind.
    if (!ValidEdit(e, nullptr))
        return {};
    Writer w;
    w.U8(EDIT_VERSION);
    w.U8(uint8_t(e.kind));
    switch (e.kind)
    {
    case EditKind::Raise:
    case EditKind::Lower:
    case EditKind::Flatten:
    case EditKind::Smooth:
    case EditKind::Paint:
        w.I32(e.x);
        w.I32(e.y);
        w.U16(e.radius);
        if (e.kind == EditKind::Paint)
        {
            w.U16(e.value);
            w.U16(e.mask);
        }
        else
        {
            w.U16(e.strength);
            if (e.kind == EditKind::Flatten)
                w.U16(e.height);
        }
        break;
    case EditKind::AddPatch:
        w.I32(e.x);
        w.I32(e.y);
        w.U16(e.height);
        break;
    case EditKind::DeletePatch:
        w.I32(e.x);
        w.I32(e.y);
        break;
    case EditKind::Place:
        // The cast loses nothing, as ValidEdit held the name to 64 bytes. With a name that long
        // Place comes to 2 + 1 + 64 + 12 + 4 = 83 bytes, which is EDIT_MAX_BYTES.
        w.U8(uint8_t(e.mesh.size()));
        w.Bytes(e.mesh);
        w.I32(e.x);
        w.I32(e.y);
        w.I32(e.z);
        w.U16(e.angle);
        w.U16(e.scale);
        break;
    case EditKind::Turn:
        w.U32(e.id);
        w.U16(e.angle);
        break;
    case EditKind::Scale:
        w.U32(e.id);
        w.U16(e.scale);
        break;
    case EditKind::Move:
        w.U32(e.id);
        w.I32(e.x);
        w.I32(e.y);
        w.I32(e.z);
        break;
    case EditKind::Delete: w.U32(e.id); break;
    case EditKind::Undo:
    case EditKind::Redo: break;
    }
    return w.Take();
}

// Fills a local edit and moves it to out only after every check, so a refusal leaves out as it
// was.
bool DecodeEdit(const void* bytes, size_t size, Edit* out, std::string* why)
{
    if (!bytes && size)
        return Refuse(why, "no bytes");
    if (size > EDIT_MAX_BYTES)
        return Refuse(why,
                      "an edit has at most " + std::to_string(EDIT_MAX_BYTES) + " bytes, not " + std::to_string(size));
    Reader r(static_cast<const uint8_t*>(bytes), size);
    uint8_t version, kind;
    if (!r.U8(&version) || !r.U8(&kind))
        return Refuse(why, "an edit too short for its version and kind");
    if (version != EDIT_VERSION)
        return Refuse(why, "edits of version " + std::to_string(version) + " are not known (this is version " +
                               std::to_string(EDIT_VERSION) + ")");
    if (kind < uint8_t(EditKind::Raise) || kind > uint8_t(EditKind::Redo))
        return Refuse(why, "no edit of kind " + std::to_string(kind));
    // Fields the kind does not encode keep their defaults, such as scale 256 for a Turn.
    Edit e;
    e.kind = EditKind(kind);
    bool ok = true;
    switch (e.kind)
    {
    case EditKind::Raise:
    case EditKind::Lower:
    case EditKind::Flatten:
    case EditKind::Smooth:
    case EditKind::Paint:
        // The && chain sets the order of the reads, which must match EncodeEdit's, and stops at
        // the first field that does not fit.
        ok = r.I32(&e.x) && r.I32(&e.y) && r.U16(&e.radius);
        if (e.kind == EditKind::Paint)
            ok = ok && r.U16(&e.value) && r.U16(&e.mask);
        else
            ok = ok && r.U16(&e.strength) && (e.kind != EditKind::Flatten || r.U16(&e.height));
        break;
    case EditKind::AddPatch: ok = r.I32(&e.x) && r.I32(&e.y) && r.U16(&e.height); break;
    case EditKind::DeletePatch: ok = r.I32(&e.x) && r.I32(&e.y); break;
    case EditKind::Place: {
        uint8_t len;
        ok = r.U8(&len) && r.Bytes(len, &e.mesh) && r.I32(&e.x) && r.I32(&e.y) && r.I32(&e.z) && r.U16(&e.angle) &&
             r.U16(&e.scale);
        break;
    }
    case EditKind::Turn: ok = r.U32(&e.id) && r.U16(&e.angle); break;
    case EditKind::Scale: ok = r.U32(&e.id) && r.U16(&e.scale); break;
    case EditKind::Move: ok = r.U32(&e.id) && r.I32(&e.x) && r.I32(&e.y) && r.I32(&e.z); break;
    case EditKind::Delete: ok = r.U32(&e.id); break;
    case EditKind::Undo:
    case EditKind::Redo: break;
    }
    if (!ok)
        return Refuse(why, "an edit cut short");
    // With this and ValidEdit below, accepted bytes are exactly what EncodeEdit gives for the
    // edit, so an edit has one form.
    if (!r.AtEnd())
        return Refuse(why, "bytes after the edit's last field");
    if (!ValidEdit(e, why))
        return false;
    *out = std::move(e);
    return true;
}
