// The places file as LoadContent reads it; then what it kept in use: every
// place written back as a line reads as the same place, the place at points
// of the input and arrivals there stay within the list, and the names go
// over a picture and onto a map.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "memfile.h"
#include "render/render.h"

namespace {
std::string Number(float v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    Content content;
    std::string problems;
    LoadPlaces(&content, file.path(), &problems);
    const std::vector<NamedPlace>& places = content.places;
    Check(places.size() <= MAX_PLACES);

    std::string again;
    for (const NamedPlace& p : places)
    {
        Check(p.x0 < p.x1 && p.y0 < p.y1 && !p.name.empty() && p.name.size() <= PLACE_NAME_BYTES);
        again += Number(p.x0) + " " + Number(p.y0) + " " + Number(p.x1) + " " + Number(p.y1) + " " + p.name + "\n";
    }
    std::vector<std::string> refused;
    const std::vector<NamedPlace> read = ParsePlaces(again, &refused);
    Check(refused.empty() && read.size() == places.size());
    for (size_t i = 0; i < read.size(); i++)
        Check(read[i].x0 == places[i].x0 && read[i].y0 == places[i].y0 && read[i].x1 == places[i].x1 &&
              read[i].y1 == places[i].y1 && read[i].name == places[i].name);

    // Points and a walk taken from the bytes.
    ArrivalTracker tracker;
    uint64_t now = 0;
    for (size_t i = 0; i + 8 <= size && i < 512; i += 8)
    {
        const float x = (float)(int16_t)(data[i] | data[i + 1] << 8) / 8,
                    y = (float)(int16_t)(data[i + 2] | data[i + 3] << 8) / 8;
        const int at = FindPlace(places, x, y);
        Check(at >= -1 && at < (int)places.size());
        const int arrived = TrackArrival(&tracker, places, x, y, now += 50000);
        Check(arrived == -1 || arrived == tracker.place);
        const char* banner = ArrivalBanner(tracker, places, now);
        Check(!banner || banner == places[tracker.place].name);
    }

    AnsiCell cells[24 * 7];
    for (const NamedPlace& p : places)
    {
        Check(DrawText(cells, 24, 7, -3, 2, p.name.c_str()) == TextCells(p.name.c_str()));
        DrawTextLine(cells, 24, 7, 0, p.name.c_str(), TextLine::banner);
        DrawTextLine(cells, 24, 7, 6, p.name.c_str(), TextLine::status);
    }
    DrawMap(content, FitMap(content, 24, 7, 2), MapMarks{{0, 0}, 0, nullptr, 0}, cells);
    return 0;
}
