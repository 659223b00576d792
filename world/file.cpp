// The world section of the game data file: the instances with their mesh
// names, names, transforms and flags, little-endian whatever the host.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/check.h"
#include "core/stream.h"
#include "world/world_internal.h"

namespace {

// Most instances a section may announce, and the size of a record with two
// empty names: two name lengths, the transform and the flags.
constexpr int32_t kMaxInsts = 1 << 22;
constexpr uint64_t kMinRecordBytes = 4 + 4 + 128 + 4;

void PutU32(uint8_t* b, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b[k] = (uint8_t)(v >> (8 * k));
}

uint32_t GetU32(const uint8_t* b)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; k++)
        v |= (uint32_t)b[k] << (8 * k);
    return v;
}

bool WriteI32(FILE* f, int32_t v)
{
    uint8_t b[4];
    PutU32(b, (uint32_t)v);
    return fwrite(b, 1, 4, f) == 4;
}

bool ReadI32(FILE* f, int32_t* v)
{
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4)
        return false;
    *v = (int32_t)GetU32(b);
    return true;
}

bool WriteName(FILE* f, const char* s, int32_t len)
{
    return WriteI32(f, len) && (len == 0 || fwrite(s, 1, (size_t)len, f) == (size_t)len);
}

// A name of at most kMaxNameLen bytes into buf, terminated.
bool ReadName(FILE* f, char* buf, int32_t* len)
{
    if (!ReadI32(f, len) || *len < 0 || *len > kMaxNameLen)
        return false;
    if (*len && fread(buf, 1, (size_t)*len, f) != (size_t)*len)
        return false;
    buf[*len] = 0;
    return true;
}

bool SaveInst(Inst* i, FILE* f)
{
    bool ok = i->mesh ? WriteName(f, i->mesh->name, i->mesh->name_len) : WriteI32(f, 0);
    ok = (i->name ? WriteName(f, i->name, i->name_len) : WriteI32(f, 0)) && ok;
    uint8_t tm[128];
    for (int k = 0; k < 16; k++)
    {
        uint64_t bits;
        memcpy(&bits, &i->tm[k], 8);
        PutU32(tm + 8 * k, (uint32_t)bits);
        PutU32(tm + 8 * k + 4, (uint32_t)(bits >> 32));
    }
    ok = fwrite(tm, 1, sizeof tm, f) == sizeof tm && ok;
    return WriteI32(f, i->flags) && ok;
}

bool SaveQueryBSP(BSP* bsp, FILE* f)
{
    switch (bsp->type)
    {
    case BSP::BSP_TYPE_NODE: {
        bool ok = true;
        for (BSP* c : static_cast<BSP_Node*>(bsp)->child)
            if (c)
                ok = SaveQueryBSP(c, f) && ok;
        return ok;
    }
    case BSP::BSP_TYPE_LEAF: {
        bool ok = true;
        for (Inst* i = static_cast<BSP_Leaf*>(bsp)->head; i; i = i->next)
            ok = SaveInst(i, f) && ok;
        return ok;
    }
    case BSP::BSP_TYPE_INST: return SaveInst(static_cast<Inst*>(bsp), f);
    default: VRN_CHECK("mesh", 0);
    }
    return false;
}

bool NamesFit(World* w)
{
    for (Mesh* m = w->head_mesh; m; m = m->next)
    {
        if (m->name_len > kMaxNameLen)
            return false;
        for (Inst* i = m->share; i; i = i->share_next)
            if (i->name_len > kMaxNameLen)
                return false;
    }
    return true;
}

}  // namespace

bool SaveWorld(World* world, FILE* stream)
{
    // A name the reader could not hold would make the whole section
    // unreadable: write nothing instead.
    if (!world || !stream || !NamesFit(world))
        return false;
    bool ok = WriteI32(stream, world->insts);
    for (Inst* i = world->head_inst; i; i = i->next)
        ok = SaveInst(i, stream) && ok;
    if (world->root)
        ok = SaveQueryBSP(world->root, stream) && ok;
    return ok;
}

World* LoadWorld(FILE* stream)
{
    if (!stream)
        return nullptr;
    World* w = CreateWorld();
    // A count past the cap, or past what a seekable file still holds at the
    // smallest record size, is refused before anything is read for it: a
    // huge sparse file would otherwise exhaust memory.
    int32_t n;
    if (!ReadI32(stream, &n) || n > kMaxInsts || (n > 0 && !StreamHolds(stream, uint64_t(n) * kMinRecordBytes)))
    {
        DeleteWorld(w);
        return nullptr;
    }
    // The meshes made so far by name: a linear search per record would make
    // a section of many distinct names take hours.
    std::unordered_map<std::string_view, Mesh*> by_name;
    for (int32_t r = 0; r < n; r++)
    {
        char mesh_name[kMaxNameLen + 1], inst_name[kMaxNameLen + 1];
        int32_t l1, l2, flags;
        uint8_t tmb[128];
        if (!ReadName(stream, mesh_name, &l1) || !ReadName(stream, inst_name, &l2) ||
            fread(tmb, 1, sizeof tmb, stream) != sizeof tmb || !ReadI32(stream, &flags))
        {
            DeleteWorld(w);
            return nullptr;
        }
        double tm[16];
        for (int k = 0; k < 16; k++)
        {
            uint64_t bits = (uint64_t)GetU32(tmb + 8 * k) | (uint64_t)GetU32(tmb + 8 * k + 4) << 32;
            memcpy(&tm[k], &bits, 8);
        }
        auto found = by_name.find(std::string_view(mesh_name, (size_t)l1));
        Mesh* m = found == by_name.end() ? nullptr : found->second;
        if (!m)
        {
            m = NewMesh(w, mesh_name, l1);
            by_name.emplace(std::string_view(m->name, (size_t)m->name_len), m);
            // The name becomes a file name in the mesh directory: only a plain
            // one is ever opened.
            m->no_file = !IsPlainFileName(mesh_name, l1);
        }
        NewInst(m, flags, tm, inst_name, l2);
    }
    return w;
}
