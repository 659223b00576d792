// The sample buffer: fitted to a size, cleared and freed.
#include <cstring>
#include <new>

#include "render/stages.h"

namespace {
constexpr Sample kClear = {CLEAR_VISUAL, CLEAR_SHADE, CLEAR_FLAGS, CLEAR_DEPTH};
// Keeps w * h samples addressable with int arithmetic on every platform.
constexpr int64_t kMaxSamples = int64_t(1) << 28;
}  // namespace

FitResult FitSampleBuffer(SampleBuffer* buf, int w, int h)
{
    if (buf->sample_buffer && buf->sample_w == w && buf->sample_h == h)
        return FitResult::kept;
    FreeSampleBuffer(buf);
    if (w <= 0 || h <= 0 || (int64_t)w * h > kMaxSamples)
        return FitResult::failed;
    const size_t n = (size_t)w * (size_t)h;
    Sample* s = new (std::nothrow) Sample[n];
    if (!s)
        return FitResult::failed;
    buf->sample_w = w;
    buf->sample_h = h;
    buf->sample_buffer = s;
    return FitResult::reallocated;
}

FitResult FitSampleBufferIn(SampleBuffer* buf, size_t* capacity, int w, int h)
{
    if (w > 0 && h > 0 && (int64_t)w * h <= kMaxSamples && buf->sample_buffer && (size_t)w * (size_t)h <= *capacity)
    {
        buf->sample_w = w;
        buf->sample_h = h;
        return FitResult::kept;
    }
    *capacity = 0;
    const FitResult fit = FitSampleBuffer(buf, w, h);
    if (fit == FitResult::reallocated)
        *capacity = (size_t)w * (size_t)h;
    return fit;
}

void ClearSampleBuffer(SampleBuffer* buf)
{
    if (!buf->sample_buffer)
        return;
    // Copied from a small run of clear samples that stays in the first-level
    // cache: only the grid's own memory is touched.
    const size_t n = (size_t)buf->sample_w * (size_t)buf->sample_h;
    Sample* s = buf->sample_buffer;
    const size_t run = n < 128 ? n : 128;
    for (size_t i = 0; i < run; i++)
        s[i] = kClear;
    for (size_t i = run; i < n; i += run)
        std::memcpy(s + i, s, (n - i < run ? n - i : run) * sizeof(Sample));
}

void FreeSampleBuffer(SampleBuffer* buf)
{
    delete[] buf->sample_buffer;
    buf->sample_buffer = nullptr;
    buf->sample_w = 0;
    buf->sample_h = 0;
}
