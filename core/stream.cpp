#include "core/stream.h"

bool StreamHolds(FILE* f, uint64_t bytes)
{
    long here = ftell(f);
    if (here < 0 || fseek(f, 0, SEEK_END) != 0)
        return true;
    long end = ftell(f);
    fseek(f, here, SEEK_SET);
    return end < here || uint64_t(end - here) >= bytes;
}
