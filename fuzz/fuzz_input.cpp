// Terminal input: the fuzzer's bytes cut into reads of varying size, decoded
// frame after frame as the terminal loop does, with a clock, in both ways of
// composing the keys.
#include "app/app.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    bool kitty = data[0] & 1;
    // The cell buffer's size as the loop passes it: none yet, one cell,
    // a common terminal, the whole budget in one row.
    static const int sizes[4][2] = {{-1, -1}, {1, 1}, {80, 24}, {14400, 1}};
    const int* wh = sizes[(data[0] >> 1) & 3];
    InputState in{};
    uint64_t now = 1000000;
    size_t i = 1;
    while (i < size)
    {
        // Each frame: one length byte, then up to that many input bytes.
        size_t n = data[i++] % 64;
        if (n > size - i)
            n = size - i;
        // Frames 10 ms apart: reports learn their repeat interval.
        now += 10000;
        DecayKeys(&in, 10000);
        DecodeInput(&in, data + i, (int)n, now);
        i += n;
        if (in.stream_bytes < 0 || in.stream_bytes > 255 || in.drag < 0)
            std::abort();
        InputForces f = ComposeInput(&in, kitty, wh[0], wh[1]);
        if (!std::isfinite(f.x_force) || !std::isfinite(f.y_force))
            std::abort();
        ReleaseJumpKeys(&in, kitty);
    }
    return 0;
}
