// Instances: creation, their boxes, release and accessors.
#include <cstring>

#include "core/matrix.h"
#include "world/world_internal.h"

// Creates instances, computes their world boxes and hands out their fields. NewInst enters each
// instance in three places that must agree: its mesh's share list, the world's loose list and the
// insts count. ComputeInstBox bounds the transformed vertices themselves, which can fit tighter
// than a transformed mesh box.
void ComputeInstBox(Inst* inst)
{
    const Mesh* m = inst->mesh;
    if (m->vert_list.empty())
    {
        static const float origin[4] = {0, 0, 0, 1};
        float o[4];
        Product(inst->tm, origin, o);
        for (int a = 0; a < 3; a++)
            inst->bbox[2 * a] = inst->bbox[2 * a + 1] = o[a];
        return;
    }
    for (size_t k = 0; k < m->vert_list.size(); k++)
    {
        float w[4];
        Product(inst->tm, m->vert_list[k].xyzw, w);
        const float pt[6] = {w[0], w[0], w[1], w[1], w[2], w[2]};
        if (k == 0)
            CopyBox(inst->bbox, pt);
        else
            WidenBox(inst->bbox, pt);
    }
}

Inst* NewInst(Mesh* mesh, int flags, const double* tm, const char* name, int32_t name_len)
{
    Inst* i = new Inst{};
    i->mesh = mesh;
    if (tm)
    {
        memcpy(i->tm, tm, sizeof i->tm);
        ComputeInstBox(i);
    }
    else
    {
        // Inst{} has zeroed the matrix, so the diagonal alone makes it the identity.
        i->tm[0] = i->tm[5] = i->tm[10] = i->tm[15] = 1.0;
        CopyBox(i->bbox, mesh->bbox);
    }
    if (name)
    {
        i->name = CopyName(name, name_len);
        i->name_len = name_len;
    }
    i->type = BSP::BSP_TYPE_INST;
    i->flags = flags;
    i->share_next = mesh->share;
    mesh->share = i;
    AppendLoose(mesh->world, i);
    // RebuildWorld sizes its item array by this count, so it must include the new instance.
    mesh->world->insts++;
    return i;
}

Inst* CreateInst(Mesh* mesh, int flags, const double* tm, const char* name)
{
    if (!mesh)
        return nullptr;
    // strlen stops at the first zero byte; a name that may hold one has to go to NewInst with its
    // length.
    return NewInst(mesh, flags, tm, name, name ? (int32_t)strlen(name) : 0);
}

void DeleteInst(Inst* inst)
{
    if (inst)
        inst->mesh->world->DelInst(inst);
}

Mesh* GetInstMesh(Inst* inst)
{
    return inst->mesh;
}

int GetInstFlags(Inst* inst)
{
    return inst->flags;
}

void GetInstTM(Inst* inst, double* out)
{
    memcpy(out, inst->tm, sizeof inst->tm);
}
