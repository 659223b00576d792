// Frames in flight: the sender's count of what is sent and acknowledged
// (acknowledgements lost, late, out of order), its window sized from the
// round trip, the rings on both sides, and the property that holds it all
// together: after any sequence of sends, losses, reorderings and
// acknowledgements the client's screen is the frame it says it shows, and
// once the link has carried what is on it, the newest frame made.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "net/net.h"

namespace {
constexpr uint64_t PERIOD = 33333;  // 30 frames a second

FramesInFlight Flight()
{
    FramesInFlight f;
    f.period = PERIOD;
    return f;
}

TEST(FramesInFlight, AcknowledgementsLostLateAndOutOfOrder)
{
    // Each case: frames 1 to sent go out; the acknowledgements arrive in
    // this order (a missing one was lost); what each does, and the newest.
    struct Case
    {
        const char* what;
        uint32_t sent;
        std::vector<uint32_t> acks;
        std::vector<AckTake> taken;
        uint32_t acked;
    };
    using A = AckTake;
    const Case cases[] = {
        {"each in order", 3, {1, 2, 3}, {A::news, A::news, A::news}, 3},
        {"the first two lost: the third answers for them", 3, {3}, {A::news}, 3},
        {"late: older than the newest", 3, {3, 1, 2}, {A::news, A::old, A::old}, 3},
        {"out of order", 3, {2, 1, 3}, {A::news, A::old, A::news}, 3},
        {"twice", 2, {2, 2}, {A::news, A::old}, 2},
        {"of a frame never sent", 2, {1, 3}, {A::news, A::never_sent}, 1},
        {"of nothing", 1, {0}, {A::old}, 0},
    };
    for (const Case& c : cases)
    {
        FramesInFlight f = Flight();
        uint64_t now = 1000000;
        for (uint32_t seq = 1; seq <= c.sent; seq++)
        {
            f.window = NET_MAX_IN_FLIGHT;
            ASSERT_TRUE(MaySendFrame(f)) << c.what;
            FrameSent(&f, seq, now += 1000);
        }
        for (size_t i = 0; i < c.acks.size(); i++)
        {
            EXPECT_EQ(AckOwed(f, c.acks[i]), c.taken[i] == A::news) << c.what << ": ack " << c.acks[i];
            EXPECT_EQ(TakeAck(&f, c.acks[i], now += 1000), c.taken[i]) << c.what << ": ack " << c.acks[i];
        }
        EXPECT_EQ(f.acked, c.acked) << c.what;
        EXPECT_EQ(f.sent, c.sent) << c.what;
    }
}

TEST(FramesInFlight, TheWindowTakesTheLeastRoundTripLatelyAtTheFrameRate)
{
    struct Case
    {
        const char* what;
        std::vector<uint64_t> trips;  // microseconds, one acknowledgement each, 0.1 s apart
        int window;
    };
    const Case cases[] = {
        {"none yet: one frame at a time", {}, 1},
        {"on the same machine", {900, 1200}, 2},
        {"150 ms away: 30 frames a second go on", {150000}, 6},
        {"a queue that grew for a moment does not count", {150000, 400000, 390000}, 6},
        {"beyond what the ring holds", {2000000}, NET_MAX_IN_FLIGHT},
    };
    for (const Case& c : cases)
    {
        FramesInFlight f = Flight();
        uint64_t now = 1000000;
        for (size_t i = 0; i < c.trips.size(); i++)
        {
            FrameSent(&f, (uint32_t)i + 1, now);
            now += c.trips[i];
            ASSERT_EQ(TakeAck(&f, (uint32_t)i + 1, now), AckTake::news) << c.what;
            now += 100000;
        }
        EXPECT_EQ(f.window, c.window) << c.what;
        // As many frames go out unanswered as the window, and no more.
        for (int k = 0; k < c.window; k++)
        {
            ASSERT_TRUE(MaySendFrame(f)) << c.what << ": frame " << k + 1 << " of the window";
            FrameSent(&f, f.sent + 1, now);
        }
        EXPECT_FALSE(MaySendFrame(f)) << c.what;
    }

    // The route changed: once two whiles have passed, a longer trip is the
    // least again.
    FramesInFlight f = Flight();
    uint64_t now = 1000000;
    for (uint32_t seq = 1; seq <= 100; seq++)
    {
        FrameSent(&f, seq, now);
        now += seq <= 10 ? 1000 : 150000;
        TakeAck(&f, seq, now);
    }
    EXPECT_EQ(f.window, 6);
}

TEST(FramesInFlight, FramesUnansweredForLongAreAStall)
{
    FramesInFlight f = Flight();
    EXPECT_FALSE(FlightStalled(f, 100000000, 10000000)) << "nothing in flight";
    FrameSent(&f, 1, 1000000);
    EXPECT_FALSE(FlightStalled(f, 11000000, 10000000));
    EXPECT_TRUE(FlightStalled(f, 11000001, 10000000));
    TakeAck(&f, 1, 11000001);
    EXPECT_FALSE(FlightStalled(f, 30000000, 10000000)) << "answered";
    // A frame sent into an empty flight starts the wait anew.
    FrameSent(&f, 2, 30000000);
    EXPECT_FALSE(FlightStalled(f, 35000000, 10000000));
    FrameSent(&f, 3, 39000000);
    EXPECT_TRUE(FlightStalled(f, 40000001, 10000000)) << "from the first frame unanswered";
}

std::vector<AnsiCell> Picture(std::mt19937& rng, int width, int height)
{
    std::vector<AnsiCell> cells((size_t)(width * height));
    for (AnsiCell& c : cells)
        c = AnsiCell{(uint8_t)(rng() % 8), (uint8_t)(rng() % 8), (uint8_t)(rng() % 4), 0};
    return cells;
}

bool SameCells(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].gl != b[i].gl)
            return false;
    return true;
}

