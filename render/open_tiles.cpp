// Tiles of the sample buffer that still have samples farther than a depth,
// so that hidden work can be skipped.
#include "render/dispatch.h"
#include "render/pipeline.h"
#if defined(VORNIC_X86)
#include <emmintrin.h>
#endif

namespace {
// Whether one of the n samples at s has a depth below limit (a NaN depth is
// not below anything). Eight at a time: the depths are every other float.
bool AnyBelow(const Sample* s, int n, float limit)
{
    int x = 0;
#if defined(VORNIC_X86)
    const __m128 lim = _mm_set1_ps(limit);
    for (; x + 8 <= n; x += 8)
    {
        const float* f = (const float*)(s + x);
        const __m128 d0 = _mm_shuffle_ps(_mm_loadu_ps(f), _mm_loadu_ps(f + 4), _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 d1 = _mm_shuffle_ps(_mm_loadu_ps(f + 8), _mm_loadu_ps(f + 12), _MM_SHUFFLE(3, 1, 3, 1));
        if (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(d0, lim), _mm_cmplt_ps(d1, lim))))
            return true;
    }
#endif
    for (; x < n; x++)
        if (s[x].depth < limit)
            return true;
    return false;
}
}  // namespace

void MarkOpenTiles(const SampleBuffer& buf, float limit, OpenTiles* tiles)
{
    const int w = buf.sample_w, h = buf.sample_h;
    const int tw = (w + OpenTiles::kSize - 1) / OpenTiles::kSize;
    const int th = (h + OpenTiles::kSize - 1) / OpenTiles::kSize;
    if (tiles->tw != tw || tiles->th != th)
    {
        tiles->tw = tw;
        tiles->th = th;
        tiles->open.assign((size_t)tw * th, 0);
        tiles->sum.assign((size_t)(tw + 1) * (th + 1), 0);
    }
    uint8_t* open = tiles->open.data();
    const Sample* grid = buf.sample_buffer;
    const int k = OpenTiles::kSize;
    for (int ty = 0; ty < th; ty++)
    {
        const int y_end = (ty + 1) * k < h ? (ty + 1) * k : h;
        for (int tx = 0; tx < tw; tx++)
        {
            const int x0 = tx * k, x_end = x0 + k < w ? x0 + k : w;
            uint8_t any = 0;
            // Open water shows at once; a tile of ground is read whole.
            for (int y = ty * k; y < y_end && !any; y++)
                any = AnyBelow(grid + (size_t)y * w + x0, x_end - x0, limit) ? 1 : 0;
            open[(size_t)ty * tw + tx] = any;
        }
    }
    tiles->ready = true;
    // Sums over the tiles below and left of each corner, for box queries.
    int32_t* sum = tiles->sum.data();
    for (int ty = 0; ty < th; ty++)
    {
        int32_t run = 0;
        for (int tx = 0; tx < tw; tx++)
        {
            run += open[(size_t)ty * tw + tx];
            sum[(size_t)(ty + 1) * (tw + 1) + tx + 1] = sum[(size_t)ty * (tw + 1) + tx + 1] + run;
        }
    }
}

bool AnyOpenTile(const OpenTiles& tiles, int x_lo, int x_hi, int y_lo, int y_hi)
{
    if (!tiles.ready)
        return true;
    if (x_lo >= x_hi || y_lo >= y_hi)
        return false;
    const int tw = tiles.tw;
    const int i0 = x_lo / OpenTiles::kSize, i1 = (x_hi - 1) / OpenTiles::kSize + 1;
    const int j0 = y_lo / OpenTiles::kSize, j1 = (y_hi - 1) / OpenTiles::kSize + 1;
    const int32_t* sum = tiles.sum.data();
    const int32_t n = sum[(size_t)j1 * (tw + 1) + i1] - sum[(size_t)j0 * (tw + 1) + i1] -
                      sum[(size_t)j1 * (tw + 1) + i0] + sum[(size_t)j0 * (tw + 1) + i0];
    return n > 0;
}
