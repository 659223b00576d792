// The journal in an SQLite database: WAL mode with synchronous FULL (every
// commit is synced to the disk before it returns, so it outlives a crash of
// the machine as well as of the process), an exclusive lock held for as
// long as it is open, and a file refused unless it is a journal.
#include <sqlite3.h>

#include "store/store.h"

namespace {

// "VRNJ": the database's application id.
constexpr int kApplicationId = 0x56524E4A;
// Written as user_version into a new database and compared by CheckOurs, so raising it makes
// existing journals refused unless they are converted.
constexpr int kSchemaVersion = 1;

// seq is the primary key, so a number used twice fails the insert. The check on id holds the
// binding to a single row, which BindingStatement replaces.
constexpr const char* kSchema =
    "CREATE TABLE edits (seq INTEGER PRIMARY KEY, author BLOB NOT NULL, edit BLOB NOT NULL);"
    "CREATE TABLE binding (id INTEGER PRIMARY KEY CHECK (id = 1), content TEXT NOT NULL, base INTEGER NOT NULL,"
    " pending TEXT NOT NULL, pending_base INTEGER NOT NULL);";

// What the void pointer of the backend functions points to. Close frees it along with both
// handles.
struct Db
{
    sqlite3* db = nullptr;
    sqlite3_stmt* append = nullptr;
};

// The result is false in both cases, so callers can report and return in one statement; a null why
// drops the reason.
bool Fail(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

bool Exec(sqlite3* db, const char* sql, std::string* why)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    // The message is copied into why before it is freed; freeing null does nothing.
    Fail(why, err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    return false;
}

// The first column of the first row of a query of integers.
bool QueryInt(sqlite3* db, const char* sql, int64_t* out, std::string* why)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db));
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        *out = sqlite3_column_int64(st, 0);
    // The value has been copied by now. Finalizing keeps the error of a failed step, so the
    // message below still describes it.
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
        return Fail(why, sqlite3_errmsg(db));
    return true;
}

bool QueryText(sqlite3* db, const char* sql, std::string* out, std::string* why)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db));
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
    {
        // The text belongs to the statement and is gone after the finalize, hence the copy into
        // out.
        const unsigned char* t = sqlite3_column_text(st, 0);
        *out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
        return Fail(why, sqlite3_errmsg(db));
    return true;
}

// The view points into the statement's own memory and holds only until the next step or finalize,
// so a row callback must copy what it keeps. A null or zero-length blob gives an empty view.
std::string_view Bytes(sqlite3_stmt* st, int col)
{
    const void* b = sqlite3_column_blob(st, col);
    const int n = sqlite3_column_bytes(st, col);
    return b ? std::string_view(static_cast<const char*>(b), size_t(n)) : std::string_view();
}

// A missing row is not an error: it sets fresh and leaves b untouched, and OpenJournal then writes
// the first binding.
bool ReadBinding(void* p, JournalBinding* b, bool* fresh, std::string* why)
{
    sqlite3* db = static_cast<Db*>(p)->db;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT content, base, pending, pending_base FROM binding WHERE id = 1", -1, &st,
                           nullptr) != SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db));
    const int rc = sqlite3_step(st);
    *fresh = rc == SQLITE_DONE;
    if (rc == SQLITE_ROW)
    {
        const unsigned char* content = sqlite3_column_text(st, 0);
        const unsigned char* pending = sqlite3_column_text(st, 2);
        b->content = content ? reinterpret_cast<const char*>(content) : "";
        b->base = sqlite3_column_int64(st, 1);
        b->pending = pending ? reinterpret_cast<const char*>(pending) : "";
        b->pending_base = sqlite3_column_int64(st, 3);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return Fail(why, sqlite3_errmsg(db));
    return true;
}