NetMessage Decode(const std::vector<uint8_t>& bytes)
{
    NetMessage msg;
    size_t used = 0;
    std::string error;
    EXPECT_EQ(TakeMessage(bytes.data(), bytes.size(), NET_MAX_SERVER_MESSAGE, &msg, &used, &error), NetTake::message)
        << error;
    return msg;
}

TEST(FrameRing, ABaseThatLeftTheRingGivesAWholeFrame)
{
    std::mt19937 rng(3);
    FrameRing ring;
    FrameCoder* coder = CreateFrameCoder();
    const KeptFrame* base = nullptr;
    // Frames 1 to 9 with nothing acknowledged after frame 1 would keep nine:
    // the ring holds eight, and starts anew.
    for (uint32_t seq = 1; seq <= NET_FRAME_RING; seq++)
        ASSERT_NE(KeepSentFrame(&ring, seq, 1, 4, 3, &base), nullptr);
    EXPECT_NE(base, nullptr) << "frame 1 is still kept";
    KeptFrame* frame = KeepSentFrame(&ring, NET_FRAME_RING + 1, 1, 4, 3, &base);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(FindKeptFrame(ring, 1, 4, 3), nullptr) << "frame 1 left the ring";
    frame->cells = Picture(rng, 4, 3);
    std::vector<uint8_t> out;
    PutFrame(coder, &out, frame->seq, 0, base, frame->cells.data(), 4, 3);
    NetMessage msg = Decode(out);
    EXPECT_TRUE(msg.flags & NET_FRAME_FULL);
    EXPECT_EQ(msg.base, 0u);

    // Frames older than the newest acknowledged make room: two in flight
    // and the base take three frames' cells, and no more.
    for (uint32_t seq = NET_FRAME_RING + 2; seq <= 3 * NET_FRAME_RING; seq++)
    {
        const uint32_t acked = std::max<uint32_t>(NET_FRAME_RING + 1, seq - 2);
        ASSERT_NE(KeepSentFrame(&ring, seq, acked, 4, 3, &base), nullptr) << seq;
        ASSERT_NE(base, nullptr) << seq;
        EXPECT_EQ(base->seq, acked);
    }
    int holding = 0;
    for (const KeptFrame& f : ring.frames)
        holding += f.cells.capacity() > 0;
    EXPECT_EQ(holding, 3);
    // A base of another size is no base.
    KeepSentFrame(&ring, 3 * NET_FRAME_RING + 1, 3 * NET_FRAME_RING, 5, 3, &base);
    EXPECT_EQ(base, nullptr) << "the picture changed size";
    DeleteFrameCoder(coder);
}

// The server's side of the model: the frames made, sent as the real server
// sends them; the client takes what arrives and acknowledges what it shows.
struct Model
{
    std::mt19937 rng;
    uint64_t now = 1000000;
    // The sender.
    FramesInFlight flight;
    FrameRing sent_ring;
    FrameCoder* server_coder = CreateFrameCoder();
    std::vector<AnsiCell> picture;
    int width = 7, height = 5;
    std::map<uint32_t, std::vector<AnsiCell>> made;
    // The link, each way.
    std::deque<std::vector<uint8_t>> to_client;
    std::deque<uint32_t> to_server;
    // The client.
    ReceivedFrames kept;
    FrameCoder* client_coder = CreateFrameCoder();
    uint32_t shown = 0;

