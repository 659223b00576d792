#pragma once
// The edit state and the pieces the edit library's files share: patch and
// instance images, the changes kept for undo and redo, and each edit
// kind's check and application.
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "edit/edit.h"

struct Mesh;

// A patch as an edit found it: absent, or its samples, visual values and
// diagonals.
struct PatchImage
{
    int32_t px, py;
    bool present;
    uint16_t height[25];
    uint16_t visual[64];
    uint16_t diag;
};

// An instance as an edit found it: absent, or everything saved of it.
struct InstImage
{
    uint32_t id;
    bool present;
    Mesh* mesh;
    double tm[16];
    int32_t flags;
    bool named;
    std::string name;
};

// One edit kept in an author's history. images hold the state the change
// goes back to when swapped (before the edit while it is done, after it once
// undone); now_hash and inst_now describe the state it must find, so that an
// edit of someone else since is never overwritten.
struct Change
{
    uint64_t serial;
    std::vector<PatchImage> images;
    uint64_t now_hash;
    std::vector<InstImage> inst_images;
    std::vector<InstImage> inst_now;
    size_t bytes;
};

struct History
{
    std::deque<Change> done;    // oldest first
    std::deque<Change> undone;  // the next to redo last
    size_t bytes = 0;
};

struct EditState
{
    Terrain* terrain;
    World* world;
    std::vector<Inst*> by_id;  // null where deleted
    std::unordered_map<const Inst*, uint32_t> id_of;
    std::map<std::string, History, std::less<>> histories;
    uint64_t serial = 0;
    size_t history_bytes = 0;
};

// Floor division and remainder for any sign.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

// Patches: images of the patches in a box of patch coordinates (row by
// row), the images that differ from the terrain now, their hash, and
// putting images back.
std::vector<PatchImage> TakePatchImages(Terrain* t, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
PatchImage TakePatchImage(Terrain* t, int32_t px, int32_t py);
bool SamePatch(const PatchImage& a, const PatchImage& b);
uint64_t HashPatchImages(Terrain* t, const std::vector<PatchImage>& where);
uint64_t HashImages(const std::vector<PatchImage>& images);
void PutPatchImages(Terrain* t, const std::vector<PatchImage>& images);

// Keeps the images whose patch the edit changed: before-images in, the
// changed ones out, with the hash of those patches as they are now.
void KeepChangedPatches(Terrain* t, std::vector<PatchImage>* images, uint64_t* now_hash);

// The terrain kinds: Raise .. DeletePatch. Check says whether the edit can
// apply; Apply changes the terrain and returns the images of the patches it
// may have changed, as they were.
bool CheckTerrainEdit(EditState* s, const Edit& e, std::string* why);
std::vector<PatchImage> ApplyTerrainEdit(EditState* s, const Edit& e);

// The instance kinds: Place .. Delete.
bool CheckInstanceEdit(EditState* s, const Edit& e, std::string* why);
void ApplyInstanceEdit(EditState* s, const Edit& e, std::vector<InstImage>* before, std::vector<InstImage>* after);

// Instances: their image, putting images back, and laying the world out in
// number order with its tree rebuilt.
InstImage TakeInstImage(const EditState* s, uint32_t id);
bool SameInst(const InstImage& a, const InstImage& b);
void PutInstImages(EditState* s, const std::vector<InstImage>& images);
void RebuildInOrder(EditState* s);
Mesh* FindMesh(World* w, const std::string& name);

// The author's history: a new change, undo and redo.
void KeepChange(EditState* s, std::string_view author, Change change);
bool CheckSwap(EditState* s, std::string_view author, bool undo, std::string* why);
void ApplySwap(EditState* s, std::string_view author, bool undo);

// cos and sin of angle / 65536 turns from + and * alone, the same on every
// machine.
void TurnCosSin(uint16_t angle, double* c, double* s);
