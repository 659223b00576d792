// Building the instance tree top-down with a surface-area cost in which
// horizontal extent weighs sixteen times as much as vertical faces.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/check.h"
#include "world/world_internal.h"

namespace {

// Rebuilds the instance tree from the loose instances that are flagged for it. RebuildWorld
// dissolves the old tree, moves the flagged instances off the loose list into an array and hands
// that to SplitBSP. SplitBSP sorts its range of the array in place along x, y and z, prices the
// cuts with Cost, then either recurses on the two parts or chains the items into a leaf.
float Cost(const float* b)
{
    float dx = b[1] - b[0];
    float dy = b[3] - b[2];
    float dz = b[5] - b[4];
    return ((dx * dy) * 16 + dy * dz) + dx * dz;
}

// Orders items by min + max along one axis (twice the centre). Keys that are
// not numbers go last, so the order stays a strict weak one whatever the
// boxes hold.
struct CentroidSorter
{
    int axis;
    bool operator()(const World::BSP_Item& a, const World::BSP_Item& b) const
    {
        float ka = a.bsp->bbox[2 * axis] + a.bsp->bbox[2 * axis + 1];
        float kb = b.bsp->bbox[2 * axis] + b.bsp->bbox[2 * axis + 1];
        // Testing ka first makes two NaN keys equivalent; with the tests swapped each would come
        // before the other.
        if (std::isnan(ka))
            return false;
        if (std::isnan(kb))
            return true;
        return ka < kb;
    }
};

void SortItems(World::BSP_Item* items, int num, int axis)
{
    std::stable_sort(items, items + num, CentroidSorter{axis});
}

}  // namespace

BSP* World::SplitBSP(BSP_Item* items, int num)
{
    return SplitBSP(items, num, 1);
}

BSP* World::SplitBSP(BSP_Item* items, int num, int depth)
{
    VRN_CHECK("mesh", num > 0);
    if (num == 1)
    {
        // A single item gets no leaf: the instance itself is the subtree, and a calling SplitBSP
        // sets its parent afterwards.
        Inst* i = static_cast<Inst*>(items[0].bsp);
        i->parent = nullptr;
        i->prev = i->next = nullptr;
        return i;
    }

    float best = -1.0f;
    int best_axis = -1;
    int best_n = -1;
    for (int axis = 0; axis < 3; axis++)
    {
        SortItems(items, num, axis);

        float box[6];
        CopyBox(box, items[0].bsp->bbox);
        for (int i = 0; i < num; i++)
        {
            WidenBox(box, items[i].bsp->bbox);
            items[i].cost = Cost(box);
        }

        CopyBox(box, items[num - 1].bsp->bbox);
        for (int n = num - 1; n >= 1; n--)
        {
            WidenBox(box, items[n].bsp->bbox);
            // The left part has n items and the stored prefix cost; the right part has num - n,
            // and its box grows from the far end.
            float r = Cost(box) * (float)(num - n) + (float)n * items[n - 1].cost;
            if (r < best || best < 0)
            {
                best = r;
                best_axis = axis;
                best_n = n;
            }
        }
    }

    float total = items[num - 1].cost;
    // Four unit cubes starting at x = 0, 1, 100 and 101 have total 16 * 102 + 1 + 102 = 1735, and
    // the cut at 2 costs 35 * 2 + 2 * 35 = 140. 3470 + 140 is below 4 * 1735, so they split; each
    // pair then has 70 + 36 > 70 and becomes a leaf.
    bool leaf = best_axis < 0 || (total + total) + best > (float)num * total || depth >= kMaxTreeDepth;
    if (!leaf)
    {
        // The loop left the items in z order, so best_n marks the chosen cut only after sorting
        // along best_axis again.
        SortItems(items, num, best_axis);
        BSP_Node* node = new BSP_Node{};
        node->type = BSP::BSP_TYPE_NODE;
        node->child[0] = SplitBSP(items, best_n, depth + 1);
        node->child[1] = SplitBSP(items + best_n, num - best_n, depth + 1);
        node->child[0]->parent = node;
        node->child[1]->parent = node;
        CopyBox(node->bbox, node->child[0]->bbox);
        WidenBox(node->bbox, node->child[1]->bbox);
        return node;
    }

    BSP_Leaf* lf = new BSP_Leaf{};
    lf->type = BSP::BSP_TYPE_LEAF;
    CopyBox(lf->bbox, items[0].bsp->bbox);
    for (int k = 0; k < num; k++)
    {
        Inst* i = static_cast<Inst*>(items[k].bsp);
        i->parent = lf;
        i->prev = k > 0 ? static_cast<Inst*>(items[k - 1].bsp) : nullptr;
        i->next = k + 1 < num ? static_cast<Inst*>(items[k + 1].bsp) : nullptr;
        WidenBox(lf->bbox, i->bbox);
    }
    lf->head = static_cast<Inst*>(items[0].bsp);
    lf->tail = static_cast<Inst*>(items[num - 1].bsp);

    VRN_CHECK("mesh", (num == 1 && lf->head == lf->tail) || (num != 1 && lf->head != lf->tail));
    VRN_CHECK("mesh", lf->head->prev == 0);
    VRN_CHECK("mesh", lf->tail->next == 0);
    int c = 1;
    for (Inst* i = lf->head->next; i; i = i->next, c++)
        VRN_CHECK("mesh", i->prev->next == i);
    VRN_CHECK("mesh", c == num);
    int back = 1;
    for (Inst* i = lf->tail->prev; i; i = i->prev, back++)
        VRN_CHECK("mesh", i->next->prev == i);
    VRN_CHECK("mesh", back == c);
    return lf;
}

void RebuildWorld(World* world, bool recompute)
{
    if (!world)
        return;
    if (world->root)
    {
        world->DeleteBSP(world->root);
        world->root = nullptr;
    }
    if (world->insts == 0)
        return;

    // insts counts tree and loose instances alike, so there is room for every flagged one.
    std::unique_ptr<World::BSP_Item[]> items(new World::BSP_Item[(size_t)world->insts]);
    int num = 0;
    for (Inst* i = world->head_inst; i;)
    {
        Inst* next = i->next;
        // An empty mesh is passed over because ComputeInstBox would collapse the box to a point.
        if (recompute && !i->mesh->vert_list.empty())
            ComputeInstBox(i);
        if (i->flags & INST_USE_TREE)
        {
            ListUnlink(world->head_inst, world->tail_inst, i);
            VRN_CHECK("mesh", num < world->insts);
            items[num++] = World::BSP_Item{i, 0.0f};
        }
        i = next;
    }
    if (num)
        world->root = world->SplitBSP(items.get(), num);
}
