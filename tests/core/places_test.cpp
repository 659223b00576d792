// The named places: the places file's lines, the place at a point, and the
// arrivals the banner shows as the player walks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/content.h"

namespace {
// What one parse yields: the places kept, in file order, and one message for each line refused.
// Tests check both lists, so a line that vanishes without a message shows up.
struct Parsed
{
    std::vector<NamedPlace> places;
    std::vector<std::string> refused;
};

// The refusals come back through the pointer and the places as the return value; bundling them
// lets a test hold both in one const object.
Parsed Parse(const std::string& text)
{
    Parsed p;
    p.places = ParsePlaces(text, &p.refused);
    return p;
}
}  // namespace

// Numbers are plain decimals with an optional minus: no exponent, hex, plus sign or bare point.
// Blanks around the name are dropped while those inside stay, so "  Bay  village  " becomes "Bay
// village". The limits themselves still pass, as the 48-byte name and the coordinates of 100000
// show.
TEST(PlacesFile, TakesTheLinesThatFitAndSaysWhyOthersDoNot)
{
    const std::string name48(48, 'n'), name49(49, 'n');
    const struct
    {
        std::string line;
        const char* why;  // null: kept as the box and name below
        // The defaults let a refused row stop after its reason; a kept row fills in both. The box
        // values are exact in binary, so plain equality works below.
        float box[4] = {};
        std::string name = {};
    } cases[] = {
        {"0 0 10 10 The pier", nullptr, {0, 0, 10, 10}, "The pier"},
        {"-12.5 3 4.25 8   Bay  village  ", nullptr, {-12.5f, 3, 4.25f, 8}, "Bay  village"},
        {"\t1\t2 3\t4\tTabs", nullptr, {1, 2, 3, 4}, "Tabs"},
        {"0 0 1 1 Caf\u00e9 \u00dcber \u2302", nullptr, {0, 0, 1, 1}, "Caf\u00e9 \u00dcber \u2302"},
        {"0 0 1 1 Ends in CR LF\r", nullptr, {0, 0, 1, 1}, "Ends in CR LF"},
        {"-100000 -100000 100000 100000 " + name48, nullptr, {-100000, -100000, 100000, 100000}, name48},
        {"0 0 10 The pier", "not four numbers (x0 y0 x1 y1) and a name"},
        {"0 0 10 10", "no name after the four numbers"},
        {"0 0 10 10 \t ", "no name after the four numbers"},
        {"1e3 0 2000 10 X", "not four numbers"},
        {"0x10 0 20 10 X", "not four numbers"},
        {"+1 0 10 10 X", "not four numbers"},
        {"1. 0 10 10 X", "not four numbers"},
        {".5 0 10 10 X", "not four numbers"},
        {"nan 0 10 10 X", "not four numbers"},
        {"0 0 10 10The pier", "not four numbers"},
        {"10 0 10 10 X", "an empty box: x0 must be below x1 and y0 below y1"},
        {"0 10 10 0 X", "an empty box"},
        {"0 0 100001 10 X", "a number beyond 100000"},
        {"0 0 1 1 " + name49, "the name is longer than 48 bytes"},
        {"0 0 1 1 Bad\xff", "the name is not well-formed UTF-8"},
        {"0 0 1 1 Over\xc0\xaflong", "not well-formed UTF-8"},
        {"0 0 1 1 Cut \xe2\x8c", "not well-formed UTF-8"},
        {"0 0 1 1 Half \xed\xa0\x80 a surrogate", "not well-formed UTF-8"},
        {"0 0 1 1 Esc\x1b[2J", "the name holds a control character"},
        {"0 0 1 1 Tab\tinside", "a control character"},
        {"0 0 1 1 Next\xc2\x85line", "a control character"},
        {"0 0 1 1 Turned \u202eround", "a control character"},
        {"0 0 1 1 Line\u2028break", "a control character"},
        {"0 0 1 1 " + std::string(300, ' ') + "X", "longer than 256 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const Parsed p = Parse(c.line + "\n");
        if (!c.why)
        {
            // ASSERT rather than EXPECT: it ends the test on a wrong count, so places[0] below is
            // never read from an empty vector.
            ASSERT_EQ(p.places.size(), 1u);
            // The streamed refused[0] is evaluated only when the check fails, which is when the
            // vector has an element.
            EXPECT_TRUE(p.refused.empty()) << p.refused[0];
            const NamedPlace& got = p.places[0];
            EXPECT_EQ(got.x0, c.box[0]);
            EXPECT_EQ(got.y0, c.box[1]);
            EXPECT_EQ(got.x1, c.box[2]);
            EXPECT_EQ(got.y1, c.box[3]);
            EXPECT_EQ(got.name, c.name);
            continue;
        }
        EXPECT_TRUE(p.places.empty());
        ASSERT_EQ(p.refused.size(), 1u);
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(p.refused[0].rfind("line 1: ", 0), 0u) << p.refused[0];
        // `why` need only occur somewhere in the message, so some rows give a shortened reason.
        EXPECT_NE(p.refused[0].find(c.why), std::string::npos) << p.refused[0];
    }
}

TEST(PlacesFile, NamesTheLinesLeftOutAndKeepsTheRestInOrder)
{
    const Parsed p = Parse("# the bay\n"
                           "\n"
                           "0 0 10 10 First\n"
                           "   # an indented comment\n"
                           "0 0 10 The broken one\n"
                           "   \t\n"
                           "5 5 6 6 Second\n"
                           "1 1 0 0 Empty\n"
                           "-4 -4 4 4 Third");
    ASSERT_EQ(p.places.size(), 3u);
    EXPECT_EQ(p.places[0].name, "First");
    EXPECT_EQ(p.places[1].name, "Second");
    EXPECT_EQ(p.places[2].name, "Third");
    ASSERT_EQ(p.refused.size(), 2u);
    EXPECT_EQ(p.refused[0].rfind("line 5: ", 0), 0u) << p.refused[0];
    EXPECT_EQ(p.refused[1].rfind("line 8: ", 0), 0u) << p.refused[1];

    std::string many;
    for (size_t i = 0; i <= MAX_PLACES; i++)
        many += "0 0 1 1 Place " + std::to_string(i) + "\n";
    const Parsed bounded = Parse(many);
    EXPECT_EQ(bounded.places.size(), MAX_PLACES);
    ASSERT_EQ(bounded.refused.size(), 1u);
    EXPECT_EQ(bounded.refused[0], "line 1001: more than 1000 places");
}

// The result is an index into the list, or -1 for no place. At (7, 7) Island, Village and Square
// all hold the point, and Square, 5 by 5, wins with index 3.
TEST(FindPlace, TheSmallestBoxHoldingThePoint)
{
    const std::vector<NamedPlace> places = {
        {-100, -100, 100, 100, "Island"}, {0, 0, 20, 20, "Village"}, {20, 0, 40, 20, "Field"},
        {5, 5, 10, 10, "Square"},         {30, 0, 40, 10, "Yard"},   {30, 10, 40, 20, "Barn"},
    };
    // A box includes its low edges and excludes its high ones, so neighbours never both claim a
    // border: x = 20 belongs to Field, not Village, and x = 100 is off the Island. NaN lies in no
    // box.
    const struct
    {
        float x, y;
        int place;
    } cases[] = {
        {-50, 50, 0},   {1, 1, 1},    {7, 7, 3},    {20, 5, 2},        {19.99f, 5, 1}, {35, 10, 5},
        {35, 9.99f, 4}, {100, 0, -1}, {0, -100, 0}, {-100.01f, 0, -1}, {NAN, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(FindPlace(places, c.x, c.y), c.place);
    }
    EXPECT_EQ(FindPlace({}, 0, 0), -1);
}

// Another place takes over only once the point is deeper inside it than its margin. At x = 21 the
// walker is 1 unit into the east field and nothing is told; at x = 24 the arrival comes. At x =
// 11.5 the hut is entered by half a unit, less than its margin of 1, so the field stays current.
TEST(ArrivalTracker, TellsEachArrivalOnceAndDoesNotFlickerAtABorder)
{
    // Two fields side by side, a hut in the first (a quarter of its side,
    // 1 unit, is its margin), and the sea around them.
    const std::vector<NamedPlace> places = {
        {0, 0, 20, 20, "West field"},
        {20, 0, 40, 20, "East field"},
        {8, 8, 12, 12, "Hut"},
    };
    const struct
    {
        float x, y;
        // The index TrackArrival should return for this step; -1 means no new arrival, which is
        // also the answer while staying in a place.
        int arrived;
        const char* why;
    } walk[] = {
        {-10, 3, -1, "at sea"},
        {1, 3, -1, "in the west field, but within the margin of its border"},
        {5, 5, 0, "well inside the west field"},
        {6, 5, -1, "still there"},
        {21, 5, -1, "a step over the border"},
        {19, 5, -1, "back"},
        {21.5f, 5, -1, "over again"},
        {24, 5, 1, "well inside the east field"},
        {19, 5, -1, "a step back into the west field"},
        {16, 5, 0, "well inside the west field"},
        {10, 10, 2, "in the hut"},
        {12.5f, 10, 0, "out of the hut, well inside the field"},
        {11.5f, 10, -1, "a step back into the hut"},
        {NAN, 10, -1, "nowhere"},
        {-2, 10, -1, "out of the field, within its margin"},
        {-10, 10, -1, "at sea again"},
        {5, 5, 0, "back in the west field: a new arrival"},
    };
    // One tracker lives through the whole walk, so each row depends on those before it and the
    // rows cannot be reordered.
    ArrivalTracker tracker;
    uint64_t now = 0;
    for (const auto& step : walk)
    {
        SCOPED_TRACE(step.why);
        now += 100000;
        EXPECT_EQ(TrackArrival(&tracker, places, step.x, step.y, now), step.arrived);
    }
}

TEST(ArrivalTracker, TheBannerShowsTheLastArrivalForAWhile)
{
    const std::vector<NamedPlace> places = {{0, 0, 20, 20, "The pier"}, {20, 0, 40, 20, "The field"}};
    ArrivalTracker tracker;
    // An arrival at t0 shows from t0 up to, but not including, t0 + PLACE_BANNER_TIME; the checks
    // on either side of that end pin it down.
    const uint64_t t0 = 5000000;
    EXPECT_EQ(ArrivalBanner(tracker, places, t0), nullptr);
    ASSERT_EQ(TrackArrival(&tracker, places, 10, 10, t0), 0);
    EXPECT_STREQ(ArrivalBanner(tracker, places, t0), "The pier");
    EXPECT_STREQ(ArrivalBanner(tracker, places, t0 + PLACE_BANNER_TIME - 1), "The pier");
    EXPECT_EQ(ArrivalBanner(tracker, places, t0 + PLACE_BANNER_TIME), nullptr);
    ASSERT_EQ(TrackArrival(&tracker, places, 30, 10, t0 + PLACE_BANNER_TIME), 1);
    EXPECT_STREQ(ArrivalBanner(tracker, places, t0 + PLACE_BANNER_TIME + 1), "The field");
    // Leaving for nowhere ends it; places taken away forget the one held.
    ASSERT_EQ(TrackArrival(&tracker, places, 30, 50, t0 + PLACE_BANNER_TIME + 2), -1);
    // The arrival is only three ticks old here, so it is the step to y = 50, outside both boxes,
    // that ends the banner.
    EXPECT_EQ(ArrivalBanner(tracker, places, t0 + PLACE_BANNER_TIME + 3), nullptr);
    ASSERT_EQ(TrackArrival(&tracker, places, 10, 10, t0 + PLACE_BANNER_TIME + 4), 0);
    // The tracker was last told of place 0, but the list is now empty: the banner must give null
    // rather than look up that index.
    EXPECT_EQ(ArrivalBanner(tracker, {}, t0 + PLACE_BANNER_TIME + 5), nullptr);
    EXPECT_EQ(TrackArrival(&tracker, {}, 10, 10, t0 + PLACE_BANNER_TIME + 6), -1);
    // Tracking against the empty list drops the held index, so it cannot name a different place if
    // a new list is loaded later.
    EXPECT_EQ(tracker.place, -1);
}
