// Linking patches into the tree and taking them out: growth, node creation,
// pruning of emptied nodes and collapse of the root.
#include "core/check.h"
#include "terrain/tree.h"

namespace {

constexpr int64_t kMaxBase = int64_t(1) << 30;

// Frees n and every ancestor left without children; returns the deepest
// node that survives (null when none).
Node* PruneEmpty(Terrain* t, Node* n)
{
    while (n && !n->quad[0] && !n->quad[1] && !n->quad[2] && !n->quad[3])
    {
        Node* up = n->parent;
        if (up)
            up->quad[SlotOf(up, n)] = nullptr;
        else
        {
            t->root = nullptr;
            t->levels = -1;
        }
        delete n;
        t->nodes--;
        n = up;
    }
    return n;
}

// While the root is a node with one child, promotes the child. A freed node
// that equals *keep clears *keep.
void CollapseRoot(Terrain* t, Node** keep)
{
    while (t->levels > 0)
    {
        Node* r = static_cast<Node*>(t->root);
        int j = -1, children = 0;
        for (int i = 0; i < 4; i++)
            if (r->quad[i])
            {
                children++;
                j = i;
            }
        if (children >= 2)
            break;
        VRN_CHECK("terrain", j >= 0);
        QuadItem* c = r->quad[j];
        c->parent = nullptr;
        t->root = c;
        if (keep && *keep == r)
            *keep = nullptr;
        delete r;
        t->nodes--;
        t->levels--;
        const int32_t h = int32_t(1) << t->levels;
        if (j & 1)
            t->x -= h;
        if (j & 2)
            t->y -= h;
    }
}

// One growth step: a new root with the old root in slot, base moved by
// (dx, dy).
bool GrowStep(Terrain* t, int slot, int64_t dx, int64_t dy, int64_t& tx, int64_t& ty, int64_t& s)
{
    const int64_t nx = t->x + dx, ny = t->y + dy;
    if (t->levels >= kMaxLevels || nx > kMaxBase || ny > kMaxBase || nx < -kMaxBase || ny < -kMaxBase)
        return false;
    Node* n = NewNode(nullptr);
    if (!n)
        return false;
    QuadItem* old = t->root;
    n->quad[slot] = old;
    n->lo = old->lo;
    n->hi = old->hi;
    n->flags = old->flags;
    old->parent = n;
    t->root = n;
    t->nodes++;
    t->levels++;
    t->x = int32_t(nx);
    t->y = int32_t(ny);
    tx += dx;
    ty += dy;
    s *= 2;
    return true;
}

// Grows the tree until tree position (tx, ty) lies inside; extends the other
// axis towards the half of the old square nearer to the position.
bool Grow(Terrain* t, int64_t& tx, int64_t& ty)
{
    int64_t s = int64_t(1) << t->levels;
    while (tx < 0)
        if (!(2 * ty < s ? GrowStep(t, 3, s, s, tx, ty, s) : GrowStep(t, 1, s, 0, tx, ty, s)))
            return false;
    while (ty < 0)
        if (!(2 * tx < s ? GrowStep(t, 3, s, s, tx, ty, s) : GrowStep(t, 2, 0, s, tx, ty, s)))
            return false;
    while (tx >= s)
        if (!(s < 2 * ty ? GrowStep(t, 0, 0, 0, tx, ty, s) : GrowStep(t, 2, 0, s, tx, ty, s)))
            return false;
    while (ty >= s)
        if (!(s < 2 * tx ? GrowStep(t, 0, 0, 0, tx, ty, s) : GrowStep(t, 1, s, 0, tx, ty, s)))
            return false;
    return true;
}

}  // namespace

LinkResult LinkPatch(Terrain* t, Patch* p, int64_t px, int64_t py, Patch** occupant)
{
    if (px < -kMaxCoord || px > kMaxCoord || py < -kMaxCoord || py > kMaxCoord)
        return LinkResult::Failed;
    if (!t->root)
    {
        t->x = int32_t(-px);
        t->y = int32_t(-py);
        t->levels = 0;
        t->root = p;
        t->patches = 1;
        p->parent = nullptr;
        return LinkResult::Linked;
    }
    int64_t tx = px + t->x, ty = py + t->y;
    if (!Grow(t, tx, ty))
    {
        CollapseRoot(t, nullptr);
        return LinkResult::Failed;
    }
    if (t->levels == 0)
    {
        *occupant = static_cast<Patch*>(t->root);
        return LinkResult::Occupied;
    }
    Node* n = static_cast<Node*>(t->root);
    for (int level = t->levels;; level--)
    {
        const int slot = int((tx >> (level - 1)) & 1) + 2 * int((ty >> (level - 1)) & 1);
        if (level == 1)
        {
            if (n->quad[slot])
            {
                *occupant = static_cast<Patch*>(n->quad[slot]);
                return LinkResult::Occupied;
            }
            n->quad[slot] = p;
            p->parent = n;
            t->patches++;
            return LinkResult::Linked;
        }
        if (!n->quad[slot])
        {
            Node* c = NewNode(n);
            if (!c)
            {
                PruneEmpty(t, n);
                CollapseRoot(t, nullptr);
                return LinkResult::Failed;
            }
            n->quad[slot] = c;
            t->nodes++;
        }
        n = static_cast<Node*>(n->quad[slot]);
    }
}

void UnlinkPatch(Terrain* t, Patch* p, int64_t px, int64_t py)
{
    Node* parent = p->parent;
    t->patches--;
    p->parent = nullptr;
    if (!parent)
    {
        // The root patch: the terrain becomes empty, the base stays.
        t->root = nullptr;
        t->levels = -1;
        return;
    }
    parent->quad[SlotOf(parent, p)] = nullptr;
    Node* survivor = PruneEmpty(t, parent);
    CollapseRoot(t, &survivor);
    RefreshFrom(survivor);
    for (int n = 0; n < 8; n++)
    {
        Patch* q = FindTreePatch(t, px + kDirX[n] + t->x, py + kDirY[n] + t->y);
        if (!q)
            continue;
        const uint16_t before = q->flags;
        q->flags = uint16_t(before & ~(1 << ((n + 4) & 7)));
        if (q->flags != before)
            RefreshFrom(q->parent);
    }
}