// Opens no transaction of its own: called alone it commits by itself, and inside DropThrough it
// becomes part of the transaction there.
bool BindingStatement(sqlite3* db, const JournalBinding& b, std::string* why)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO binding VALUES (1, ?, ?, ?, ?)", -1, &st, nullptr) != SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db));
    sqlite3_bind_text(st, 1, b.content.data(), int(b.content.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, b.base);
    sqlite3_bind_text(st, 3, b.pending.data(), int(b.pending.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, b.pending_base);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE || Fail(why, sqlite3_errmsg(db));
}

// The commit is synced before this returns. CompactJournal relies on that: the pending binding
// must be on the disk before the new file is put in place.
bool WriteBinding(void* p, const JournalBinding& b, std::string* why)
{
    return BindingStatement(static_cast<Db*>(p)->db, b, why);
}

// Reuses the one prepared insert. A seq already in the table fails on the primary key and
// overwrites nothing, and AppendJournal advances its count only after success.
bool Append(void* p, int64_t seq, std::string_view author, std::string_view edit, std::string* why)
{
    Db* d = static_cast<Db*>(p);
    sqlite3_stmt* st = d->append;
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, seq);
    // Zero-length blobs are still blobs, not nulls.
    sqlite3_bind_blob(st, 2, author.empty() ? "" : author.data(), int(author.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, edit.data(), int(edit.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE || Fail(why, sqlite3_errmsg(d->db));
}

// The bound is exclusive: after 40, the first row asked for is 41. A callback that returns false
// ends the scan, yet the result is still true; false means that the database could not be read.
// ReplayJournal tells the two apart by the damage its callback recorded.
bool Scan(void* p, int64_t after, bool (*row)(void*, const JournalRow&), void* cookie, std::string* why)
{
    sqlite3* db = static_cast<Db*>(p)->db;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT seq, author, edit FROM edits WHERE seq > ? ORDER BY seq", -1, &st, nullptr) !=
        SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db));
    sqlite3_bind_int64(st, 1, after);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    {
        // The types are looked at before Bytes fetches the columns, because fetching may convert a
        // value and leave its type undefined. A row of the wrong type is still handed on, so that
        // ReplayRow can name its number.
        JournalRow r{};
        r.seq = sqlite3_column_int64(st, 0);
        if (sqlite3_column_type(st, 1) != SQLITE_BLOB)
            r.damage = "its author is not bytes";
        else if (sqlite3_column_type(st, 2) != SQLITE_BLOB)
            r.damage = "its edit is not bytes";
        r.author = Bytes(st, 1);
        r.edit = Bytes(st, 2);
        if (!row(cookie, r))
        {
            sqlite3_finalize(st);
            return true;
        }
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        Fail(why, sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return ok;
}

// The delete and the new binding share one transaction, so a crash leaves both or neither. With
// base 0 and through 12, rows 1 to 12 go and the base becomes 12, so the next replay expects 13.
// Rows gone under the old base would look like a jump in the numbering.
bool DropThrough(void* p, int64_t through, const JournalBinding& b, std::string* why)
{
    sqlite3* db = static_cast<Db*>(p)->db;
    if (!Exec(db, "BEGIN IMMEDIATE", why))
        return false;
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "DELETE FROM edits WHERE seq <= ?", -1, &st, nullptr) == SQLITE_OK;
    if (ok)
    {
        sqlite3_bind_int64(st, 1, through);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    if (!ok)
        Fail(why, sqlite3_errmsg(db));
    // Also reached when the prepare failed; finalizing null does nothing.
    sqlite3_finalize(st);
    // The chain stops at the first failure, so nothing is committed after a failed delete and why
    // keeps the first reason.
    ok = ok && BindingStatement(db, b, why) && Exec(db, "COMMIT", why);
    if (!ok)
    {
        // No why is passed, so the rollback cannot replace the reason already given.
        Exec(db, "ROLLBACK", nullptr);
        return false;
    }
    // The write-ahead log shrinks back now that its rows are gone.
    Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr);
    // The commit already stands, so a failed checkpoint does not change the result.
    return true;
}

void Close(void* p)
{
    Db* d = static_cast<Db*>(p);
    if (!d)
        return;
    // The statement goes first, since sqlite3_close refuses a connection that still has one. Both
    // handles may be null when opening stopped early.
    sqlite3_finalize(d->append);
    sqlite3_close(d->db);
    delete d;
}

// Checks that the database is a journal, or empty, before anything is
// written to it.
bool CheckOurs(sqlite3* db, const std::string& path, bool* empty, std::string* why)
{
    // Opening does not yet read the file, so one that is no database at all first fails at this
    // count.
    int64_t objects, app, version;
    std::string reason;
    if (!QueryInt(db, "SELECT count(*) FROM sqlite_schema", &objects, &reason))
        return Fail(why, path + " is not a journal: " + reason);
    if (!QueryInt(db, "PRAGMA application_id", &app, &reason) ||
        !QueryInt(db, "PRAGMA user_version", &version, &reason))
        return Fail(why, path + ": " + reason);
    *empty = objects == 0 && app == 0;
    // A new file has no objects and application id 0. A database without tables but with another
    // id is not taken as empty and is refused below.
    if (*empty)
        return true;
    if (app != kApplicationId)
        return Fail(why, path + " is an SQLite database of something else, not a journal of edits");
    if (version != kSchemaVersion)
        return Fail(why, path + " is a journal of another version (" + std::to_string(version) + ", this is " +
                             std::to_string(kSchemaVersion) + ")");
    int64_t tables;
    if (!QueryInt(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('edits', 'binding')",
                  &tables, &reason) ||
        tables != 2)
        return Fail(why, path + " is a journal without its tables");
    return true;
}

}  // namespace

Journal* OpenSqliteJournal(const std::string& path, const std::string& content_path, std::string* why)
{
    return OpenSqliteJournal(path, content_path, content_path, why);
}

// Until the last line a failure here closes the database through fail. OpenJournal then takes over
// the backend and closes it itself when it refuses, so fail must not be called after that.
Journal* OpenSqliteJournal(const std::string& path, const std::string& content_path, const std::string& compact_path,
                           std::string* why)
{
    Db* d = new Db{};
    auto fail = [&](const std::string& reason) {
        Fail(why, reason);
        Close(d);
        return nullptr;
    };
    // A failed open usually still leaves a handle, which supplies the message and has to be
    // closed; it is null only when memory ran out. NOFOLLOW refuses a path that is a symbolic
    // link.
    if (sqlite3_open_v2(path.c_str(), &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
        return fail("cannot open " + path + ": " + (d->db ? sqlite3_errmsg(d->db) : "out of memory"));
    sqlite3_extended_result_codes(d->db, 1);
    bool empty = false;
    std::string reason;
    if (!CheckOurs(d->db, path, &empty, &reason))
    {
        // Extended codes are on, so the low byte is compared: SQLITE_BUSY_RECOVERY is 261, and 261
        // & 0xFF is 5, SQLITE_BUSY.
        if ((sqlite3_errcode(d->db) & 0xFF) == SQLITE_BUSY)
            return fail(path + " is in use (" + sqlite3_errmsg(d->db) + "): another server keeps this world");
        return fail(reason);
    }
    // The lock first, so that a second server stops here; then the log.
    std::string mode;
    if (!Exec(d->db, "PRAGMA locking_mode = EXCLUSIVE", &reason) ||
        !QueryText(d->db, "PRAGMA journal_mode = WAL", &mode, &reason) ||
        !Exec(d->db, "PRAGMA synchronous = FULL", &reason))
        return fail(path + ": " + reason);
    if (mode != "wal")
        return fail(path + ": the database keeps no write-ahead log here (journal mode " + mode + ")");
    // Runs for an existing journal too: taking the write lock is the test for a second server, and
    // exclusive mode keeps the lock after the commit.
    if (!Exec(d->db, "BEGIN IMMEDIATE", &reason))
        return fail(path + " is in use (" + reason + "): another server keeps this world");
    if (empty)
    {
        // Tables, application id and version are committed together, so a stop halfway leaves a
        // file that CheckOurs still finds empty.
        const std::string init = std::string(kSchema) + "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                 "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
        if (!Exec(d->db, init.c_str(), &reason))
        {
            Exec(d->db, "ROLLBACK", nullptr);
            return fail(path + ": " + reason);
        }
    }
    if (!Exec(d->db, "COMMIT", &reason))
        return fail(path + ": " + reason);
    // Prepared only now because the edits table must exist first.
    if (sqlite3_prepare_v2(d->db, "INSERT INTO edits (seq, author, edit) VALUES (?, ?, ?)", -1, &d->append, nullptr) !=
        SQLITE_OK)
        return fail(path + ": " + sqlite3_errmsg(d->db));

    JournalBackend be;
    be.db = d;
    be.read_binding = ReadBinding;
    be.write_binding = WriteBinding;
    be.append = Append;
    be.scan = Scan;
    be.drop_through = DropThrough;
    be.close = Close;
    return OpenJournal(be, path, content_path, compact_path, why);
}
