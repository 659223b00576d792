// Whole-tree checks and dumps of terrains for the terrain tests.
#include "helpers.h"

#include <sstream>

namespace {

// Recomputes limits, flags and counts from the leaves up and compares them with the stored ones.
// err doubles as the stop signal: once it holds text, no further item is entered.
struct Walker
{
    std::ostringstream err;
    int patches = 0;
    int nodes = 0;

    void Item(const QuadItem* q, const Node* parent, int level)
    {
        if (!err.str().empty())
            return;
        if (q->parent != parent)
        {
            err << "bad parent at level " << level;
            return;
        }
        // The level alone tells a patch from a node, so the casts below are right only if the
        // starting level matches the tree's real depth.
        if (level == 0)
        {
            const Patch* p = static_cast<const Patch*>(q);
            patches++;
            uint16_t lo = 0xFFFF, hi = 0;
            for (uint16_t h : p->height)
            {
                lo = h < lo ? h : lo;
                hi = h > hi ? h : hi;
            }
            if (p->lo != lo || p->hi != hi)
                err << "patch limits " << p->lo << "," << p->hi << " want " << lo << "," << hi;
            if (p->flags & 0xFF00)
                err << "patch flags beyond bit 7";
            return;
        }
        const Node* n = static_cast<const Node*>(q);
        nodes++;
        int children = 0;
        // Start values that any child replaces: lo at the maximum, hi at 0, flags all set. Flags
        // are ANDed, so children with 0xFF and 0x8F give 0x8F.
        uint16_t lo = 0xFFFF, hi = 0, flags = 0xFF;
        for (const QuadItem* c : n->quad)
        {
            if (!c)
                continue;
            children++;
            Item(c, n, level - 1);
            lo = c->lo < lo ? c->lo : lo;
            hi = c->hi > hi ? c->hi : hi;
            flags &= c->flags;
        }
        if (children == 0)
            err << "empty node at level " << level;
        else if (n->lo != lo || n->hi != hi || n->flags != flags)
            err << "node summary at level " << level << ": " << n->lo << "," << n->hi << "," << n->flags << " want "
                << lo << "," << hi << "," << flags;
    }
};

// Writes a dash for a missing child so that the slots keep their places. Two dumps therefore match
// only if shape and summaries agree.
void Dump(std::ostringstream& out, const QuadItem* q, int level)
{
    out << "(" << q->lo << "," << q->hi << "," << q->flags;
    if (level > 0)
        for (const QuadItem* c : static_cast<const Node*>(q)->quad)
        {
            out << " ";
            if (c)
                Dump(out, c, level - 1);
            else
                out << "-";
        }
    out << ")";
}

}  // namespace

std::string CheckTree(const Terrain* t)
{
    if (!t)
        return "null terrain";
    // An empty terrain has no root and a negative level; one without the other is a fault.
    if ((t->root == nullptr) != (t->levels < 0))
        return "root and levels disagree";
    Walker w;
    if (t->root)
    {
        w.Item(t->root, nullptr, t->levels);
        if (t->levels > 0)
        {
            int children = 0;
            for (const QuadItem* c : static_cast<const Node*>(t->root)->quad)
                children += c != nullptr;
            // A root with a single child would be a needless level.
            if (children < 2)
                w.err << "root node with " << children << " children";
        }
    }
    if (!w.err.str().empty())
        return w.err.str();
    // Compared last, because a walk cut short by a fault has counted only part of the tree.
    if (w.patches != t->patches || w.nodes != t->nodes)
    {
        std::ostringstream e;
        e << "counts " << t->patches << "/" << t->nodes << " but tree has " << w.patches << "/" << w.nodes;
        return e.str();
    }
    return "";
}

std::string DumpTree(const Terrain* t)
{
    std::ostringstream out;
    out << "base " << t->x << "," << t->y << " levels " << t->levels << " counts " << t->patches << "/" << t->nodes
        << " ";
    if (t->root)
        Dump(out, t->root, t->levels);
    return out.str();
}
