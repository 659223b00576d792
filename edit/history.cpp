// Each author's history: keeping a change within the bounds, and undo and
// redo, which swap a change's images with the state they find after
// checking that nobody else changed it since.
#include "edit/edit_internal.h"
#include "world/mesh.h"

namespace {

// What a change costs the history, by a fixed formula so that every replay
// drops the same changes.
size_t ChangeBytes(const Change& c)
{
    // The cost counts images and name characters, not what the containers really allocate. A
    // change with two patch images and no instances costs 64 + 192 * 2 = 448.
    size_t bytes = 64 + 192 * c.images.size();
    for (const InstImage& im : c.inst_images)
        bytes += 192 + im.name.size();
    for (const InstImage& im : c.inst_now)
        bytes += 192 + im.name.size();
    return bytes;
}

// The change an author gives up first: the oldest done, else the one that
// would be redone last.
std::deque<Change>* Oldest(History& h)
{
    if (!h.done.empty())
        return &h.done;
    if (!h.undone.empty())
        return &h.undone;
    return nullptr;
}

// Takes the change's stored cost off the author's total and the shared total before popping it, so
// both sums match what is still kept. The author must have at least one change left, as q is not
// tested for null.
void DropOldest(EditState* s, History& h)
{
    std::deque<Change>* q = Oldest(h);
    h.bytes -= q->front().bytes;
    s->history_bytes -= q->front().bytes;
    q->pop_front();
}

void Clear(EditState* s, History& h, std::deque<Change>& q)
{
    for (const Change& c : q)
    {
        h.bytes -= c.bytes;
        s->history_bytes -= c.bytes;
    }
    q.clear();
}

// Across authors, the lowest serial among the changes Oldest offers goes first. With fronts
// numbered 7, 3 and 9, the author of 3 loses one change, then the fronts are compared afresh. An
// author left with nothing is erased, so a reference to that History may be dead after this call.
void KeepWithinTotal(EditState* s)
{
    while (s->history_bytes > EDIT_HISTORY_TOTAL_BYTES)
    {
        auto oldest = s->histories.end();
        uint64_t serial = UINT64_MAX;
        for (auto it = s->histories.begin(); it != s->histories.end(); ++it)
            if (std::deque<Change>* q = Oldest(it->second); q && q->front().serial < serial)
            {
                serial = q->front().serial;
                oldest = it;
            }
        if (oldest == s->histories.end())
            return;
        DropOldest(s, oldest->second);
        if (oldest->second.done.empty() && oldest->second.undone.empty())
            s->histories.erase(oldest);
    }
}

bool Refuse(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

}  // namespace

void KeepChange(EditState* s, std::string_view author, Change change)
{
    if (change.images.empty() && change.inst_images.empty())
        return;
    auto it = s->histories.find(author);
    if (it == s->histories.end())
        it = s->histories.emplace(std::string(author), History{}).first;
    History& h = it->second;
    // A new change ends the author's redo line. Clearing it first also keeps the undone changes
    // from counting against the limits below.
    Clear(s, h, h.undone);
    change.serial = ++s->serial;
    // The cost is fixed here once. ApplySwap moves the change between the deques without
    // recounting, so the number subtracted later is the number added now.
    change.bytes = ChangeBytes(change);
    h.bytes += change.bytes;
    s->history_bytes += change.bytes;
    h.done.push_back(std::move(change));
    // A change that alone costs more than EDIT_HISTORY_BYTES is dropped here too, and then cannot
    // be undone. The loop ends at the latest when both deques are empty and the bytes are zero.
    while (h.done.size() + h.undone.size() > size_t(EDIT_HISTORY_EDITS) || h.bytes > EDIT_HISTORY_BYTES)
        DropOldest(s, h);
    // Has to come last, because it may erase this author's entry and h with it.
    KeepWithinTotal(s);
}

bool CheckSwap(EditState* s, std::string_view author, bool undo, std::string* why)
{
    auto it = s->histories.find(author);
    const std::deque<Change>* q = it == s->histories.end() ? nullptr : undo ? &it->second.done : &it->second.undone;
    if (!q || q->empty())
        return Refuse(why, undo ? "nothing to undo" : "nothing to redo");
    const Change& c = q->back();
    // Patches are compared by one hash over the listed positions, instances image by image below.
    // Only the change at the back is checked, as it is the one ApplySwap takes.
    bool same = c.images.empty() || HashPatchImages(s->terrain, c.images) == c.now_hash;
    for (size_t k = 0; same && k < c.inst_now.size(); k++)
        same = SameInst(TakeInstImage(s, c.inst_now[k].id), c.inst_now[k]);
    if (!same)
        return Refuse(why, undo ? "cannot undo: another edit changed the same place since"
                                : "cannot redo: another edit changed the same place since");
    return true;
}

// Needs a CheckSwap that passed with the same author and direction: neither the author's entry nor
// the change at the back is tested here.
void ApplySwap(EditState* s, std::string_view author, bool undo)
{
    History& h = s->histories.find(author)->second;
    std::deque<Change>& from = undo ? h.done : h.undone;
    std::deque<Change>& to = undo ? h.undone : h.done;
    Change c = std::move(from.back());
    from.pop_back();

    if (!c.images.empty())
    {
        // The present state must be taken before the old images go in, since it becomes what the
        // opposite swap puts back.
        std::vector<PatchImage> now;
        now.reserve(c.images.size());
        for (const PatchImage& im : c.images)
            now.push_back(TakePatchImage(s->terrain, im.px, im.py));
        PutPatchImages(s->terrain, c.images);
        c.now_hash = HashImages(c.images);
        c.images = std::move(now);
    }
    if (!c.inst_images.empty())
    {
        std::vector<InstImage> now;
        for (const InstImage& im : c.inst_images)
            now.push_back(TakeInstImage(s, im.id));
        PutInstImages(s, c.inst_images);
        c.inst_now = std::move(c.inst_images);
        c.inst_images = std::move(now);
    }
    // Pushing at the back reverses the order: with A and B done, two undos leave undone as B, A,
    // so redo brings A back first.
    to.push_back(std::move(c));
}

int CountUndo(const EditState* s, std::string_view author)
{
    auto it = s->histories.find(author);
    return it == s->histories.end() ? 0 : int(it->second.done.size());
}

int CountRedo(const EditState* s, std::string_view author)
{
    auto it = s->histories.find(author);
    return it == s->histories.end() ? 0 : int(it->second.undone.size());
}
