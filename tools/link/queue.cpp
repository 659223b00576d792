// One direction of a simulated link: the bottleneck's queue and the delay
// after it.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "tools/link/link.h"

size_t QueuedBytes(const LinkQueue& q)
{
    return q.data.size() - q.head;
}

void EnqueueBytes(LinkQueue* q, const uint8_t* bytes, size_t size, uint64_t now_us, size_t max_segment)
{
    q->data.insert(q->data.end(), bytes, bytes + size);
    for (size_t at = 0; at < size;)
    {
        const size_t n = std::min(max_segment, size - at);
        // The bottleneck takes a segment once it has sent the ones before.
        const double start = std::fmax((double)now_us, q->busy_until_us);
        q->busy_until_us = q->shape.rate > 0 ? start + (double)n * 8e6 / q->shape.rate : start;
        q->segments.push_back({(uint64_t)std::ceil(q->busy_until_us) + q->shape.delay_us, n});
        at += n;
    }
}

size_t ArrivedBytes(const LinkQueue& q, uint64_t now_us)
{
    size_t n = 0;
    for (const LinkSegment& s : q.segments)
    {
        if (s.due_us > now_us)
            break;
        n += s.size;
    }
    return n > 0 ? n - q.front_done : 0;
}

const uint8_t* QueueFront(const LinkQueue& q)
{
    return q.data.data() + q.head;
}

void DropFront(LinkQueue* q, size_t size)
{
    q->head += size;
    q->delivered += size;
    size += q->front_done;
    while (!q->segments.empty() && size >= q->segments.front().size)
    {
        size -= q->segments.front().size;
        q->segments.pop_front();
    }
    q->front_done = size;
    // Keep the buffer from growing without end: move what is held to the
    // start once most of it is gone.
    if (q->head == q->data.size())
    {
        q->data.clear();
        q->head = 0;
    }
    else if (q->head > (1u << 20) && q->head * 2 > q->data.size())
    {
        q->data.erase(q->data.begin(), q->data.begin() + (ptrdiff_t)q->head);
        q->head = 0;
    }
}

uint64_t NextArrival(const LinkQueue& q, uint64_t now_us)
{
    for (const LinkSegment& s : q.segments)
        if (s.due_us > now_us)
            return s.due_us;
    return UINT64_MAX;
}

uint64_t MonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
}
