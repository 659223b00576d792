// Messages off the wire: the fuzzer's bytes as a stream a client sends to
// the server, or a server sends to a client (first byte), decoded message
// by message; frames are applied to a grid as the client keeps it. Nothing
// may read or write out of bounds, and what decodes must be what the
// decoder promises.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "net/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool to_client = data[0] & 1;
    const uint32_t limit = to_client ? NET_MAX_SERVER_MESSAGE : NET_MAX_CLIENT_MESSAGE;
    static FrameCoder* coder = CreateFrameCoder();
    static std::vector<AnsiCell> grid(NET_MAX_CELLS);
    int width = 0, height = 0;
    bool has_frame = false;
    size_t at = 1;
    while (at < size)
    {
        NetMessage msg;
        size_t used = 0;
        std::string error;
        NetTake t = TakeMessage(data + at, size - at, limit, &msg, &used, &error);
        if (t != NetTake::message)
        {
            if (t == NetTake::malformed && error.empty())
                std::abort();
            break;
        }
        if (used < 5 || used > size - at)
            std::abort();
        at += used;
        if (msg.type == NET_INPUT &&
            !(std::isfinite(msg.input.x_force) && std::fabs(msg.input.x_force) <= NET_MAX_FORCE &&
              std::isfinite(msg.input.y_force) && std::isfinite(msg.input.torque)))
            std::abort();
        if (msg.type == NET_FRAME)
        {
            if (msg.width < 1 || msg.height < 1 || (int64_t)msg.width * msg.height > NET_MAX_CELLS)
                std::abort();
            if (ApplyFrame(coder, msg, has_frame, width, height, grid.data(), &error))
            {
                has_frame = true;
                width = msg.width;
                height = msg.height;
            }
        }
    }
    return 0;
}
