// What the local terminal game draws over its picture: the name of the
// place the player arrives in, from the first frames on; and -aspect, the
// picture drawn for the terminal's tall cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/soak/game_terminal.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
TEST(Overlay, ThePlaceArrivedInIsNamedOverThePicture)
{
    TempDir dir;
    WriteScene(dir.Path());
    WriteFile(dir.File("vrn/places.txt"), "-1000 -1000 1000 1000 Testing Meadow\n");
    const PtyOptions o = GameOptions(dir.Path(), 60, 20);
    PtyProcess p;
    ASSERT_TRUE(p.Start(o));
    EXPECT_TRUE(p.WaitForText("Testing Meadow")) << "no banner";
    p.Send("\003");
    ExpectRestored(p, o);
}
// The frame a standing player's game settles on: two whole frames alike.
std::string StandingFrame(const std::vector<std::string>& extra)
{
    TempDir dir;
    WriteScene(dir.Path());
    PtyOptions o = GameOptions(dir.Path(), 60, 20);
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    PtyProcess p;
    EXPECT_TRUE(p.Start(o));
    std::string frame;
    EXPECT_TRUE(p.WaitFor([&](const std::string& out) {
        const size_t c = out.rfind(FRAME);
        const size_t b = c == std::string::npos || c == 0 ? std::string::npos : out.rfind(FRAME, c - 1);
        const size_t a = b == std::string::npos || b == 0 ? std::string::npos : out.rfind(FRAME, b - 1);
        if (a == std::string::npos)
            return false;
        frame = out.substr(b, c - b);
        return out.compare(a, b - a, frame) == 0;
    }));
    p.Send("\003");
    ExpectRestored(p, o);
    return frame;
}

TEST(Overlay, AspectDrawsForTheTerminalsCellsAndOnlyWhenAsked)
{
    const std::string plain = StandingFrame({}), again = StandingFrame({});
    const std::string tall = StandingFrame({"-aspect"});
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain, again);
    EXPECT_NE(tall, plain);
}
}  // namespace
