// The edit state: numbering the instances, and checking and applying an
// edit of any kind.
#include "edit/edit_internal.h"
#include "world/mesh.h"

namespace {

// Rests on the enum's order: Raise to DeletePatch are 1 to 7 without a gap.
bool IsTerrainKind(EditKind k)
{
    return k >= EditKind::Raise && k <= EditKind::DeletePatch;
}

bool IsInstanceKind(EditKind k)
{
    return k >= EditKind::Place && k <= EditKind::Delete;
}

}  // namespace

EditState* CreateEditState(Terrain* terrain, World* world)
{
    EditState* s = new EditState{};
    s->terrain = terrain;
    s->world = world;
    if (world)
    {
        const std::vector<Inst*> order = ListWorldInsts(world);
        for (Inst* inst : order)
        {
            // The size before the push is the index the pointer is about to take, so
            // by_id[id_of[inst]] is inst: the third instance listed gets 2.
            s->id_of[inst] = uint32_t(s->by_id.size());
            s->by_id.push_back(inst);
        }
        OrderWorld(world, order);
        RebuildWorld(world, true);
    }
    return s;
}

void DeleteEditState(EditState* s)
{
    delete s;
}

bool CheckEdit(EditState* s, std::string_view author, const Edit& e, std::string* why)
{
    if (!s || !ValidAuthor(author, why) || !ValidEdit(e, why))
        return false;
    if (IsTerrainKind(e.kind))
        return CheckTerrainEdit(s, e, why);
    if (IsInstanceKind(e.kind))
        return CheckInstanceEdit(s, e, why);
    // ValidEdit has refused unknown kinds, so only Undo and Redo come this far.
    return CheckSwap(s, author, e.kind == EditKind::Undo, why);
}

bool ApplyEdit(EditState* s, std::string_view author, const Edit& e, std::string* why)
{
    if (!CheckEdit(s, author, e, why))
        return false;
    Change c{};
    if (IsTerrainKind(e.kind))
    {
        c.images = ApplyTerrainEdit(s, e);
        // Has to follow the edit: it compares the images from before with the terrain as it is
        // now.
        KeepChangedPatches(s->terrain, &c.images, &c.now_hash);
    }
    else if (IsInstanceKind(e.kind))
    {
        ApplyInstanceEdit(s, e, &c.inst_images, &c.inst_now);
    }
    else
    {
        // A swap is no new change, so it returns before KeepChange, which would end what can be
        // redone.
        ApplySwap(s, author, e.kind == EditKind::Undo);
        return true;
    }
    KeepChange(s, author, std::move(c));
    return true;
}
