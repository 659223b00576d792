// vornic_bench --frame-hash: one hash per pose over frames of every size,
// several turns and a running shimmer clock. Speed work must leave these
// lines unchanged; they cover far more of the demo world than the golden
// pictures.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/demo.h"
#include "bench/suite.h"

namespace {

uint64_t HashBytes(uint64_t h, const void* data, size_t n)
{
    const uint8_t* b = (const uint8_t*)data;
    for (size_t i = 0; i < n; i++)
        h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

}  // namespace

int PrintFrameHashes()
{
    const Size sizes[] = {{80, 24}, {160, 90}, {123, 47}};
    const float turns[] = {0.0f, 7.3f, 90.0f, 181.7f};
    uint64_t all = 1469598103934665603ull;
    for (const Pose& pose : kPoses)
    {
        Frame frame = LandedFrame(pose);
        const float yaw = frame.yaw;
        uint64_t h = 1469598103934665603ull;
        for (const Size& size : sizes)
        {
            std::vector<AnsiCell> cells((size_t)size.width * size.height);
            for (float turn : turns)
            {
                frame.yaw = yaw + turn;
                SetNoiseClock(0.0);
                for (int i = 0; i < 8; i++)
                {
                    RenderFrame(frame, size.width, size.height, cells.data(), 15000 + 100000 * i);
                    h = HashBytes(h, cells.data(), cells.size() * sizeof(AnsiCell));
                }
            }
        }
        printf("%-10s %016llx\n", pose.name, (unsigned long long)h);
        all = HashBytes(all, &h, sizeof(h));
    }
    printf("%-10s %016llx\n", "all", (unsigned long long)all);
    return 0;
}
