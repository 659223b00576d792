// The still world's content, server and players of the test's own.
#include "still_world.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "tests/support/sprite_fixture.h"

namespace {
// Microseconds on the steady clock, so a change of the system's time cannot stretch or cut a
// timeout.
uint64_t Now()
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

EditContent::EditContent(int sprite_w, int sprite_h) : scene(16)
{
    WritePlayerSprite(scene.Dir().File("sprites/player.xp"), sprite_w, sprite_h);
}

// Only prepares the options; Start runs the program. The address and journal path stay fixed, so a
// Start after Stop or Kill serves the same world at the same address.
EditServer::EditServer(const EditContent& content, const TempDir& dir, std::vector<std::string> extra)
    : address_("unix:" + dir.Path() + "/game.sock"), journal_(dir.Path() + "/world.db")
{
    o_.program = VORNIC_BIN;
    o_.args = {"-serve", address_, "--threads", "2", "--content", content.Dir(), "--world", journal_};
    o_.args.insert(o_.args.end(), extra.begin(), extra.end());
    o_.columns = 200;
    o_.rows = 50;
    o_.env = {{"DISPLAY", ""}};
}

EditServer::~EditServer()
{
    if (!server_)
        return;
    server_->Signal(SIGTERM);
    int status;
    server_->WaitExit(&status);
    // The log is shown when the test has already failed; a log that mentions a sanitizer makes the
    // test fail by itself.
    if (::testing::Test::HasFailure() || server_->Output().find("Sanitizer") != std::string::npos)
        ADD_FAILURE() << "the server's log:\n" << server_->Output().substr(0, 8000);
}

// Returns true only once the server has printed its address, so a viewer made afterwards finds it
// listening. Waits up to 40 seconds for that.
bool EditServer::Start()
{
    server_ = std::make_unique<PtyProcess>();
    return server_->Start(o_) && server_->WaitForText("vornic: serving " + address_, 40000);
}

void EditServer::Stop()
{
    server_->Signal(SIGTERM);
    int status;
    EXPECT_TRUE(server_->WaitExit(&status));
    EXPECT_EQ(status, 0) << server_->Output();
}

// SIGKILL cannot be caught, so the server ends without any shutdown work of its own. A death by
// signal is reported as 1000 plus the signal's number, here 1009.
void EditServer::Kill()
{
    server_->Signal(SIGKILL);
    int status;
    EXPECT_TRUE(server_->WaitExit(&status));
    EXPECT_EQ(status, 1000 + SIGKILL);
}

Viewer::Viewer(const std::string& address, const std::string& name)
{
    NetAddress a;
    std::string error;
    EXPECT_TRUE(ParseAddress(address.c_str(), &a, &error)) << error;
    EXPECT_TRUE(ConnectSession(&s_, a, &error)) << error;
    s_.name = name;
    SayHello(&s_, 80, 24, Now());
    FlushSession(&s_);
}

Viewer::~Viewer()
{
    CloseSession(&s_);
}

// Waits for one frame, keeps a copy of its cells in picture_ and acknowledges it. The session's
// end or the timeout fails the test; the time is checked between polls of up to 100 ms, so the
// wait can run slightly over.
bool Viewer::Frame(int timeout_ms)
{
    const uint64_t end = Now() + (uint64_t)timeout_ms * 1000;
    for (;;)
    {
        const JoinEvent e = ReceiveSession(&s_, Now());
        if (e == JoinEvent::frame)
        {
            picture_.assign(s_.cells, s_.cells + s_.width * s_.height);
            AcknowledgeFrame(&s_, s_.frame_seq);
            return FlushSession(&s_);
        }
        if (e == JoinEvent::ended || Now() > end)
        {
            ADD_FAILURE() << "no frame: " << s_.ended;
            return false;
        }
        FlushSession(&s_);
        pollfd p = {s_.fd, POLLIN, 0};
        poll(&p, 1, 100);
    }
}

// Needs n frames in a row equal to the one before. The first is compared with an empty picture and
// counts as 0, so Still(45) takes at least 46 frames; any change starts the count again, and 3000
// frames are the limit.
bool Viewer::Still(int n)
{
    int same = 0;
    std::vector<AnsiCell> last;
    for (int frames = 0; frames < 3000 && same < n; frames++)
    {
        if (!Frame())
            return false;
        same = Same(picture_, last) ? same + 1 : 0;
        last = picture_;
    }
    return same >= n;
}

// Looks through the answers already received before waiting for another frame, so one that came
// during an earlier call is found at once.
bool Viewer::Answer(uint32_t seq, EditAnswer* answer)
{
    for (int frames = 0; frames < 1000; frames++)
    {
        for (const EditAnswer& a : s_.answers)
            if (a.seq == seq)
            {
                *answer = a;
                return true;
            }
        if (!Frame())
            return false;
    }
    return false;
}

bool Viewer::Same(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(AnsiCell)) == 0;
}

namespace {
// Called while b's arguments are worked out, so the first player has a frame before the second
// connects. This relies on a being declared before b, as members are initialised in that order.
const std::string& Entered(Viewer& first, const std::string& address)
{
    EXPECT_TRUE(first.Frame());
    return address;
}
}  // namespace

TwoPlayers::TwoPlayers(const std::string& address, const std::string& name_a, const std::string& name_b)
    : a(address, name_a), b(Entered(a, address), name_b)
{
    // In the world before the first may be judged still.
    EXPECT_TRUE(b.Frame());
    // Landed on a slope a player may settle slowly: still for a second and
    // a half.
    EXPECT_TRUE(a.Still(45));
    EXPECT_TRUE(b.Still(45));
}
