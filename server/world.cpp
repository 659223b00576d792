// The served world: its journal opened and replayed at the start, the
// players' edits taken, committed, applied and answered between frames, and
// the journal compacted when it has grown; `-serve --compact`.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/serving.h"
#include "store/store.h"

namespace {
constexpr uint64_t COMPACT_RETRY = 60 * SECOND;  // after a compaction failed
const char* const NOT_ALLOWED = "editing is not allowed on this server";

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool ReplayEdit(void* cookie, int64_t, std::string_view author, const Edit& edit, std::string* why)
{
    return ApplyEdit(static_cast<EditState*>(cookie), author, edit, why);
}

// The journal's name for a player's edits is the player's name: its undo
// and redo reach the edits made under that name, of earlier connections and
// starts too.
const std::string& AuthorOf(const Player& p)
{
    return p.connection.name;
}

Player* FindPlayer(Server* server, int id)
{
    for (auto& p : server->players)
        if (p->connection.id == id)
            return p.get();
    return nullptr;
}

// The answer to an edit: a message after the player's frame, or, for one
// its editor made, the reason of a refusal on the editor's status line (no
// frame of the player is on the way when an edit is answered).
void Answer(Server* server, Player* p, const QueuedEdit& q, bool accepted, uint64_t order, const std::string& reason)
{
    Connection* c = &p->connection;
    if (c->fd < 0 || c->closing)
        return;
    if (q.editor)
    {
        if (!accepted)
            p->editor.state.message = reason;
        return;
    }
    // A frame being drawn goes into out whole when it is made; answers
    // wait behind it (FlushConnection).
    PutAnswer(&c->after_frame, q.seq, accepted, order, reason);
    c->answer_waiting = true;
    FlushConnection(server, p);
}

// Refused at once when the player may not edit or has made too many, else
// queued for the next moment between frames.
void QueueEdit(Server* server, Player* p, QueuedEdit q)
{
    Connection* c = &p->connection;
    const uint64_t now = ServerTime();
    c->edit_tokens =
        std::min(EDIT_RATE, c->edit_tokens + (double)(now - c->edit_token_time) * EDIT_RATE / (double)SECOND);
    c->edit_token_time = now;
    ServedWorld* w = &server->world;
    if (!MayEdit(server->options.edit, c->name))
        q.refusal = NOT_ALLOWED;
    else if (!w->refusal.empty())
        q.refusal = w->refusal;
    else if (c->edit_tokens < 1)
        q.refusal = "too many edits: at most 10 a second";
    else
        c->edit_tokens -= 1;
    // A refusal with no edit before it needs no moment between frames.
    if (!q.refusal.empty() && w->queue.empty())
        Answer(server, p, q, false, 0, q.refusal);
    else
        w->queue.push_back(std::move(q));
}

bool FramesOnTheWay(const Server& server)
{
    for (auto& p : server.players)
        if (p->frames.job.on)
            return true;
    return false;
}

// Due once the journal holds its bound of edits, and every answer given so
// far has been written: an edit a player was never told of is then still a
// row of the journal when the server stops.
bool CompactionDue(const Server& server)
{
    const ServedWorld& w = server.world;
    if (!w.journal || GetJournalStats(w.journal).rows < w.compact_at || ServerTime() < w.compact_again)
        return false;
    for (auto& p : server.players)
        if (p->connection.fd >= 0 && p->connection.answer_waiting)
            return false;
    return true;
}

void Compact(Server* server)
{
    ServedWorld* w = &server->world;
    const int64_t rows = GetJournalStats(w->journal).rows;
    const uint64_t start = ServerTime();
    std::string why;
    if (!CompactJournal(w->journal, w->state, server->content->materials, &why))
    {
        AddLogLine(server->log, "vornic: the journal could not be compacted (" + why +
                                    "); it keeps every edit, and compaction is tried again in a minute");
        w->compact_again = ServerTime() + COMPACT_RETRY;
        return;
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.1f ms", (double)(ServerTime() - start) / 1000.0);
    AddLogLine(server->log,
               "vornic: " + std::to_string(rows) + " edits compacted into the world's game data (" + took + ")");
}
}  // namespace

bool FindStateJournal(std::string* path, std::string* error)
{
    // The XDG rules: a relative value is invalid and ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::string dir;
    if (state && state[0] == '/')
        dir = state;
    else if (home && home[0] == '/')
        dir = std::string(home) + "/.local/state";
    else
    {
        *error = "no place for the world's journal: neither $XDG_STATE_HOME nor $HOME is set (--world FILE names one)";
        return false;
    }
    dir += "/vornic";
    // Each missing directory on the way made this user's alone.
    for (size_t slash = 1; slash != std::string::npos;)
    {
        slash = dir.find('/', slash + 1);
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            *error = "cannot make " + part + " for the world's journal: " + std::strerror(errno);
            return false;
        }
    }
    *path = dir + "/world.db";
    return true;
}

WorldFiles FindWorldFiles(const ServeOptions& options, const std::string& content_data)
{
    WorldFiles f;
    f.journal = options.world.empty() ? DefaultJournalPath(content_data) : options.world;
    f.data = WorldDataPath(f.journal);
    f.loaded = Exists(f.data) ? f.data : content_data;
    return f;
}

