// The world record: creation, release, and moving instances between the tree
// and the loose list.
#include <cstring>

#include "core/check.h"
#include "world/world_internal.h"

// Keeps each instance in one place at a time: alone at the root, in a tree node or leaf, or in the
// world's loose list, which a null parent marks. Taking the tree apart frees its nodes and leaves
// but moves their instances to the loose list, so they outlive it and remain owned through their
// meshes. Releasing a world therefore dissolves the tree first, then deletes the meshes.
char* CopyName(const char* s, int32_t len)
{
    char* c = new char[(size_t)len + 1];
    if (len > 0)
        memcpy(c, s, (size_t)len);
    c[len] = 0;
    return c;
}

void CopyBox(float* dst, const float* src)
{
    memcpy(dst, src, 6 * sizeof(float));
}

void WidenBox(float* box, const float* other)
{
    for (int a = 0; a < 6; a += 2)
    {
        // The other box may be a single point: x from 0 to 2 widened by 5, 5 becomes 0 to 5.
        if (other[a] < box[a])
            box[a] = other[a];
        if (other[a + 1] > box[a + 1])
            box[a + 1] = other[a + 1];
    }
}

void AppendLoose(World* world, Inst* inst)
{
    inst->parent = nullptr;
    ListAppend(world->head_inst, world->tail_inst, inst);
}

World* CreateWorld()
{
    return new World{};
}

void DeleteWorld(World* world)
{
    if (!world)
        return;
    if (world->root)
    {
        world->DeleteBSP(world->root);
        world->root = nullptr;
    }
    while (world->meshes)
        DeleteMesh(world->head_mesh);
    delete world;
}

bool World::DelInst(Inst* inst)
{
    if (!inst->mesh || inst->mesh->world != this)
        return false;

    // Walking the address of each link lets the first instance be unlinked like any other.
    Inst** link = &inst->mesh->share;
    while (*link && *link != inst)
        link = &(*link)->share_next;
    VRN_CHECK("mesh", *link == inst);
    *link = inst->share_next;

    if (root == inst)
    {
        // Stands alone at the root: in no list, so the loose list is left as it is.
        root = nullptr;
    }
    else if (!inst->parent)
    {
        ListUnlink(head_inst, tail_inst, inst);
    }
    else if (inst->parent->type == BSP::BSP_TYPE_LEAF)
    {
        BSP_Leaf* leaf = static_cast<BSP_Leaf*>(inst->parent);
        ListUnlink(leaf->head, leaf->tail, inst);
    }
    else if (inst->parent->type == BSP::BSP_TYPE_NODE)
    {
        BSP_Node* node = static_cast<BSP_Node*>(inst->parent);
        // The node stays with an empty slot and its old box, so tree walks must skip null
        // children.
        for (BSP*& slot : node->child)
            if (slot == inst)
                slot = nullptr;
    }
    else
    {
        VRN_CHECK("mesh", 0);
    }

    delete[] inst->name;
    insts--;
    delete inst;
    return true;
}

void World::DeleteBSP(BSP* bsp)
{
    switch (bsp->type)
    {
    case BSP::BSP_TYPE_NODE: {
        BSP_Node* node = static_cast<BSP_Node*>(bsp);
        for (BSP* c : node->child)
            if (c)
                DeleteBSP(c);
        delete node;
        break;
    }
    case BSP::BSP_TYPE_LEAF: {
        BSP_Leaf* leaf = static_cast<BSP_Leaf*>(bsp);
        if (leaf->head)
        {
            for (Inst* i = leaf->head; i; i = i->next)
                i->parent = nullptr;
            // The whole leaf list is spliced on at once: loose A, B and leaf C, D give A, B, C, D.
            // The old tail is needed for both links, so tail_inst changes last.
            leaf->head->prev = tail_inst;
            if (tail_inst)
                tail_inst->next = leaf->head;
            else
                head_inst = leaf->head;
            tail_inst = leaf->tail;
        }
        delete leaf;
        break;
    }
    case BSP::BSP_TYPE_INST: AppendLoose(this, static_cast<Inst*>(bsp)); break;
    default: VRN_CHECK("mesh", 0);
    }
}
