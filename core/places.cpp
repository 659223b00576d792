// The named places of a content: the places file's lines, the place at a
// point, and arriving in places as the player walks.
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/content.h"
#include "core/cp437.h"

namespace {
bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

// A decimal number, -?digits[.digits], at s[*at]; *at moves past it.
bool ReadNumber(const std::string& s, size_t* at, float* v)
{
    // Scans with a copy, so a refused number leaves *at where it was.
    size_t i = *at;
    const size_t start = i;
    if (i < s.size() && s[i] == '-')
        i++;
    const auto digits = [&] {
        const size_t first = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            i++;
        return i > first;
    };
    if (!digits())
        return false;
    if (i < s.size() && s[i] == '.')
    {
        i++;
        if (!digits())
            return false;
    }
    // A number has to end at a blank or the end of the line, which refuses "12abc" and "1e5".
    if (i < s.size() && !Blank(s[i]))
        return false;
    // Digits too large for a float fail here, so they are told as not being a number rather than
    // as beyond the limit.
    const auto r = std::from_chars(s.data() + start, s.data() + i, *v);
    if (r.ec != std::errc() || r.ptr != s.data() + i)
        return false;
    *at = i;
    return true;
}

// Controls, line and paragraph separators, and the bidirectional controls,
// which would reorder what is drawn after a name.
bool Unprintable(long cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || cp == 0x061C || cp == 0x200E ||
           cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Why the name does not fit, or null.
const char* CheckName(const std::string& name)
{
    if (name.empty())
        return "no name after the four numbers";
    if (name.size() > PLACE_NAME_BYTES)
        return "the name is longer than 48 bytes";
    for (size_t at = 0; at < name.size();)
    {
        const long cp = NextCodePoint(name.data(), name.size(), &at);
        // Tested before Unprintable, which would also take -1 as a control and give the wrong
        // reason.
        if (cp < 0)
            return "the name is not well-formed UTF-8";
        if (Unprintable(cp))
            return "the name holds a control character";
    }
    return nullptr;
}

// Why the line does not fit, or null with the place in *place.
const char* ParseLine(const std::string& line, NamedPlace* place)
{
    if (line.size() > PLACE_LINE_BYTES)
        return "longer than 256 bytes";
    float v[4];
    size_t at = 0;
    for (float& f : v)
    {
        while (at < line.size() && Blank(line[at]))
            at++;
        if (!ReadNumber(line, &at, &f))
            return "not four numbers (x0 y0 x1 y1) and a name";
        if (!(std::fabs(f) <= PLACE_COORDINATE_LIMIT))
            return "a number beyond 100000";
    }
    // Compares the rounded floats: 99999.001 and 99999.002 both become 99999, so that box counts
    // as empty.
    if (!(v[0] < v[2] && v[1] < v[3]))
        return "an empty box: x0 must be below x1 and y0 below y1";
    while (at < line.size() && Blank(line[at]))
        at++;
    // Blanks after the name are cut, those within it stay.
    size_t end = line.size();
    while (end > at && Blank(line[end - 1]))
        end--;
    place->x0 = v[0];
    place->y0 = v[1];
    place->x1 = v[2];
    place->y1 = v[3];
    place->name = line.substr(at, end - at);
    return CheckName(place->name);
}

// A positive margin grows the box on all sides, a negative one shrinks it. The upper edges are
// excluded, so with margin 0 two boxes sharing a border never both hold a point on it.
bool Holds(const NamedPlace& p, float x, float y, float margin)
{
    return x >= p.x0 - margin && x < p.x1 + margin && y >= p.y0 - margin && y < p.y1 + margin;
}

// A quarter of the narrower side leaves at least half of each side as core, so even a tiny place
// can be arrived in. A box of 8 by 20 gets 2 and keeps a core of 4 by 16; from a side of 12 up the
// full 3 applies.
float Hysteresis(const NamedPlace& p)
{
    const float side = std::fmin(p.x1 - p.x0, p.y1 - p.y0);
    return std::fmin(PLACE_HYSTERESIS, 0.25f * side);
}
}  // namespace

std::vector<NamedPlace> ParsePlaces(const std::string& text, std::vector<std::string>* refused)
{
    std::vector<NamedPlace> places;
    const auto refuse = [&](size_t number, const char* why) {
        if (refused)
            refused->push_back("line " + std::to_string(number) + ": " + why);
    };
    size_t number = 0;
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        // For a last line without a newline this is one past the text's size, which ends the loop.
        at = end + 1;
        // Counts blank and # lines too, so the number told matches the line in the file.
        number++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = 0;
        while (first < line.size() && Blank(line[first]))
            first++;
        if (first == line.size() || line[first] == '#')
            continue;
        NamedPlace p;
        // Parsing comes before the limit, so a malformed line is told its own fault even when the
        // list is full.
        if (const char* why = ParseLine(line, &p))
            refuse(number, why);
        else if (places.size() == MAX_PLACES)
            refuse(number, "more than 1000 places");
        else
            places.push_back(std::move(p));
    }
    return places;
}

int FindPlace(const std::vector<NamedPlace>& places, float x, float y)
{
    int best = -1;
    float best_area = 0;
    for (size_t i = 0; i < places.size(); i++)
    {
        const NamedPlace& p = places[i];
        const float area = (p.x1 - p.x0) * (p.y1 - p.y0);
        // The strict comparison keeps the first of equal areas. A 10 by 10 house inside a 100 by
        // 100 town wins with 100 against 10000.
        if (Holds(p, x, y, 0) && (best < 0 || area < best_area))
        {
            best = (int)i;
            best_area = area;
        }
    }
    return best;
}

int TrackArrival(ArrivalTracker* tracker, const std::vector<NamedPlace>& places, float x, float y, uint64_t now)
{
    if (!tracker || !std::isfinite(x) || !std::isfinite(y))
        return -1;
    // The index may come from a longer list; it is dropped before it is used on this one.
    if (tracker->place >= (int)places.size())
        tracker->place = -1;
    const int here = FindPlace(places, x, y), held = tracker->place;
    if (here == held)
        return -1;
    // Well inside the place the point is in, or well out of the one held.
    const bool inside = here >= 0 && Holds(places[here], x, y, -Hysteresis(places[here]));
    // Either test is enough. With boxes 0 to 40 and 40 to 80 in x, both 40 high, a player walking
    // right at mid height changes place at 43, and walking back only below 37.
    const bool left = held >= 0 && !Holds(places[held], x, y, Hysteresis(places[held]));
    if (!inside && !left)
        return -1;
    // Also stores -1 on leaving for open ground, so that returning to the same place counts as a
    // new arrival.
    tracker->place = here;
    if (here < 0)
        return -1;
    tracker->arrived = now;
    return here;
}

const char* ArrivalBanner(const ArrivalTracker& tracker, const std::vector<NamedPlace>& places, uint64_t now)
{
    // Arrived at 5000000, the name shows up to 7999999 and is gone at 8000000.
    if (tracker.place < 0 || tracker.place >= (int)places.size() || now < tracker.arrived ||
        now - tracker.arrived >= PLACE_BANNER_TIME)
        return nullptr;
    // Points into the list's own string, so it is good only while that entry stays unchanged.
    return places[tracker.place].name.c_str();
}
