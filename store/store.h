#pragma once
// The journal of a served world: every accepted edit committed before it is
// applied, all of them replayed in order over the game data at start, and
// compaction, which writes the edited world into the game data and empties
// the journal. The journal follows one game data file, named by a
// fingerprint of its bytes, so that it is never replayed over another.
//
// The logic is the same for every database; a database only provides the
// small record of functions below (JournalBackend). SQLite's is here; a
// larger host could put another behind the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "edit/edit.h"

// The game data file a journal follows: the rows after base are edits of the
// file whose fingerprint is content. A compaction under way names the new
// file (pending) and the last edit it holds (pending_base).
struct JournalBinding
{
    std::string content;
    int64_t base = 0;
    std::string pending;  // empty when no compaction is under way
    int64_t pending_base = 0;
};

// One row as a database holds it. damage is null for a row whose columns
// have the journal's types, else what is wrong with them.
struct JournalRow
{
    int64_t seq;
    std::string_view author;
    std::string_view edit;
    const char* damage;
};

// What a database does for the journal. Every call that writes is one
// transaction, durable when it returns true; false, with the reason, leaves
// the database as it was.
struct JournalBackend
{
    void* db = nullptr;
    // The binding; *fresh set (and b untouched) when the journal has none yet.
    bool (*read_binding)(void* db, JournalBinding* b, bool* fresh, std::string* why) = nullptr;
    bool (*write_binding)(void* db, const JournalBinding& b, std::string* why) = nullptr;
    // Adds a row, committed to the disk before it returns.
    bool (*append)(void* db, int64_t seq, std::string_view author, std::string_view edit, std::string* why) = nullptr;
    // Calls row for every row with a seq above after, in seq order, until it
    // returns false; false with the reason when the rows cannot be read.
    bool (*scan)(void* db, int64_t after, bool (*row)(void* cookie, const JournalRow& r), void* cookie,
                 std::string* why) = nullptr;
    // Deletes every row up to seq through and writes the binding, at once.
    bool (*drop_through)(void* db, int64_t through, const JournalBinding& b, std::string* why) = nullptr;
    void (*close)(void* db) = nullptr;
};

struct Journal;

// Opens the journal of the game data file content_path in a backend (which
// the journal owns from then on, closed even when the open fails). A new
// journal is bound to the file as it is; one bound to a file that has since
// been compacted finishes the compaction; one that holds edits of another
// file is refused.
Journal* OpenJournal(JournalBackend backend, const std::string& name, const std::string& content_path,
                     std::string* why);
// The same with compaction writing the edited world into compact_path
// instead of content_path (a served world's own game data, WorldDataPath,
// beside a journal kept apart from its content).
Journal* OpenJournal(JournalBackend backend, const std::string& name, const std::string& content_path,
                     const std::string& compact_path, std::string* why);

// Opens or creates the SQLite journal at path (WAL mode, synchronous FULL:
// a committed edit survives a crash of the process and of the machine; an
// exclusive lock: one server at a time). A file that is not SQLite, or an
// SQLite database that is not a journal, is refused.
Journal* OpenSqliteJournal(const std::string& path, const std::string& content_path, std::string* why);
Journal* OpenSqliteJournal(const std::string& path, const std::string& content_path, const std::string& compact_path,
                           std::string* why);

// Where a served world's journal lives unless named: world.db beside the
// game data file.
std::string DefaultJournalPath(const std::string& content_path);

// The game data of a served world, beside its journal: the journal's path
// with .vrn for its extension (world.db: world.vrn). A server compacts into
// it and, once it is there, loads it in preference to its content's, so
// that the content itself (installed read-only, or made anew by its
// generator) is never written.
std::string WorldDataPath(const std::string& journal_path);

void CloseJournal(Journal* journal);

// Calls apply for every edit in order. A row that is damaged (bytes that do
// not decode, an author that is no name, a gap in the numbering, a database
// that cannot be read further) or that apply refuses ends the replay: false,
// with a message naming that row, the rows before it replayed and every row
// kept. The journal then takes no edits.
using ReplayFn = bool (*)(void* cookie, int64_t seq, std::string_view author, const Edit& edit, std::string* why);
bool ReplayJournal(Journal* journal, ReplayFn apply, void* cookie, std::string* why);

// Commits the edit as the journal's next row; it is on the disk when this
// returns true (with its number in *seq, which may be null). Refused before
// a complete replay.
bool AppendJournal(Journal* journal, std::string_view author, const Edit& edit, int64_t* seq, std::string* why);

struct JournalStats
{
    int64_t rows;   // edits kept
    int64_t bytes;  // their authors and edits
    int64_t last;   // the number of the last edit, 0 for none ever
};
JournalStats GetJournalStats(const Journal* journal);

// Writes the edited world (state, with the material table) into the game
// data file the journal compacts into (its own unless named), atomically with its backup, then empties the journal. In this
// order: the new file is written and synced beside the old one; the journal
// notes it as pending; it is renamed into place; the journal drops its rows
// and takes the new file as its own, in one transaction. A crash at any step
// leaves the old file with every row (before the rename) or the new file
// with the pending note, which the next open completes: no edit is lost or
// applied twice. Afterwards the state numbers its instances as loading the
// new file does, and the histories are forgotten. State must hold every edit of the journal.
bool CompactJournal(Journal* journal, EditState* state, const void* materials, std::string* why);

// The fingerprint of a file's bytes (its size and a 64-bit hash), or empty
// with the reason.
std::string FingerprintFile(const std::string& path, std::string* why);
