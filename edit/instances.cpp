// The instance edits: placing, turning, scaling, moving and deleting by
// number, the images undo keeps of instances, and the world laid out in
// number order with its tree rebuilt.
#include <cmath>
#include <cstring>

#include "edit/edit_internal.h"
#include "world/mesh.h"

namespace {

bool Refuse(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

// The sum of a power series up to the term below 1e-17 of the first: x in
// [0, pi/4], so the terms fall fast.
double SinSeries(double x)
{
    const double x2 = x * x;
    double term = x, sum = x;
    // Each term comes from the one before: for k = 1 the factor is -x2 / (2 * 3), giving -x^3/6,
    // and for k = 2 it is -x2 / (4 * 5), giving x^5/120.
    for (int k = 1; k <= 12; k++)
    {
        term = -term * x2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double CosSeries(double x)
{
    const double x2 = x * x;
    double term = 1, sum = 1;
    for (int k = 1; k <= 12; k++)
    {
        term = -term * x2 / double((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

// The turn's rotation about z applied to the 3 x 3 part of tm (columns 0..2).
void TurnLinear(double tm[16], double c, double s)
{
    for (int col = 0; col < 3; col++)
    {
        // Both values are read before either is written, as each new one needs both old ones. A
        // quarter turn, c = 0 and s = 1, takes (x, y) to (-y, x). The z parts and the position
        // stay as they are.
        const double x = tm[4 * col], y = tm[4 * col + 1];
        tm[4 * col] = c * x - s * y;
        tm[4 * col + 1] = s * x + c * y;
    }
}

// The squared lengths of the three axes of the transform.
void AxisLengths(const double tm[16], double out[3])
{
    for (int col = 0; col < 3; col++)
        out[col] = tm[4 * col] * tm[4 * col] + tm[4 * col + 1] * tm[4 * col + 1] + tm[4 * col + 2] * tm[4 * col + 2];
}

// Works on squared lengths and so needs no square root: each axis must be between 1 /
// EDIT_MAX_INSTANCE_SCALE and EDIT_MAX_INSTANCE_SCALE long. The test is written as a negation so
// that a NaN length fails it.
bool SizeFits(const double tm[16])
{
    double len[3];
    AxisLengths(tm, len);
    const double most = EDIT_MAX_INSTANCE_SCALE * EDIT_MAX_INSTANCE_SCALE;
    for (double l : len)
        if (!(l <= most && l * most >= 1.0))
            return false;
    return true;
}

double Sixteenths(int32_t v)
{
    return double(v) / 16.0;
}

// Builds the matrix column by column: the turned and scaled axes first, the position in elements
// 12 to 14. A scale of 512 gives k = 2, and an x of 24 gives 1.5.
void PlaceTransform(const Edit& e, double tm[16])
{
    double c, s;
    TurnCosSin(e.angle, &c, &s);
    const double k = double(e.scale) / 256.0;
    const double m[16] = {c * k,           s * k,           0, 0, -s * k, c * k, 0, 0, 0, 0, k, 0, Sixteenths(e.x),
                          Sixteenths(e.y), Sixteenths(e.z), 1};
    memcpy(tm, m, sizeof m);
}

// The transform the edit gives instance inst.
void EditedTransform(const Edit& e, Inst* inst, double tm[16])
{
    GetInstTM(inst, tm);
    // Turn and Scale work on what the instance already has, so a scale of 512 given twice makes it
    // four times as large. Move sets the position outright and is not an offset.
    switch (e.kind)
    {
    case EditKind::Turn: {
        double c, s;
        TurnCosSin(e.angle, &c, &s);
        TurnLinear(tm, c, s);
        break;
    }
    case EditKind::Scale: {
        const double k = double(e.scale) / 256.0;
        for (int col = 0; col < 3; col++)
            for (int row = 0; row < 3; row++)
                tm[4 * col + row] *= k;
        break;
    }
    case EditKind::Move:
        tm[12] = Sixteenths(e.x);
        tm[13] = Sixteenths(e.y);
        tm[14] = Sixteenths(e.z);
        break;
    default: break;
    }
}

// Keeps by_id and id_of as inverses of each other; an instance entered in just one would break the
// lookups. Numbers skipped when the table grows hold null, which reads as no instance.
void Register(EditState* s, uint32_t id, Inst* inst)
{
    if (s->by_id.size() <= id)
        s->by_id.resize(size_t(id) + 1, nullptr);
    s->by_id[id] = inst;
    s->id_of[inst] = id;
}

// The number must hold an instance. Its slot is emptied but by_id does not shrink, so
// GetNextInstanceId does not hand the number out again. Callers forget before they delete, so no
// entry is left pointing at a deleted instance.
void Forget(EditState* s, uint32_t id)
{
    Inst* inst = s->by_id[id];
    s->id_of.erase(inst);
    s->by_id[id] = nullptr;
}

}  // namespace

void TurnCosSin(uint16_t angle, double* c, double* s)
{
    // Quadrant, then the nearer of the angle and its complement, so the
    // series only ever sees [0, pi/4].
    constexpr double kUnit = 6.283185307179586476925286766559 / 65536.0;
    // The top two bits give the quadrant and the lower 14 the angle within it, 16384 units to a
    // quarter turn. For 24576, quadrant is 1 and rest is 8192, an eighth of a turn, so cs and sn
    // are both about 0.7071 and the result is c = -0.7071, s = 0.7071.
    const int quadrant = angle >> 14;
    const int rest = angle & 0x3FFF;
    double cs, sn;
    if (rest <= 8192)
    {
        cs = CosSeries(rest * kUnit);
        sn = SinSeries(rest * kUnit);
    }
    else
    {
        // Past the eighth of a turn, sine and cosine trade places on the complement: a rest of
        // 12288 uses 4096, and the sine of that is the cosine wanted.
        cs = SinSeries((16384 - rest) * kUnit);
        sn = CosSeries((16384 - rest) * kUnit);
    }
    switch (quadrant)
    {
    case 0: *c = cs, *s = sn; break;
    case 1: *c = -sn, *s = cs; break;
    case 2: *c = -cs, *s = -sn; break;
    default: *c = sn, *s = -cs; break;
    }
}

Mesh* FindMesh(World* w, const std::string& name)
{
    for (Mesh* m = GetFirstMesh(w); m; m = GetNextMesh(m))
    {
        char buf[EDIT_MAX_MESH_NAME + 2];
        const int len = GetMeshName(m, buf, sizeof buf);
        // The length is expected to be one more than the number of characters, so "tree" matches
        // at 5, and a longer name that merely begins with it does not. If two meshes share a name,
        // the first in the world's order wins.
        if (len == int(name.size()) + 1 && memcmp(buf, name.data(), name.size()) == 0)
            return m;
    }
    return nullptr;
}

// For a number without an instance, the image holds just the number and present = false; putting
// such an image back deletes whatever has that number. The named flag keeps an instance without a
// name apart from one with an empty name.
InstImage TakeInstImage(const EditState* s, uint32_t id)
{
    InstImage im{};
    im.id = id;
    Inst* inst = GetInstance(s, id);
    im.present = inst != nullptr;
    if (!inst)
        return im;
    im.mesh = GetInstMesh(inst);
    GetInstTM(inst, im.tm);
    im.flags = GetInstFlags(inst);
    int len;
    const char* name = GetInstName(inst, &len);
    im.named = name != nullptr;
    if (name)
        im.name.assign(name, size_t(len));
    return im;
}

// Transforms are compared bit by bit, so there is no tolerance: 0.0 and -0.0 count as different.
// Two absent images with the same number are equal whatever else they hold.
bool SameInst(const InstImage& a, const InstImage& b)
{
    if (a.id != b.id || a.present != b.present)
        return false;
    if (!a.present)
        return true;
    return a.mesh == b.mesh && memcmp(a.tm, b.tm, sizeof a.tm) == 0 && a.flags == b.flags && a.named == b.named &&
           a.name == b.name;
}

void PutInstImages(EditState* s, const std::vector<InstImage>& images)
{
    for (const InstImage& im : images)
    {
        Inst* inst = GetInstance(s, im.id);
        if (!im.present)
        {
            if (inst)
            {
                Forget(s, im.id);
                DeleteInst(inst);
            }
            continue;
        }
        // With mesh and flags unchanged, setting the transform is enough, and the instance keeps
        // its pointer and its entries in both tables.
        if (inst && GetInstMesh(inst) == im.mesh && GetInstFlags(inst) == im.flags)
        {
            SetInstTM(inst, im.tm);
            continue;
        }
        // Otherwise the instance is deleted and made anew under its old number. Its pointer may
        // change, so anything kept across an undo should hold the number.
        if (inst)
        {
            Forget(s, im.id);
            DeleteInst(inst);
        }
        inst = CreateInst(im.mesh, im.flags, im.tm, im.named ? im.name.data() : nullptr, int(im.name.size()));
        Register(s, im.id, inst);
    }
    // One rebuild serves the whole batch, after the last image is in.
    RebuildInOrder(s);
}

// Lists the live instances by rising number and skips the empty slots. The order is set before the
// tree is built, so the tree follows from the numbers and not from the order in which instances
// were made or remade.
void RebuildInOrder(EditState* s)
{
    std::vector<Inst*> order;
    order.reserve(s->id_of.size());
    for (Inst* inst : s->by_id)
        if (inst)
            order.push_back(inst);
    OrderWorld(s->world, order);
    RebuildWorld(s->world, false);
}

bool CheckInstanceEdit(EditState* s, const Edit& e, std::string* why)
{
    if (!s->world)
        return Refuse(why, "there is no world");
    if (e.kind == EditKind::Place)
    {
        if (!FindMesh(s->world, e.mesh))
            return Refuse(why, "no mesh is named " + e.mesh);
        // Deleted numbers are not reused, so this can happen while few instances are alive.
        if (GetNextInstanceId(s) == NO_INSTANCE)
            return Refuse(why, "every instance number is taken");
        double tm[16];
        PlaceTransform(e, tm);
        if (!SizeFits(tm))
            return Refuse(why, "the instance would be too large or too small");
        return true;
    }
    Inst* inst = GetInstance(s, e.id);
    if (!inst)
        return Refuse(why, "no instance has the number " + std::to_string(e.id));
    // Only a scale needs the size test here: a turn keeps the axis lengths, a move writes just the
    // position, and a delete has no new transform.
    if (e.kind == EditKind::Scale)
    {
        double tm[16];
        EditedTransform(e, inst, tm);
        if (!SizeFits(tm))
            return Refuse(why, "the instance would be too large or too small");
    }
    return true;
}

// CheckInstanceEdit must have passed on the same state, since the mesh and the instance looked up
// here are not tested for null.
void ApplyInstanceEdit(EditState* s, const Edit& e, std::vector<InstImage>* before, std::vector<InstImage>* after)
{
    // A placement's number is picked before Register makes the table longer. The image taken under
    // it is therefore absent, and putting that back removes the new instance.
    const uint32_t id = e.kind == EditKind::Place ? GetNextInstanceId(s) : e.id;
    before->push_back(TakeInstImage(s, id));
    switch (e.kind)
    {
    case EditKind::Place: {
        double tm[16];
        PlaceTransform(e, tm);
        Register(s, id, CreateInst(FindMesh(s->world, e.mesh), INST_USE_TREE, tm, nullptr, 0));
        break;
    }
    case EditKind::Delete: {
        Inst* inst = GetInstance(s, id);
        Forget(s, id);
        DeleteInst(inst);
        break;
    }
    default: {
        Inst* inst = GetInstance(s, id);
        double tm[16];
        EditedTransform(e, inst, tm);
        SetInstTM(inst, tm);
        break;
    }
    }
    after->push_back(TakeInstImage(s, id));
    RebuildInOrder(s);
}

Inst* GetInstance(const EditState* s, uint32_t id)
{
    return s && id < s->by_id.size() ? s->by_id[id] : nullptr;
}

uint32_t GetInstanceId(const EditState* s, const Inst* inst)
{
    if (!s || !inst)
        return NO_INSTANCE;
    auto found = s->id_of.find(inst);
    return found == s->id_of.end() ? NO_INSTANCE : found->second;
}

uint32_t GetNextInstanceId(const EditState* s)
{
    // The next number is the table's length, gaps included: with 0 to 4 given out and 2 deleted,
    // it is 5. NO_INSTANCE itself is never given out.
    return s->by_id.size() >= size_t(NO_INSTANCE) ? NO_INSTANCE : uint32_t(s->by_id.size());
}

// Closes the gaps while keeping the order: A, empty, B becomes A at 0 and B at 1. The live
// instances are copied out first because Register fills the tables that are cleared here.
void RenumberInstances(EditState* s)
{
    std::vector<Inst*> live;
    for (Inst* inst : s->by_id)
        if (inst)
            live.push_back(inst);
    s->by_id.clear();
    s->id_of.clear();
    for (Inst* inst : live)
        Register(s, uint32_t(s->by_id.size()), inst);
    // Kept changes name instances by their old numbers, which may now belong to others, so the
    // histories of all authors go and the shared total returns to zero.
    s->histories.clear();
    s->history_bytes = 0;
}