bool OpenServedWorld(Server* server, const WorldFiles& files, std::string* note, std::string* error)
{
    ServedWorld* w = &server->world;
    const ServeOptions& o = server->options;
    w->compact_at = o.compact_at;
    w->state = CreateEditState(server->content->terrain, server->content->world);
    const bool editing = o.edit.who != EditRights::nobody;
    const bool kept = Exists(files.journal);
    if (!kept && !editing)
    {
        // Nothing was kept and nothing will be: no journal is made.
        w->refusal = NOT_ALLOWED;
        return true;
    }
    std::string why;
    w->journal = OpenSqliteJournal(files.journal, files.loaded, files.data, &why);
    if (!w->journal)
    {
        if (kept || !o.world.empty())
        {
            *error = why;
            return false;
        }
        // No journal can be made beside the content (installed read-only,
        // say): the world is served as it is, and no edit is taken, since
        // none could be kept.
        w->refusal = "editing is off on this server: it has nowhere to keep edits";
        *note = "vornic: editing is off: " + why + " (--world FILE names where to keep the journal)";
        return true;
    }
    if (!ReplayJournal(w->journal, ReplayEdit, w->state, &why))
    {
        // The edits after a damaged row are not in the world: serving it
        // as if they were would lose them for good once new edits follow.
        if (editing)
        {
            *error = why + "\nvornic: --edit none serves the edits before it without taking new ones; or move " +
                     files.journal + " away to start from the game data alone";
            return false;
        }
        *note = "vornic: " + why + ": the world is served as far as it replayed, and takes no edits";
        w->refusal = NOT_ALLOWED;
        return true;
    }
    const JournalStats st = GetJournalStats(w->journal);
    *note = "vornic: " + std::to_string(st.rows) + " edits replayed from " + files.journal + " over " + files.loaded;
    if (!editing)
        w->refusal = NOT_ALLOWED;
    return true;
}

void CloseServedWorld(ServedWorld* world)
{
    CloseJournal(world->journal);
    world->journal = nullptr;
    DeleteEditState(world->state);
    world->state = nullptr;
}

void TakeEdit(Server* server, Player* p, const NetMessage& msg)
{
    QueuedEdit q{p->connection.id, false, msg.seq, Edit{}, ""};
    std::string why;
    if (!DecodeEdit(msg.body, msg.body_size, &q.edit, &why))  // the wire has checked it
    {
        DropConnection(server, p, "malformed message: edit: " + why);
        return;
    }
    QueueEdit(server, p, std::move(q));
}

void TakeEditorEdit(Server* server, Player* p, const Edit& edit)
{
    QueueEdit(server, p, QueuedEdit{p->connection.id, true, 0, edit, ""});
}

bool WorldWaiting(const Server& server)
{
    return !server.world.queue.empty() || CompactionDue(server);
}

void ChangeWorld(Server* server)
{
    if (FramesOnTheWay(*server))
        return;
    ServedWorld* w = &server->world;
    while (!w->queue.empty())
    {
        const QueuedEdit q = std::move(w->queue.front());
        w->queue.pop_front();
        Player* p = FindPlayer(server, q.player);
        if (!p || p->connection.fd < 0 || p->connection.closing)
            continue;  // gone: nothing was kept, nobody waits for the answer
        const std::string& author = AuthorOf(*p);
        std::string why;
        int64_t order = 0;
        if (!q.refusal.empty())
            Answer(server, p, q, false, 0, q.refusal);
        else if (!CheckEdit(w->state, author, q.edit, &why))
            Answer(server, p, q, false, 0, why);
        // Kept first: an edit is on the disk before anyone sees it.
        else if (!AppendJournal(w->journal, author, q.edit, &order, &why))
        {
            AddLogLine(server->log, "vornic: an edit could not be kept: " + why);
            Answer(server, p, q, false, 0, "the server could not keep the edit: " + why);
        }
        else
        {
            if (!ApplyEdit(w->state, author, q.edit, &why))
                AddLogLine(server->log,
                           "vornic: edit " + std::to_string(order) + " was kept but did not apply: " + why);
            Answer(server, p, q, true, (uint64_t)order, "");
        }
    }
    if (CompactionDue(*server))
        Compact(server);
}

int CompactWorld(const ServeOptions&, Content& content, const WorldFiles& files)
{
    if (!Exists(files.journal))
    {
        std::fprintf(stderr, "vornic: no journal at %s: nothing to compact\n", files.journal.c_str());
        return 1;
    }
    // The meshes the server loads before its replay, for the edits that
    // place them.
    std::string why;
    LoadPlaceableMeshes(&content, nullptr);
    EditState* state = CreateEditState(content.terrain, content.world);
    Journal* j = OpenSqliteJournal(files.journal, files.loaded, files.data, &why);
    bool ok = j && ReplayJournal(j, ReplayEdit, state, &why);
    const int64_t rows = ok ? GetJournalStats(j).rows : 0;
    ok = ok && CompactJournal(j, state, content.materials, &why);
    if (ok)
        std::fprintf(stderr, "vornic: %lld edits of %s compacted into %s\n", (long long)rows, files.journal.c_str(),
                     files.data.c_str());
    else
        std::fprintf(stderr, "vornic: %s\n", why.c_str());
    CloseJournal(j);
    DeleteEditState(state);
    return ok ? 0 : 1;
}
