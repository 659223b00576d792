// The monotonic clock in microseconds.
#include <ctime>

#include "platform/platform.h"

uint64_t vrnGetTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000 + (uint64_t)ts.tv_nsec / 1000;
}
