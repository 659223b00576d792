// The terrain section of the game data file: a 16-byte header and one
// 188-byte record per patch, all little-endian.
#include <cstring>

#include "core/stream.h"
#include "terrain/tree.h"

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kRecordBytes = 188;
// Most records a section may announce: 64 times the patches of a 256 x 256
// patch world.
constexpr uint32_t kMaxRecords = 1u << 22;
constexpr int kPatchSamples = (HEIGHT_CELLS + 1) * (HEIGHT_CELLS + 1);
constexpr int kPatchVisuals = VISUAL_CELLS * VISUAL_CELLS;

void Put16(uint8_t* b, uint16_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[i] = uint8_t(v >> (8 * i));
}

uint16_t Get16(const uint8_t* b)
{
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t Get32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteRecord(FILE* f, int64_t px, int64_t py, const Patch* p)
{
    uint8_t rec[kRecordBytes];
    Put32(rec, uint32_t(px));
    Put32(rec + 4, uint32_t(py));
    for (int i = 0; i < kPatchVisuals; i++)
        Put16(rec + 8 + 2 * i, p->visual[i]);
    for (int i = 0; i < kPatchSamples; i++)
        Put16(rec + 136 + 2 * i, p->height[i]);
    Put16(rec + 186, p->diag);
    fwrite(rec, 1, sizeof rec, f);
}

void WriteTree(FILE* f, int64_t px, int64_t py, int level, const QuadItem* q)
{
    if (!q)
        return;
    if (level == 0)
    {
        WriteRecord(f, px, py, static_cast<const Patch*>(q));
        return;
    }
    const Node* n = static_cast<const Node*>(q);
    const int64_t h = int64_t(1) << (level - 1);
    for (int i = 0; i < 4; i++)
        WriteTree(f, px + (i & 1 ? h : 0), py + (i & 2 ? h : 0), level - 1, n->quad[i]);
}

// Adds one record's patch; false when it cannot be placed.
bool LoadRecord(Terrain* t, const uint8_t* rec)
{
    const int px = int(int32_t(Get32(rec)));
    const int py = int(int32_t(Get32(rec + 4)));
    Patch* p = AddTerrainPatch(t, px, py, 0);
    if (!p)
        return false;
    for (int i = 0; i < kPatchVisuals; i++)
        p->visual[i] = Get16(rec + 8 + 2 * i);
    for (int i = 0; i < kPatchSamples; i++)
        p->height[i] = Get16(rec + 136 + 2 * i);
    CalcPatchLimits(p);
    UpdateDiagonalsAround(p);
    RefreshFrom(p->parent);
    p->diag = Get16(rec + 186);
    return true;
}

}  // namespace

void SaveTree(FILE* f, int px, int py, int level, const QuadItem* q)
{
    if (f && level >= 0)
        WriteTree(f, px, py, level, q);
}

bool SaveTerrain(const Terrain* t, FILE* f)
{
    if (!t || !f)
        return false;
    uint8_t head[kHeaderBytes];
    memcpy(head, "VRNT", 4);
    Put32(head + 4, kHeaderBytes);
    Put32(head + 8, uint32_t(t->patches));
    Put32(head + 12, 0);
    fwrite(head, 1, sizeof head, f);
    if (t->root)
        WriteTree(f, -int64_t(t->x), -int64_t(t->y), t->levels, t->root);
    return true;
}

Terrain* LoadTerrain(FILE* f)
{
    if (!f)
        return nullptr;
    uint8_t head[kHeaderBytes];
    if (fread(head, 1, sizeof head, f) != sizeof head || memcmp(head, "VRNT", 4) != 0 ||
        Get32(head + 4) != kHeaderBytes)
        return nullptr;
    Terrain* t = CreateTerrain(-1);
    if (!t)
        return nullptr;
    // Records are read one at a time, so a count larger than the data is
    // refused by the short read, never allocated for. A count past the cap,
    // or past what a seekable file still holds, is refused at once: an
    // endless or sparse file would otherwise keep the game loading for hours.
    const uint32_t count = Get32(head + 8);
    if (count > kMaxRecords || !StreamHolds(f, uint64_t(count) * kRecordBytes))
    {
        DeleteTerrain(t);
        return nullptr;
    }
    for (uint32_t r = 0; r < count; r++)
    {
        uint8_t rec[kRecordBytes];
        if (fread(rec, 1, sizeof rec, f) != sizeof rec || !LoadRecord(t, rec))
        {
            DeleteTerrain(t);
            return nullptr;
        }
    }
    return t;
}
