#pragma once
// A game's content as one record: what its world is made of (the terrain,
// the placed models, the materials that colour the ground, the player
// sprite, the named places) and the values a game starts from (the water
// level, the player's start pose, the lights). LoadContent (app/app.h) makes one from a
// directory; any number of them live side by side, each handed to the
// physics, the renderer and the server that use it.
#include <cstdint>
#include <string>
#include <vector>

struct Terrain;
struct World;
struct Sprite;

// One shade entry of a material: the glyph and colours of a cell of that
// material at one light level and edge class.
struct MatCell
{
    uint8_t fg[3];  // foreground red, green, blue
    uint8_t gl;     // glyph, a code page 437 code
    uint8_t bg[3];  // background red, green, blue
    uint8_t spare;
};

// 64 entries: index edge class * 16 + light level. Stored in the game data
// file exactly as held in memory.
struct Material
{
    MatCell shade[4][16];
};
static_assert(sizeof(Material) == 512, "material records are 512 bytes on disk");

// A named place of the world: a box in world units, x0 <= x < x1 and
// y0 <= y < y1, and the name a player knows it by.
struct NamedPlace
{
    float x0, y0, x1, y1;
    std::string name;  // printable UTF-8, 1 to PLACE_NAME_BYTES bytes
};

// The bounds of the places file (vrn/places.txt).
constexpr size_t PLACE_NAME_BYTES = 48;
constexpr size_t PLACE_LINE_BYTES = 256;
constexpr size_t PLACES_FILE_BYTES = 65536;
constexpr size_t MAX_PLACES = 1000;
constexpr float PLACE_COORDINATE_LIMIT = 100000.0f;  // |x|, |y| at most

// The places of a places file's text: one a line, "x0 y0 x1 y1 Name" (four
// decimal numbers, -?digits[.digits], then the name to the end of the line),
// blanks (spaces, tabs) between them; blank lines and lines whose first
// non-blank byte is # are passed over, and a line may end in CR LF. A line
// that does not fit (another form, an empty or oversized box, a name too
// long, not well-formed UTF-8 or holding a control or a bidirectional
// control) is left out and told in refused as "line N: why"; the others are
// kept in their order, up to MAX_PLACES.
std::vector<NamedPlace> ParsePlaces(const std::string& text, std::vector<std::string>* refused);

// The index of the smallest place holding (x, y) (the first of equals), or
// -1 where none does.
int FindPlace(const std::vector<NamedPlace>& places, float x, float y);

// How far (world units) the player goes past a place's border before it
// counts as arrived in another place or left: walking along a border does
// not flicker between the two. Smaller places use a quarter of their
// narrower side.
constexpr float PLACE_HYSTERESIS = 3.0f;
// How long a place's name is shown after arriving there, microseconds.
constexpr uint64_t PLACE_BANNER_TIME = 3000000;

// Which place the player is in, followed frame by frame for the banner.
struct ArrivalTracker
{
    int place = -1;        // the place the player is in, -1 none yet
    uint64_t arrived = 0;  // when the player arrived there
};

// Follows the player to (x, y) at time now (microseconds): the index of the
// place arrived in by this move, told once per arrival, else -1. The player
// arrives in a place once PLACE_HYSTERESIS inside it, or on leaving the place
// it was in by that much into one that holds the point.
int TrackArrival(ArrivalTracker* tracker, const std::vector<NamedPlace>& places, float x, float y, uint64_t now);

// The name the banner shows at now: the place last arrived in, for
// PLACE_BANNER_TIME after arriving; null otherwise.
const char* ArrivalBanner(const ArrivalTracker& tracker, const std::vector<NamedPlace>& places, uint64_t now);

// The record owns its terrain, world and sprite (FreeContent in app/app.h
// frees them); a null one was not loaded. It is never copied: the parts
// would then have two owners.
struct Content
{
    Content() = default;
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    // Where the files came from; empty for the working directory.
    std::string dir;

    Terrain* terrain = nullptr;
    World* world = nullptr;
    Sprite* sprite = nullptr;
    Material materials[256] = {};
    std::vector<NamedPlace> places;  // from vrn/places.txt; none without it

    float water = 55.0f;                    // water level, height units
    float start_pos[3] = {0.0f, 15.0f, 0};  // x, y in world units, z in height units
    float start_dir = 0.0f;                 // the player's facing, degrees
    float start_yaw = 45.0f;                // the camera's yaw, degrees
    // The terminal game's light: a unit direction and the ambient weight.
    float light[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
    // The window's: its direction is made unit length where it is drawn.
    float window_light[4] = {1.0f, 0.0f, 1.0f, 0.5f};
};

// The path of the content file rel ("fonts", "icons/app.png") in the
// content directory dir; in the working directory (dir "") "./" followed by
// rel.
std::string ContentFile(const std::string& dir, const char* rel);
std::string ContentFile(const Content& content, const char* rel);  // in content.dir
