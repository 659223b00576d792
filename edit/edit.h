#pragma once
// Edits of the terrain and the world: the edit record and its bytes (one
// form for the wire and the journal), applying an edit together with what it
// takes to undo it, each author's undo and redo, the identities of the model
// instances, and the atomic save of the game data.
//
// Units: brush centres and instance positions are sixteenths of a world unit
// in x and y and sixteenths of a height unit in z; radii are world units,
// heights height units. Brushes work in integers and transforms in IEEE
// doubles without fused operations, so the same edits applied to the same
// content in the same order give the same terrain and world, bit for bit, on
// every machine.
//
// Instance identity: the instances of the world as loaded are numbered
// 0, 1, ... in the order of the world section; every placed instance takes
// the next number, and numbers are never reused (an undone placement or
// deletion brings its own number back). The server, every client and a
// replay of the journal thus name the same instance with the same number as
// long as they apply the same edits to the same content in the same order.
// The world is always laid out and saved in that order, so a save followed
// by a load numbers the instances as before once the gaps of deleted ones
// are closed (RenumberInstances does the same in memory).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct Terrain;
struct World;
struct Inst;

enum class EditKind : uint8_t
{
    Raise = 1,        // brush: heights up by up to strength
    Lower = 2,        // brush: heights down by up to strength
    Flatten = 3,      // brush: heights towards height by up to strength
    Smooth = 4,       // brush: heights towards the mean of their neighbours
    Paint = 5,        // brush: visual values (v & ~mask) | (value & mask)
    AddPatch = 6,     // a patch beside the land at (x, y), default height
    DeletePatch = 7,  // the patch at (x, y)
    Place = 8,        // an instance of mesh at (x, y, z), turned by angle, scaled
    Turn = 9,         // instance id turned by angle about its vertical axis
    Scale = 10,       // instance id scaled by scale / 256
    Move = 11,        // instance id moved to (x, y, z)
    Delete = 12,      // instance id deleted
    Undo = 13,        // the author's last edit taken back
    Redo = 14,        // the author's last undone edit made again
};

// Bounds of an edit's fields; the decoder refuses anything outside them.
constexpr int EDIT_VERSION = 1;
constexpr int EDIT_MAX_RADIUS = 64;             // world units
constexpr int EDIT_MAX_STRENGTH = 4096;         // height units (smooth: 256)
constexpr int EDIT_MAX_MESH_NAME = 64;          // bytes
constexpr int EDIT_MAX_AUTHOR = 64;             // bytes
constexpr int32_t EDIT_MAX_POSITION = 1 << 30;  // |x|, |y| in sixteenths of a world unit
constexpr int32_t EDIT_MAX_PATCH = 1 << 24;     // |x|, |y| of a patch
constexpr int EDIT_MIN_SCALE = 16;              // scale / 256: 1/16 ...
constexpr int EDIT_MAX_SCALE = 4096;            // ... 16
constexpr size_t EDIT_MAX_BYTES = 2 + 1 + EDIT_MAX_MESH_NAME + 12 + 4;

// An instance's size after Place or Scale: the longest axis of its
// transform at most this many times the mesh, the shortest at least its
// inverse.
constexpr double EDIT_MAX_INSTANCE_SCALE = 64.0;

constexpr uint32_t NO_INSTANCE = 0xFFFFFFFFu;

// The 256 material records of the game data file, 512 bytes each.
constexpr size_t MATERIAL_TABLE_BYTES = 256 * 512;

// One edit. Only the fields of its kind are encoded and compared; the others
// are ignored.
struct Edit
{
    EditKind kind = EditKind::Raise;
    int32_t x = 0, y = 0;   // brush centre, patch coordinates, or position
    int32_t z = 0;          // Place, Move: height of the instance origin
    uint16_t radius = 0;    // brushes, 1 .. EDIT_MAX_RADIUS
    uint16_t strength = 0;  // Raise, Lower, Flatten: 1 .. 4096; Smooth: 1 .. 256 (256: to the mean)
    uint16_t height = 0;    // Flatten: target; AddPatch: default height
    uint16_t value = 0;     // Paint
    uint16_t mask = 0;      // Paint, not 0 (0x00FF: the material alone)
    uint32_t id = 0;        // Turn, Scale, Move, Delete
    uint16_t angle = 0;     // Place, Turn: 1/65536 turns, counter-clockwise seen from above
    uint16_t scale = 256;   // Place, Scale: the factor times 256 (256: as modelled), 16 .. 4096
    std::string mesh;       // Place: the mesh's name, a plain file name
};

// True when every field of the edit's kind lies within its bounds; why says
// which does not.
bool ValidEdit(const Edit& edit, std::string* why);