    explicit Model(unsigned seed) : rng(seed)
    {
        flight.period = PERIOD;
        picture = Picture(rng, width, height);
    }
    ~Model()
    {
        DeleteFrameCoder(server_coder);
        DeleteFrameCoder(client_coder);
    }

    bool Chance(int percent) { return (int)(rng() % 100) < percent; }

    // The world moves on: some cells change, now and then the size.
    void Change()
    {
        if (Chance(5))
        {
            width = 3 + (int)(rng() % 9);
            height = 2 + (int)(rng() % 6);
            picture = Picture(rng, width, height);
            return;
        }
        for (AnsiCell& c : picture)
            if (Chance(20))
                c.gl = (uint8_t)(rng() % 4);
    }

    // The server makes and sends the next frame when its window lets it,
    // the link putting it behind those on the way or, now and then, before.
    void Send(bool reorder)
    {
        if (!MaySendFrame(flight))
            return;
        const uint32_t seq = flight.sent + 1;
        const KeptFrame* base = nullptr;
        KeptFrame* frame = KeepSentFrame(&sent_ring, seq, flight.acked, width, height, &base);
        ASSERT_NE(frame, nullptr);
        frame->cells = picture;
        made[seq] = picture;
        std::vector<uint8_t> bytes;
        PutSentFrame(server_coder, &bytes, sent_ring, frame, base, 0);
        FrameSent(&flight, seq, now);
        if (reorder && !to_client.empty())
            to_client.insert(to_client.end() - 1 - (ptrdiff_t)(rng() % to_client.size()), bytes);
        else
            to_client.push_back(bytes);
    }

    // The next frame on the way arrives (or is lost); the client shows what
    // is new, and acknowledges it now or with a later one.
    void Deliver(bool lose)
    {
        if (to_client.empty())
            return;
        const std::vector<uint8_t> bytes = to_client.front();
        to_client.pop_front();
        if (lose)
            return;
        const NetMessage msg = Decode(bytes);
        std::string error;
        const FrameTake t = TakeFrame(&kept, client_coder, msg, &error);
        ASSERT_NE(t, FrameTake::damaged) << "frame " << msg.seq << ": " << error;
        if (t == FrameTake::stale)
            return;
        ASSERT_TRUE(SameCells(kept.newest->cells, made[msg.seq])) << "frame " << msg.seq << " on its base";
        shown = msg.seq;
        if (Chance(70))
            to_server.push_back(shown);
    }

    void Answer(bool lose, bool reorder)
    {
        if (to_server.empty())
            return;
        const size_t at = reorder ? rng() % to_server.size() : 0;
        const uint32_t seq = to_server[at];
        to_server.erase(to_server.begin() + (ptrdiff_t)at);
        if (!lose)
        {
            ASSERT_NE(TakeAck(&flight, seq, now), AckTake::never_sent);
        }
    }
};

TEST(FramesInFlight, TheScreenAfterAnySequenceIsTheNewestFrame)
{
    for (unsigned seed = 1; seed <= 200; seed++)
    {
        SCOPED_TRACE("sequence " + std::to_string(seed));
        Model m(seed);
        for (int step = 0; step < 300; step++)
        {
            m.now += m.rng() % 40000;
            switch (m.rng() % 4)
            {
            case 0:
                m.Change();
                m.Send(m.Chance(10));
                break;
            case 1: m.Deliver(m.Chance(10)); break;
            case 2: m.Answer(m.Chance(20), m.Chance(20)); break;
            case 3:
                if (m.shown)
                    m.to_server.push_back(m.shown);  // shown now: the acknowledgement that was held back
                break;
            }
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // Then the link loses nothing and takes its time: the client shows
        // the newest frame, unless every frame in flight went unanswered
        // (a player the server drops once that has lasted).
        for (int round = 0; round < 4 * NET_FRAME_RING; round++)
        {
            m.now += PERIOD;
            m.Send(false);
            while (!m.to_client.empty())
                m.Deliver(false);
            if (m.shown)
                m.to_server.push_back(m.shown);
            while (!m.to_server.empty())
                m.Answer(false, false);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        if (!FlightStalled(m.flight, m.now, 30 * PERIOD))
        {
            ASSERT_EQ(m.shown, m.flight.sent);
            EXPECT_TRUE(SameCells(m.kept.newest->cells, m.picture));
        }
    }
}
}  // namespace
