// Frames through the encoder and the decoder: the grid the client keeps
// ends up holding every frame the server made, however they change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "net/net.h"

namespace {
// Both colours fall in 16 to 231 and glyphs in 0 to 255. Braces evaluate their items left to
// right, so the draws come in a fixed order and a seed gives the same grid on every run.
std::vector<AnsiCell> RandomGrid(std::mt19937& rng, int n)
{
    std::vector<AnsiCell> g((size_t)n);
    for (AnsiCell& c : g)
        c = AnsiCell{(uint8_t)(16 + rng() % 216), (uint8_t)(16 + rng() % 216), (uint8_t)(rng() % 256), 0};
    return g;
}

// Changes cells of g: each with the given chance.
void Touch(std::mt19937& rng, std::vector<AnsiCell>* g, double chance)
{
    std::bernoulli_distribution touch(chance);
    // The step is 1 to 255 modulo 256, so a touched cell never keeps its glyph: 200 with a step of
    // 100 becomes 44.
    for (AnsiCell& c : *g)
        if (touch(rng))
            c.gl = (uint8_t)(c.gl + 1 + rng() % 255);
}

// Moves the picture by (dx, dy) cells, new cells coming in at the edges.
void Scroll(std::mt19937& rng, std::vector<AnsiCell>* g, int width, int height, int dx, int dy)
{
    // Starts as all new cells; those whose source lies inside the old picture are then
    // overwritten. A move of (2, -1) leaves the two left columns and the bottom row new. Writing
    // to a second grid keeps the sources intact while they are read.
    std::vector<AnsiCell> fresh = RandomGrid(rng, width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            const int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                fresh[(size_t)(y * width + x)] = (*g)[(size_t)(sy * width + sx)];
        }
    *g = fresh;
}

// b must point to at least a.size() cells. Cells after those are not looked at, so a grid of
// NET_MAX_CELLS can be compared with a smaller frame. The fourth value of a cell is not compared.
bool SameCells(const std::vector<AnsiCell>& a, const AnsiCell* b)
{
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].gl != b[i].gl)
            return false;
    return true;
}

// msg.body is a bare pointer that owns nothing, so the bytes the message was read from are kept
// beside it.
struct Received
{
    NetMessage msg;
    std::vector<uint8_t> bytes;
};

Received Decode(std::vector<uint8_t> bytes)
{
    Received r;
    r.bytes = std::move(bytes);
    size_t used = 0;
    std::string error;
    // EXPECT rather than ASSERT: gtest's ASSERT returns without a value, which a function
    // returning Received cannot do.
    EXPECT_EQ(TakeMessage(r.bytes.data(), r.bytes.size(), NET_MAX_SERVER_MESSAGE, &r.msg, &used, &error),
              NetTake::message)
        << error;
    EXPECT_EQ(used, r.bytes.size());
    return r;
}

TEST(Frames, ChangesAppliedToTheLastFrameGiveEveryFrame)
{
    struct Case
    {
        int width, height;
        double chance;       // of a cell changing from frame to frame
        int dx = 0, dy = 0;  // the picture's move from frame to frame
    };
    // 160 x 90 and 120 x 120 are both 14400 cells in different shapes. The moves of 5 columns on a
    // width of 3 and of 30 rows on a height of 24 leave nothing of the old picture.
    const Case cases[] = {{160, 90, 0.0},        {160, 90, 0.01},   {160, 90, 0.3},       {160, 90, 1.0},
                          {1, 1, 0.5},           {80, 24, 0.05},    {120, 120, 0.5},      {160, 90, 0.01, 2, -1},
                          {160, 90, 0.0, -3, 4}, {3, 2, 0.2, 5, 0}, {80, 24, 0.0, 0, -30}};
    for (const Case& c : cases)
    {
        std::mt19937 rng(c.width * 1000 + c.height);
        FrameCoder* server = CreateFrameCoder();
        FrameCoder* client = CreateFrameCoder();
        // Lives across all six frames and is written only by ApplyFrame, so an error in one frame
        // would carry into the next.
        std::vector<AnsiCell> grid(NET_MAX_CELLS);
        std::vector<AnsiCell> frame = RandomGrid(rng, c.width * c.height);
        KeptFrame prev;
        for (uint32_t seq = 1; seq <= 6; seq++)
        {
            std::vector<uint8_t> out;
            PutFrame(server, &out, seq, seq * 10, seq > 1 ? &prev : nullptr, frame.data(), c.width, c.height);
            Received r = Decode(out);
            EXPECT_EQ(r.msg.seq, seq);
            // Frame 1 has no base and must say 0; frame 4 must say 3.
            EXPECT_EQ(r.msg.base, seq - 1);
            EXPECT_EQ(r.msg.input_seq, seq * 10);
            std::string error;
            ASSERT_TRUE(ApplyFrame(client, r.msg, seq > 1, c.width, c.height, grid.data(), &error))
                << c.width << "x" << c.height << " frame " << seq << ": " << error;
            EXPECT_TRUE(SameCells(frame, grid.data())) << c.width << "x" << c.height << " frame " << seq;
            if (seq > 1 && c.chance == 0.0 && !c.dx && !c.dy)
            {
                // Length, type and frame header take 4 + 1 + 21 = 26 bytes, which leaves at most 5
                // for the body.
                EXPECT_LT(out.size(), 32u) << "an unchanged frame costs next to nothing";
            }
            if (seq > 1 && c.chance == 0.0 && (c.dx || c.dy) && std::abs(c.dx) < 4 && std::abs(c.dy) < 4)
            {
                EXPECT_LT(out.size(), 43u * (size_t)(c.width * std::abs(c.dy) + c.height * std::abs(c.dx)))
                    << "a moved picture costs its new edges";
            }
            // Must copy the frame before Scroll and Touch change it: the next changes are made
            // against the picture the client now holds.
            prev = KeptFrame{seq, c.width, c.height, frame};
            Scroll(rng, &frame, c.width, c.height, c.dx, c.dy);
            Touch(rng, &frame, c.chance);
        }
        DeleteFrameCoder(server);
        DeleteFrameCoder(client);
    }
}