// The edit's bytes: u8 version, u8 kind, then the kind's fields,
// little-endian. Brushes: i32 x, i32 y, u16 radius, then u16 strength (and
// u16 height for Flatten) or u16 value, u16 mask (Paint). AddPatch: i32 x,
// i32 y, u16 height. DeletePatch: i32 x, i32 y. Place: u8 name length, the
// name, i32 x, y, z, u16 angle, u16 scale. Turn: u32 id, u16 angle. Scale:
// u32 id, u16 scale. Move: u32 id, i32 x, y, z. Delete: u32 id. Undo, Redo:
// nothing. Empty for an edit ValidEdit refuses.
std::string EncodeEdit(const Edit& edit);

// Reads the bytes EncodeEdit writes, all of them and nothing after; every
// field is checked as ValidEdit does. False with the reason otherwise.
bool DecodeEdit(const void* bytes, size_t size, Edit* edit, std::string* why);

// An author's name as the journal keeps it: at most EDIT_MAX_AUTHOR bytes,
// none of them a control character. The empty name is the local player.
bool ValidAuthor(std::string_view author, std::string* why);

// ---------------------------------------------------------------------------
// Applying edits.

struct EditState;

// The edit state of a terrain and a world, which it borrows (both must
// outlive it). The instances are numbered in the order ListWorldInsts gives
// (the world section's order for a world as loaded); the world is laid out
// in that order and its tree rebuilt, with every box computed again.
EditState* CreateEditState(Terrain* terrain, World* world);
void DeleteEditState(EditState* state);

// Whether ApplyEdit would accept the edit now; why says why not. An accepted
// edit may be committed to a journal before it is applied: ApplyEdit then
// accepts it too.
bool CheckEdit(EditState* state, std::string_view author, const Edit& edit, std::string* why);

// Applies the edit for the author: heights through the patch maps (every
// copy of a sample shared by neighbouring patches alike) and
// UpdateTerrainHeightMap, visual values, patches added or deleted, instances
// created, transformed or deleted and the tree rebuilt; an edit that changes
// something goes into the author's history, ending what could be redone.
// Undo and Redo take back or make again the author's own edits, exactly,
// and are refused when another edit changed the same patches or instances
// since. False, with nothing changed, when CheckEdit refuses.
bool ApplyEdit(EditState* state, std::string_view author, const Edit& edit, std::string* why);

// The edits the author can undo and redo.
int CountUndo(const EditState* state, std::string_view author);
int CountRedo(const EditState* state, std::string_view author);

// Each author keeps at most this many edits and this many bytes of them; all
// authors together at most EDIT_HISTORY_TOTAL_BYTES (the oldest go first).
// Fixed, so a replay keeps exactly the histories the live world kept.
constexpr int EDIT_HISTORY_EDITS = 64;
constexpr size_t EDIT_HISTORY_BYTES = size_t(4) << 20;
constexpr size_t EDIT_HISTORY_TOTAL_BYTES = size_t(64) << 20;

// The instance with number id, or null; the number of an instance, or
// NO_INSTANCE for one the state does not know.
Inst* GetInstance(const EditState* state, uint32_t id);
uint32_t GetInstanceId(const EditState* state, const Inst* inst);

// The number the next placed instance takes.
uint32_t GetNextInstanceId(const EditState* state);

// Numbers the live instances 0, 1, ... in their order, as loading the world
// saved now would, and forgets every history (which names the old numbers).
void RenumberInstances(EditState* state);

// ---------------------------------------------------------------------------
// Saving the game data: the terrain section, the material table and the
// world section, the instances in their numbers' order, as the game's loader
// reads them. Loading a terrain section decides the diagonals of the cells
// at the outer border of the land anew from the order of its records, so
// the terrain first takes the diagonals a load of its section gives: what is
// saved loads as exactly the world in memory. The world's tree is built
// again afterwards (the same tree).

// Writes the game data into f, checking the stream after every section;
// false with the reason when a write failed or a name cannot be saved.
bool WriteGameData(FILE* f, EditState* state, const void* materials, std::string* why);

// The backup SaveGameData keeps of the file it replaces: path + ".bak".
std::string GameDataBackupPath(const std::string& path);

// A save written and synced but not yet in place.
struct PendingSave
{
    std::string path;     // the game data file
    std::string temp;     // the complete new file beside it
    bool placed = false;  // renamed over path (its directory perhaps not synced)
};

// Writes the game data into a temporary file in path's directory
// (path + ".tmp"), every write checked, then flushed and fsynced. False with
// the reason (the temporary file removed, path untouched) otherwise.
bool PrepareGameData(const std::string& path, EditState* state, const void* materials, PendingSave* save,
                     std::string* why);

// Puts a prepared save in place: the old file becomes the backup (a hard
// link, or a copy where the filesystem has none), the temporary file is
// renamed over path and the directory fsynced. At every moment path holds
// the old file or the new one, whole. False with the reason when it could
// not: the temporary file removed and path untouched, unless the rename was
// done (placed) and only the directory's sync failed.
bool CommitGameData(PendingSave* save, std::string* why);

// Removes a prepared save's temporary file.
void AbandonGameData(PendingSave* save);

// PrepareGameData then CommitGameData: a failed save says why and leaves the
// old file whole.
bool SaveGameData(const std::string& path, EditState* state, const void* materials, std::string* why);
