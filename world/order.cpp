// Instances in a chosen order: listing them as the world section holds them,
// laying them out loose in an order before the tree is built, and moving or
// naming one exactly.
#include <cstring>
#include <unordered_map>

#include "world/world_internal.h"

namespace {

// Depth-first walk with child[0] before child[1]. Null slots left by deletions are skipped, and an
// emptied leaf adds nothing.
void ListTree(BSP* bsp, std::vector<Inst*>* out)
{
    switch (bsp->type)
    {
    case BSP::BSP_TYPE_NODE:
        for (BSP* c : static_cast<BSP_Node*>(bsp)->child)
            if (c)
                ListTree(c, out);
        break;
    case BSP::BSP_TYPE_LEAF:
        for (Inst* i = static_cast<BSP_Leaf*>(bsp)->head; i; i = i->next)
            out->push_back(i);
        break;
    // An instance can stand directly in a node's slot or as the root; its next is not followed,
    // since only a leaf's list is chained.
    case BSP::BSP_TYPE_INST: out->push_back(static_cast<Inst*>(bsp)); break;
    default: break;
    }
}

}  // namespace

Inst* CreateInst(Mesh* mesh, int flags, const double* tm, const char* name, int name_len)
{
    if (!mesh || name_len < 0)
        return nullptr;
    // A null name forces the length to 0, as NewInst requires; an empty name with length 0 is
    // still passed on as a name.
    return NewInst(mesh, flags, tm, name, name ? name_len : 0);
}

void SetInstTM(Inst* inst, const double* tm)
{
    if (!inst || !tm)
        return;
    // The copy comes first because the box is computed from inst->tm.
    memcpy(inst->tm, tm, sizeof inst->tm);
    ComputeInstBox(inst);
}

const char* GetInstName(Inst* inst, int* len)
{
    if (len)
        *len = inst->name ? inst->name_len : 0;
    return inst->name;
}

std::vector<Inst*> ListWorldInsts(World* world)
{
    std::vector<Inst*> out;
    if (!world)
        return out;
    // insts counts loose and tree instances alike, so one allocation holds the whole list.
    out.reserve((size_t)world->insts);
    for (Inst* i = world->head_inst; i; i = i->next)
        out.push_back(i);
    if (world->root)
        ListTree(world->root, &out);
    return out;
}

void OrderWorld(World* world, const std::vector<Inst*>& order)
{
    if (!world)
        return;
    if (world->root)
    {
        world->DeleteBSP(world->root);
        world->root = nullptr;
    }
    std::vector<Inst*> loose;
    std::unordered_map<const Inst*, size_t> at;
    // Snapshot taken after the tree is dissolved, so former tree instances are in it; relinking
    // below overwrites the links this walk follows.
    for (Inst* i = world->head_inst; i; i = i->next)
    {
        at.emplace(i, loose.size());
        loose.push_back(i);
    }
    std::vector<bool> placed(loose.size());
    world->head_inst = world->tail_inst = nullptr;
    for (Inst* i : order)
    {
        // Pointers from order are only looked up as keys until found, so a null or foreign one is
        // never dereferenced. With loose A, B, C and order C, X, C, A, this loop links C, A and
        // the last one adds B.
        auto found = at.find(i);
        if (found == at.end() || placed[found->second])
            continue;
        placed[found->second] = true;
        ListAppend(world->head_inst, world->tail_inst, i);
    }
    // The ones not named keep their order after the named ones.
    for (size_t k = 0; k < loose.size(); k++)
        if (!placed[k])
            ListAppend(world->head_inst, world->tail_inst, loose[k]);
}