TEST(Frames, ChangesNeedTheFrameTheyChange)
{
    FrameCoder* coder = CreateFrameCoder();
    std::mt19937 rng(7);
    std::vector<AnsiCell> a = RandomGrid(rng, 80 * 24), b = a;
    Touch(rng, &b, 0.1);
    std::vector<uint8_t> out;
    const KeptFrame base = {1, 80, 24, a};
    PutFrame(coder, &out, 2, 0, &base, b.data(), 80, 24);
    Received r = Decode(out);
    std::vector<AnsiCell> grid(NET_MAX_CELLS);
    std::string error;
    // One message, three states of the client: no frame held, a frame of another size, and the
    // right size. The grid never held a, so only the acceptance is checked here and not the
    // resulting cells.
    EXPECT_FALSE(ApplyFrame(coder, r.msg, false, 0, 0, grid.data(), &error));
    EXPECT_FALSE(ApplyFrame(coder, r.msg, true, 80, 25, grid.data(), &error));
    EXPECT_TRUE(ApplyFrame(coder, r.msg, true, 80, 24, grid.data(), &error)) << error;
    DeleteFrameCoder(coder);
}

TEST(Frames, AnOlderBaseIsTakenMovedAsTheFramesSinceMovedThePicture)
{
    // Walking with frames in flight: each frame scrolls the picture by
    // (2, -1) cells, and frame 6 goes as the change from frame 1, ten
    // columns and five rows away, beyond one frame's search.
    constexpr int W = 160, H = 90;
    std::mt19937 rng(11);
    FrameRing ring;
    FrameCoder* server = CreateFrameCoder();
    FrameCoder* client = CreateFrameCoder();
    std::vector<AnsiCell> picture = RandomGrid(rng, W * H);
    std::vector<uint8_t> out;
    for (uint32_t seq = 1; seq <= 6; seq++)
    {
        const KeptFrame* base = nullptr;
        KeptFrame* frame = KeepSentFrame(&ring, seq, 1, W, H, &base);
        ASSERT_NE(frame, nullptr);
        // The ring hands out the entry without this picture in it, so the cells must be filled in
        // before PutSentFrame encodes them.
        frame->cells = picture;
        // Leaves only the message of frame 6 in out after the loop.
        out.clear();
        PutSentFrame(server, &out, ring, frame, base, 0);
        Scroll(rng, &picture, W, H, 2, -1);
    }
    Received r = Decode(out);
    EXPECT_EQ(r.msg.base, 1u);
    std::vector<uint8_t> whole;
    PutFrame(server, &whole, 6, 0, nullptr, FindKeptFrame(ring, 6, W, H)->cells.data(), W, H);
    // Five moves of (2, -1) add up to (10, -5), so 150 x 85 = 12750 of the 14400 cells are still
    // there and 1650 are new.
    EXPECT_LT(out.size() * 4, whole.size()) << "the move costs its new edges, a ninth of the cells";
    // The client starts from frame 1 and never sees frames 2 to 5, so the one message has to carry
    // the whole change.
    std::vector<AnsiCell> grid = FindKeptFrame(ring, 1, W, H)->cells;
    std::string error;
    ASSERT_TRUE(ApplyFrame(client, r.msg, true, W, H, grid.data(), &error)) << error;
    EXPECT_TRUE(SameCells(FindKeptFrame(ring, 6, W, H)->cells, grid.data()));
    DeleteFrameCoder(server);
    DeleteFrameCoder(client);
}
}  // namespace
