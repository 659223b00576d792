// Patch images: what an edit found, which of them it changed, a hash of
// patches as they stand, and putting images back exactly.
#include <cstring>

#include "edit/edit_internal.h"
#include "terrain/terrain.h"

namespace {

// FNV-1a, 64 bits.
struct Hasher
{
    uint64_t h = 0xcbf29ce484222325ull;
    void Byte(uint8_t b)
    {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    void U16(uint16_t v)
    {
        // The low byte goes first by shifting, so the hash does not depend on the machine's byte
        // order.
        Byte(uint8_t(v));
        Byte(uint8_t(v >> 8));
    }
    void I32(int32_t v)
    {
        for (int i = 0; i < 4; i++)
            Byte(uint8_t(uint32_t(v) >> (8 * i)));
    }
};

void HashImage(Hasher* hs, const PatchImage& im)
{
    // Position and presence are hashed even for an absent patch, so a patch that appears or
    // vanishes changes the result.
    hs->I32(im.px);
    hs->I32(im.py);
    hs->Byte(im.present);
    if (!im.present)
        return;
    for (uint16_t v : im.height)
        hs->U16(v);
    for (uint16_t v : im.visual)
        hs->U16(v);
    hs->U16(im.diag);
}

}  // namespace

PatchImage TakePatchImage(Terrain* t, int32_t px, int32_t py)
{
    PatchImage im{};
    im.px = px;
    im.py = py;
    Patch* p = GetTerrainPatch(t, px, py);
    im.present = p != nullptr;
    if (p)
    {
        memcpy(im.height, GetTerrainHeightMap(p), sizeof im.height);
        memcpy(im.visual, GetTerrainVisualMap(p), sizeof im.visual);
        im.diag = GetTerrainDiag(p);
    }
    return im;
}

std::vector<PatchImage> TakePatchImages(Terrain* t, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    std::vector<PatchImage> out;
    // Both ends are included: 0 to 1 each way gives four images, row by row. The 64-bit
    // coordinates are checked against the limit before they are narrowed, so none can wrap round
    // to another patch.
    for (int64_t py = y0; py <= y1; py++)
        for (int64_t px = x0; px <= x1; px++)
            if (px >= -EDIT_MAX_PATCH && px <= EDIT_MAX_PATCH && py >= -EDIT_MAX_PATCH && py <= EDIT_MAX_PATCH)
                out.push_back(TakePatchImage(t, int32_t(px), int32_t(py)));
    return out;
}

bool SamePatch(const PatchImage& a, const PatchImage& b)
{
    if (a.px != b.px || a.py != b.py || a.present != b.present)
        return false;
    if (!a.present)
        return true;
    return memcmp(a.height, b.height, sizeof a.height) == 0 && memcmp(a.visual, b.visual, sizeof a.visual) == 0 &&
           a.diag == b.diag;
}

uint64_t HashImages(const std::vector<PatchImage>& images)
{
    Hasher hs;
    for (const PatchImage& im : images)
        HashImage(&hs, im);
    return hs.h;
}

// Goes through the same HashImage as HashImages and in the order of the list, so the two agree
// exactly when the terrain matches the images, barring a hash collision. The same patches in
// another order give another hash.
uint64_t HashPatchImages(Terrain* t, const std::vector<PatchImage>& where)
{
    Hasher hs;
    for (const PatchImage& im : where)
        HashImage(&hs, TakePatchImage(t, im.px, im.py));
    return hs.h;
}

// Compacts the list in place: kept never passes k, so no image is overwritten before it is read.
// If only the second of three patches changed, it moves to the front and the list shrinks to one.
// The hash covers the new state of the kept patches in their kept order, which is what CheckSwap
// later recomputes.
void KeepChangedPatches(Terrain* t, std::vector<PatchImage>* images, uint64_t* now_hash)
{
    Hasher hs;
    size_t kept = 0;
    for (size_t k = 0; k < images->size(); k++)
    {
        const PatchImage& before = (*images)[k];
        const PatchImage now = TakePatchImage(t, before.px, before.py);
        if (SamePatch(before, now))
            continue;
        HashImage(&hs, now);
        (*images)[kept++] = before;
    }
    images->resize(kept);
    *now_hash = hs.h;
}

void PutPatchImages(Terrain* t, const std::vector<PatchImage>& images)
{
    for (const PatchImage& im : images)
    {
        // An absent image means there was no patch here, so one made since is deleted and not just
        // flattened.
        if (im.present)
            PutTerrainPatch(t, im.px, im.py, im.height, im.visual, im.diag);
        else
            DelTerrainPatch(t, im.px, im.py);
    }
}
