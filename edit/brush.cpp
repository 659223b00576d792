// The terrain's edits: the height brushes on the lattice of samples that
// neighbouring patches share, the paint brush on the visual cells, and adding
// and deleting patches. Integer arithmetic throughout.
#include <algorithm>

#include "edit/edit_internal.h"
#include "terrain/terrain.h"

namespace {

constexpr int kSampleStep = 32;  // sixteenths of a world unit between samples
constexpr int kCellStep = 16;    // ... between visual cells

// The patches of a box of patch coordinates, looked up once.
class PatchBox
{
public:
    PatchBox(Terrain* t, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
        : x0_(x0), y0_(y0), w_(x1 - x0 + 1), h_(y1 - y0 + 1), p_(size_t(w_ * h_), nullptr),
          changed_(size_t(w_ * h_), false)
    {
        for (int64_t y = y0; y <= y1; y++)
            for (int64_t x = x0; x <= x1; x++)
                if (x >= -EDIT_MAX_PATCH && x <= EDIT_MAX_PATCH && y >= -EDIT_MAX_PATCH && y <= EDIT_MAX_PATCH)
                    p_[Index(x, y)] = GetTerrainPatch(t, int(x), int(y));
    }

    Patch* At(int64_t x, int64_t y) const
    {
        if (x < x0_ || y < y0_ || x >= x0_ + w_ || y >= y0_ + h_)
            return nullptr;
        return p_[Index(x, y)];
    }

    // The value of lattice sample (gx, gy): from the patch that holds it
    // with the lowest index inside (its own lower-left patch), else from the
    // one to the left, below, or both, whichever exists first.
    bool Sample(int64_t gx, int64_t gy, int* h) const
    {
        const int64_t px = FloorDiv(gx, 4), py = FloorDiv(gy, 4);
        const int i = int(gx - 4 * px), j = int(gy - 4 * py);
        for (int k = 0; k < 4; k++)
        {
            const int dx = k & 1, dy = k >> 1;
            if ((dx && i != 0) || (dy && j != 0))
                continue;
            if (Patch* p = At(px - dx, py - dy))
            {
                *h = GetTerrainHeightMap(p)[(i + 4 * dx) + 5 * (j + 4 * dy)];
                return true;
            }
        }
        return false;
    }

    // Writes sample (gx, gy) into every patch that holds it.
    void SetSample(int64_t gx, int64_t gy, uint16_t h)
    {
        const int64_t px = FloorDiv(gx, 4), py = FloorDiv(gy, 4);
        const int i = int(gx - 4 * px), j = int(gy - 4 * py);
        for (int k = 0; k < 4; k++)
        {
            const int dx = k & 1, dy = k >> 1;
            if ((dx && i != 0) || (dy && j != 0))
                continue;
            Patch* p = At(px - dx, py - dy);
            if (!p)
                continue;
            uint16_t& slot = GetTerrainHeightMap(p)[(i + 4 * dx) + 5 * (j + 4 * dy)];
            if (slot != h)
            {
                slot = h;
                changed_[Index(px - dx, py - dy)] = true;
            }
        }
    }

    // UpdateTerrainHeightMap for every patch whose samples changed, row by
    // row, so that the diagonals come out the same every time.
    void UpdateChanged()
    {
        for (int64_t y = 0; y < h_; y++)
            for (int64_t x = 0; x < w_; x++)
                if (changed_[size_t(x + w_ * y)])
                    UpdateTerrainHeightMap(p_[size_t(x + w_ * y)]);
    }

private:
    size_t Index(int64_t x, int64_t y) const { return size_t((x - x0_) + w_ * (y - y0_)); }

    int64_t x0_, y0_, w_, h_;
    std::vector<Patch*> p_;
    std::vector<bool> changed_;
};

// The brush's weight at squared distance d2 (sixteenths squared) for the
// squared radius r2: (1 - d2 / r2)^2 in 1/65536, 0 outside.
int64_t Weight(int64_t d2, int64_t r2)
{
    if (d2 >= r2)
        return 0;
    const int64_t t = r2 - d2;
    return (t * t * 65536) / (r2 * r2);
}

// a / 65536 rounded to the nearest, halves away from zero.
int64_t Round16(int64_t a)
{
    return a >= 0 ? (a + 32768) >> 16 : -((-a + 32768) >> 16);
}

int Clamp16(int64_t v)
{
    return int(std::clamp<int64_t>(v, 0, 65535));
}

// The patch coordinates the lattice samples gx0..gx1 lie in.
void SamplePatches(int64_t g0, int64_t g1, int64_t* p0, int64_t* p1)
{
    *p0 = FloorDiv(g0 - 1, 4);
    *p1 = FloorDiv(g1, 4);
}

struct Disc
{
    int64_t cx, cy, r2;
    int64_t x0, y0, x1, y1;  // the lattice (or cell) range it covers
};

Disc SampleDisc(const Edit& e)
{
    Disc d;
    d.cx = e.x;
    d.cy = e.y;
    const int64_t r = int64_t(e.radius) * 16;
    d.r2 = r * r;
    d.x0 = FloorDiv(d.cx - r, kSampleStep) + 1;
    d.y0 = FloorDiv(d.cy - r, kSampleStep) + 1;
    d.x1 = FloorDiv(d.cx + r, kSampleStep);
    d.y1 = FloorDiv(d.cy + r, kSampleStep);
    return d;
}

Disc CellDisc(const Edit& e)
{
    Disc d;
    d.cx = e.x;
    d.cy = e.y;
    const int64_t r = int64_t(e.radius) * 16;
    d.r2 = r * r;
    // Cell u's centre lies at 16u + 8.
    d.x0 = FloorDiv(d.cx - r - 8, kCellStep);
    d.y0 = FloorDiv(d.cy - r - 8, kCellStep);
    d.x1 = FloorDiv(d.cx + r - 8, kCellStep) + 1;
    d.y1 = FloorDiv(d.cy + r - 8, kCellStep) + 1;
    return d;
}

// The box of patches whose images a brush takes: every patch holding a
// sample or cell of the disc, and the ring around them whose diagonals the
// new heights touch.
void BrushPatches(const Edit& e, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1)
{
    if (e.kind == EditKind::Paint)
    {
        const Disc d = CellDisc(e);
        *x0 = FloorDiv(d.x0, 8);
        *y0 = FloorDiv(d.y0, 8);
        *x1 = FloorDiv(d.x1, 8);
        *y1 = FloorDiv(d.y1, 8);
        return;
    }
    const Disc d = SampleDisc(e);
    SamplePatches(d.x0, d.x1, x0, x1);
    SamplePatches(d.y0, d.y1, y0, y1);
    *x0 -= 1;
    *y0 -= 1;
    *x1 += 1;
    *y1 += 1;
}

bool AnyPatch(Terrain* t, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const PatchBox box(t, x0, y0, x1, y1);
    for (int64_t y = y0; y <= y1; y++)
        for (int64_t x = x0; x <= x1; x++)
            if (box.At(x, y))
                return true;
    return false;
}

void ApplyHeights(Terrain* t, const Edit& e)
{
    const Disc d = SampleDisc(e);
    int64_t px0, px1, py0, py1;
    // One sample more on every side for the smoothing's neighbours.
    SamplePatches(d.x0 - 1, d.x1 + 1, &px0, &px1);
    SamplePatches(d.y0 - 1, d.y1 + 1, &py0, &py1);
    PatchBox box(t, px0, py0, px1, py1);

    const int64_t w = d.x1 - d.x0 + 1;
    std::vector<int> next(size_t(std::max<int64_t>(w, 0) * std::max<int64_t>(d.y1 - d.y0 + 1, 0)), -1);
    for (int64_t gy = d.y0; gy <= d.y1; gy++)
        for (int64_t gx = d.x0; gx <= d.x1; gx++)
        {
            int h;
            if (!box.Sample(gx, gy, &h))
                continue;
            const int64_t dx = gx * kSampleStep - d.cx, dy = gy * kSampleStep - d.cy;
            const int64_t wt = Weight(dx * dx + dy * dy, d.r2);
            if (wt == 0)
                continue;
            const int64_t step = Round16(int64_t(e.strength) * wt);
            int64_t v = h;
            switch (e.kind)
            {
            case EditKind::Raise: v = h + step; break;
            case EditKind::Lower: v = h - step; break;
            case EditKind::Flatten: v = h + std::clamp<int64_t>(int64_t(e.height) - h, -step, step); break;
            case EditKind::Smooth: {
                int64_t sum = 0, n = 0;
                for (int oy = -1; oy <= 1; oy++)
                    for (int ox = -1; ox <= 1; ox++)
                    {
                        int s;
                        if (box.Sample(gx + ox, gy + oy, &s))
                        {
                            sum += s;
                            n++;
                        }
                    }
                const int64_t mean = (sum + n / 2) / n;
                // strength 256 and full weight take the sample to the mean.
                v = h + Round16((mean - h) * ((int64_t(e.strength) * wt) >> 8));
                break;
            }
            default: break;
            }
            next[size_t((gx - d.x0) + w * (gy - d.y0))] = Clamp16(v);
        }
    // Written only once every new value is known: the smoothing reads the
    // heights as they were.
    for (int64_t gy = d.y0; gy <= d.y1; gy++)
        for (int64_t gx = d.x0; gx <= d.x1; gx++)
        {
            const int v = next[size_t((gx - d.x0) + w * (gy - d.y0))];
            if (v >= 0)
                box.SetSample(gx, gy, uint16_t(v));
        }
    box.UpdateChanged();
}

void ApplyPaint(Terrain* t, const Edit& e)
{
    const Disc d = CellDisc(e);
    const PatchBox box(t, FloorDiv(d.x0, 8), FloorDiv(d.y0, 8), FloorDiv(d.x1, 8), FloorDiv(d.y1, 8));
    for (int64_t uy = d.y0; uy <= d.y1; uy++)
        for (int64_t ux = d.x0; ux <= d.x1; ux++)
        {
            const int64_t dx = ux * kCellStep + 8 - d.cx, dy = uy * kCellStep + 8 - d.cy;
            if (dx * dx + dy * dy >= d.r2)
                continue;
            const int64_t px = FloorDiv(ux, 8), py = FloorDiv(uy, 8);
            Patch* p = box.At(px, py);
            if (!p)
                continue;
            uint16_t& v = GetTerrainVisualMap(p)[(ux - 8 * px) + 8 * (uy - 8 * py)];
            v = uint16_t((v & ~e.mask) | (e.value & e.mask));
        }
    for (int64_t py = FloorDiv(d.y0, 8); py <= FloorDiv(d.y1, 8); py++)
        for (int64_t px = FloorDiv(d.x0, 8); px <= FloorDiv(d.x1, 8); px++)
            if (Patch* p = box.At(px, py))
                UpdateTerrainVisualMap(p);
}

bool Refuse(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

}  // namespace

bool CheckTerrainEdit(EditState* s, const Edit& e, std::string* why)
{
    Terrain* t = s->terrain;
    if (!t)
        return Refuse(why, "there is no terrain");
    switch (e.kind)
    {
    case EditKind::AddPatch: {
        if (GetTerrainPatch(t, e.x, e.y))
            return Refuse(why, "a patch is there already");
        const bool beside = GetTerrainPatch(t, e.x - 1, e.y) || GetTerrainPatch(t, e.x + 1, e.y) ||
                            GetTerrainPatch(t, e.x, e.y - 1) || GetTerrainPatch(t, e.x, e.y + 1);
        if (!beside && GetTerrainPatches(t) > 0)
            return Refuse(why, "a new patch goes beside the land");
        return true;
    }
    case EditKind::DeletePatch:
        if (!GetTerrainPatch(t, e.x, e.y))
            return Refuse(why, "no patch is there");
        return true;
    default: {
        int64_t x0, y0, x1, y1;
        BrushPatches(e, &x0, &y0, &x1, &y1);
        if (!AnyPatch(t, x0 + (e.kind != EditKind::Paint), y0 + (e.kind != EditKind::Paint),
                      x1 - (e.kind != EditKind::Paint), y1 - (e.kind != EditKind::Paint)))
            return Refuse(why, "the brush meets no land");
        return true;
    }
    }
}

std::vector<PatchImage> ApplyTerrainEdit(EditState* s, const Edit& e)
{
    Terrain* t = s->terrain;
    std::vector<PatchImage> before;
    switch (e.kind)
    {
    case EditKind::AddPatch:
        before = TakePatchImages(t, int64_t(e.x) - 1, int64_t(e.y) - 1, int64_t(e.x) + 1, int64_t(e.y) + 1);
        AddTerrainPatch(t, e.x, e.y, e.height);
        break;
    case EditKind::DeletePatch:
        before.push_back(TakePatchImage(t, e.x, e.y));
        DelTerrainPatch(t, e.x, e.y);
        break;
    default: {
        int64_t x0, y0, x1, y1;
        BrushPatches(e, &x0, &y0, &x1, &y1);
        before = TakePatchImages(t, x0, y0, x1, y1);
        if (e.kind == EditKind::Paint)
            ApplyPaint(t, e);
        else
            ApplyHeights(t, e);
        break;
    }
    }
    return before;
}
