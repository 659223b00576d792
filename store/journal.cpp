// The journal's logic over any database: binding it to its game data file,
// replaying and checking its rows, appending, and compaction in an order
// that loses nothing wherever the process stops.
#include <filesystem>

#include "store/store.h"

struct Journal
{
    JournalBackend be;
    std::string name;          // for messages
    std::string content_path;  // the game data file loaded
    std::string compact_path;  // the one compaction writes
    JournalBinding binding;
    int64_t last = 0;  // the number of the last row, or the base
    int64_t rows = 0;
    int64_t bytes = 0;
    bool replayed = false;
    std::string refusal;       // why the journal takes no edits (damaged, unsettled)
    bool finish_owed = false;  // the file is in place, the rows not yet dropped
};

namespace {

bool Fail(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

// Counts the rows after the base (and the last number) without checking
// them.
struct Count
{
    int64_t rows = 0, bytes = 0, last = 0;
};

bool CountRow(void* cookie, const JournalRow& r)
{
    Count* c = static_cast<Count*>(cookie);
    c->rows++;
    c->bytes += int64_t(r.author.size() + r.edit.size());
    c->last = r.seq;
    return true;
}

struct Replay
{
    Journal* j;
    ReplayFn apply;
    void* cookie;
    int64_t expected;
    int64_t done = 0;
    int64_t bytes = 0;
    std::string damage;
};

bool ReplayRow(void* cookie, const JournalRow& r)
{
    Replay* rp = static_cast<Replay*>(cookie);
    std::string why;
    Edit edit;
    if (r.seq != rp->expected)
        why = "the numbering jumps from " + std::to_string(rp->expected - 1) + " to " + std::to_string(r.seq);
    else if (r.damage)
        why = r.damage;
    else if (!ValidAuthor(r.author, &why))
        why = "its author: " + why;
    else if (!DecodeEdit(r.edit.data(), r.edit.size(), &edit, &why))
        why = "its bytes: " + why;
    else if (!rp->apply(rp->cookie, r.seq, r.author, edit, &why))
        why = "it does not apply: " + why;
    else
    {
        rp->expected++;
        rp->done++;
        rp->bytes += int64_t(r.author.size() + r.edit.size());
        return true;
    }
    rp->damage = rp->j->name + ": edit " + std::to_string(r.seq) + " is damaged (" + why + "); the " +
                 std::to_string(rp->done) + " edits before it were replayed and every edit is kept";
    return false;
}

bool Usable(const Journal* j, std::string* why)
{
    if (!j)
        return Fail(why, "no journal");
    if (!j->refusal.empty())
        return Fail(why, j->refusal);
    if (!j->replayed)
        return Fail(why, j->name + ": replay the journal before it takes edits");
    return true;
}

// Drops the rows the file in place already holds, and takes that file as the
// journal's own.
bool FinishCompaction(Journal* j, std::string* why)
{
    JournalBinding done;
    done.content = j->binding.pending;
    done.base = j->binding.pending_base;
    if (!j->be.drop_through(j->be.db, done.base, done, why))
        return false;
    j->binding = done;
    j->finish_owed = false;
    return true;
}

}  // namespace

Journal* OpenJournal(JournalBackend be, const std::string& name, const std::string& content_path, std::string* why)
{
    return OpenJournal(be, name, content_path, content_path, why);
}

Journal* OpenJournal(JournalBackend be, const std::string& name, const std::string& content_path,
                     const std::string& compact_path, std::string* why)
{
    Journal* j = new Journal{};
    j->be = be;
    j->name = name;
    j->content_path = content_path;
    j->compact_path = compact_path;
    auto refuse = [&](const std::string& reason) {
        Fail(why, reason);
        CloseJournal(j);
        return nullptr;
    };
    std::string reason;
    const std::string fp = FingerprintFile(content_path, &reason);
    if (fp.empty())
        return refuse(reason);
    bool fresh = false;
    if (!be.read_binding(be.db, &j->binding, &fresh, &reason))
        return refuse(name + ": " + reason);
    if (fresh)
    {
        j->binding = JournalBinding{fp, 0, "", 0};
        if (!be.write_binding(be.db, j->binding, &reason))
            return refuse(name + ": " + reason);
    }
    else if (j->binding.content == fp)
    {
        // A compaction that stopped before its rename: the old file and
        // every row are still in force.
        if (!j->binding.pending.empty())
        {
            JournalBinding b = j->binding;
            b.pending.clear();
            b.pending_base = 0;
            if (!be.write_binding(be.db, b, &reason))
                return refuse(name + ": " + reason);
            j->binding = b;
        }
    }
    else if (!j->binding.pending.empty() && j->binding.pending == fp)
    {
        // Stopped after the rename: the file holds the rows up to
        // pending_base.
        if (!FinishCompaction(j, &reason))
            return refuse(name + ": cannot finish the last compaction: " + reason);
    }
    Count c;
    if (!be.scan(be.db, j->binding.base, CountRow, &c, &reason))
        return refuse(name + ": " + reason);
    if (j->binding.content != fp)
    {
        if (c.rows > 0)
            return refuse(name + " holds " + std::to_string(c.rows) + " edits of another game data file than " +
                          content_path + " (changed since they were made); put that file back, or move the " +
                          "journal away to start from this one");
        // Nothing to lose: the journal follows this file from now on.
        JournalBinding b{fp, j->binding.base, "", 0};
        if (!be.write_binding(be.db, b, &reason))
            return refuse(name + ": " + reason);
        j->binding = b;
    }
    j->last = c.rows ? c.last : j->binding.base;
    return j;
}

void CloseJournal(Journal* j)
{
    if (!j)
        return;
    if (j->be.close)
        j->be.close(j->be.db);
    delete j;
}

std::string DefaultJournalPath(const std::string& content_path)
{
    const std::filesystem::path dir = std::filesystem::path(content_path).parent_path();
    return (dir / "world.db").string();
}

std::string WorldDataPath(const std::string& journal_path)
{
    return std::filesystem::path(journal_path).replace_extension(".vrn").string();
}

bool ReplayJournal(Journal* j, ReplayFn apply, void* cookie, std::string* why)
{
    if (!j)
        return Fail(why, "no journal");
    if (j->replayed)
        return Fail(why, j->name + ": replayed already");
    Replay rp{j, apply, cookie, j->binding.base + 1, 0, 0, {}};
    std::string reason;
    const bool read = j->be.scan(j->be.db, j->binding.base, ReplayRow, &rp, &reason);
    if (rp.damage.empty() && !read)
        rp.damage = j->name + ": cannot read past edit " + std::to_string(rp.expected - 1) + " (" + reason + "); the " +
                    std::to_string(rp.done) + " edits before it were replayed and every edit is kept";
    if (!rp.damage.empty())
    {
        j->refusal = rp.damage;
        return Fail(why, rp.damage);
    }
    j->replayed = true;
    j->rows = rp.done;
    j->bytes = rp.bytes;
    j->last = rp.expected - 1;
    return true;
}

bool AppendJournal(Journal* j, std::string_view author, const Edit& edit, int64_t* seq, std::string* why)
{
    if (!Usable(j, why) || !ValidAuthor(author, why))
        return false;
    const std::string bytes = EncodeEdit(edit);
    if (bytes.empty())
        return ValidEdit(edit, why);
    std::string reason;
    if (!j->be.append(j->be.db, j->last + 1, author, bytes, &reason))
        return Fail(why, j->name + ": " + reason);
    j->last++;
    j->rows++;
    j->bytes += int64_t(author.size() + bytes.size());
    if (seq)
        *seq = j->last;
    return true;
}

JournalStats GetJournalStats(const Journal* j)
{
    if (!j)
        return JournalStats{0, 0, 0};
    return JournalStats{j->rows, j->bytes, j->last};
}

bool CompactJournal(Journal* j, EditState* state, const void* materials, std::string* why)
{
    if (!Usable(j, why))
        return false;
    std::string reason;
    if (j->finish_owed && !FinishCompaction(j, &reason))
        return Fail(why, j->name + ": cannot finish the last compaction: " + reason);

    PendingSave save;
    if (!PrepareGameData(j->compact_path, state, materials, &save, why))
        return false;
    const std::string fp = FingerprintFile(save.temp, &reason);
    JournalBinding pending = j->binding;
    pending.pending = fp;
    pending.pending_base = j->last;
    if (fp.empty() || !j->be.write_binding(j->be.db, pending, &reason))
    {
        AbandonGameData(&save);
        return Fail(why, j->name + ": " + reason);
    }
    j->binding = pending;
    if (!CommitGameData(&save, &reason))
    {
        if (save.placed)
        {
            // In place but perhaps not on the disk: until a restart decides
            // which file the disk kept, no edit can be numbered for either.
            j->refusal = j->name + ": the compacted game data may not be on the disk (" + reason +
                         "); no edits until the server starts again";
            return Fail(why, j->refusal);
        }
        JournalBinding back = j->binding;
        back.pending.clear();
        back.pending_base = 0;
        if (j->be.write_binding(j->be.db, back, nullptr))
            j->binding = back;
        return Fail(why, reason);
    }
    // The file is in place: from here on the live world is numbered as the
    // file loads.
    RenumberInstances(state);
    j->finish_owed = true;
    if (!FinishCompaction(j, &reason))
        return Fail(why, j->name + ": the game data is compacted but the journal keeps its edits until the " +
                             "next start: " + reason);
    j->rows = 0;
    j->bytes = 0;
    return true;
}
