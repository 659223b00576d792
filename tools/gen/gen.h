#pragma once
// The content generator's pieces. Everything is derived from one seed, so a
// seed always gives the same bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct Terrain;
struct Material;

// ---- random numbers and smooth noise (random.cpp) ----
uint32_t HashInts(uint32_t seed, int32_t a, int32_t b);
// Small deterministic generator (splitmix64), independent of the library.
struct Rng
{
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t Next();
    double Unit();                       // [0, 1)
    double Range(double lo, double hi);  // [lo, hi)
    int Int(int n);                      // [0, n)
};
// Value noise with a smooth fade, about -1..1, lattice spacing 1.
double ValueNoise(uint32_t seed, double x, double y);
// Sum of octaves of ValueNoise; wavelength of the first octave in world units.
double Fbm(uint32_t seed, double x, double y, double wavelength, int octaves);

// ---- files written whole or not at all (atomic_write.cpp) ----
// write fills a new file beside path (errno telling why when it returns
// false); the file is flushed to the disk, renamed over path and the
// directory synced. On any failure path stays as it was, the new file is
// removed and err (when not null) says "cannot write PATH: why". A path
// that names something other than a regular file is not replaced.
bool WriteAtomically(const std::string& path, const std::function<bool(FILE*)>& write, std::string* err);
bool WriteBytesAtomically(const std::string& path, const void* data, size_t size, std::string* err);
// Removes path (there or not), the removal synced to the disk.
bool RemoveDurably(const std::string& path, std::string* err);

// ---- PNG output (png_write.cpp) ----
// channels 1 (grey) or 4 (RGBA); rows from the top. False on any failure,
// with the reason in err when it is not null; written whole or not at all.
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
              std::string* err = nullptr);
// Reads any PNG as RGBA rows from the top (png_read.cpp).
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba);
// Lays the pictures out in rows of `columns`, each shrunk by a whole factor
// to at most tile_width pixels, with its label (UTF-8; none where it is
// empty, and none at all without labels) in white on a dark band across its
// foot (contact_sheet.cpp). False, with the reason in err, when a picture
// cannot be read, the labels are not one per picture or their font
// (kLabelFontPath) cannot be read.
bool WriteContactSheet(const std::string& out, int columns, int tile_width, const std::vector<std::string>& inputs,
                       const std::vector<std::string>& labels = {}, std::string* err = nullptr);
extern const char* const kLabelFontPath;

// ---- fonts (fonts.cpp) ----
// The glyph cell sizes written, in pixels.
extern const int kFontCells[8];
// A 16 x 16 glyph sheet of cell x cell pixel glyphs, white on black, rows from
// the top. Empty when the font file cannot be read.
std::vector<uint8_t> RenderFontSheet(const char* font_path, int cell);
// The file name of the font of that cell size: cp437_SSxSS.png.
std::string FontFileName(int cell);
// Writes every cell size's font into dir; false, with the reason in err when
// it is not null, on any failure.
bool WriteFonts(const std::string& dir, const char* font_path, std::string* err = nullptr);
extern const char* const kDefaultFontPath;

// ---- icon (icon.cpp) ----
std::vector<uint8_t> RenderIcon(int size);  // size x size RGBA
bool WriteIcon(const std::string& path, std::string* err = nullptr);

// ---- terrain (heightfield.cpp) ----
constexpr int kWaterLevel = 55;  // height units
constexpr double kHeightPerUnit = 16.0;
struct HeightField
{
    int size = 0;             // patches per side
    int origin = 0;           // patch coordinate of the lower-left patch (-size/2)
    int samples = 0;          // height samples per side (4 * size + 1)
    std::vector<uint16_t> h;  // row-major, sample (i, j) at world (8*origin + 2i, 8*origin + 2j)
    uint32_t seed = 0;

    // Bilinear height at a world position (clamped to the field).
    double At(double x, double y) const;
    // Steepest slope at a world position, height units per world unit.
    double Slope(double x, double y) const;
    double MinX() const { return 8.0 * origin; }
    double MaxX() const { return 8.0 * (origin + size); }
};
HeightField MakeHeightField(uint32_t seed, int size);
// Signed distance to the sea's shore in world units: positive on land
// (the lake does not count as sea), negative out at sea.
double CoastDistance(uint32_t seed, double x, double y);
// Distance from (x, y) to the nearest path, in world units.
double PathDistance(double x, double y);
// Distance to the river's course, and how far along it the nearest point
// lies (0 at the spring, 1 at the mouth).
double RiverDistance(double x, double y, double* along);
// Height of the river's bed at a place along it; under the water level
// in its lower course.
double RiverBed(double along);

// The design of the island the meshes are put around (world units).
struct Site
{
    double x, y;
};
struct Field
{
    double x0, y0, x1, y1;  // hedged, crop rows along x
};
struct Village
{
    double x, y;    // the square's centre
    double square;  // radius of the cobbled square
    int houses;     // how many houses stand round it
    double turn;    // where the first house stands (radians)
};
struct PierPlace
{
    double x, y, dir;  // landward end and heading (radians)
};
struct Isle
{
    double x, y, r, top;  // centre, shore radius, height of the hill on it
};
struct Places
{
    PierPlace pier;             // the bay's pier by the start
    PierPlace jetty;            // into the lake
    PierPlace harbour;          // Eastby's pier into the sea
    std::array<Isle, 5> isles;  // the lighthouse's first, then the islet beside it
    std::array<Field, 4> fields;
    std::array<Village, 3> villages;  // the bay's village first
    std::array<Site, 2> farms;        // farmhouses of the outlying fields
    double forest_x, forest_y, forest_r;
    double clearing_x, clearing_y, clearing_r;
    double mountain_x, mountain_y, mountain_r;
    double ruins_x, ruins_y;
    double lake_x, lake_y, lake_r;
    double plateau_x, plateau_y, plateau_r;
    double island_x, island_y, island_r;  // the main island's disc, its shore ragged by up to 41 units
    double bay_x, bay_y, bay_r;           // the bay's disc, cut out of it
};
const Places& GetPlaces();

// ---- the named places (places_file.cpp) ----
// The text of vrn/places.txt for a world of size patches a side: the
// villages, farms, piers, islets and the rest a player names, as boxes.
std::string MakePlacesFile(int size);

// ---- materials and visuals (materials.cpp) ----
enum MaterialId : uint8_t
{
    MAT_GRASS = 1,
    MAT_MEADOW = 2,
    MAT_DARK_GRASS = 3,
    MAT_SAND = 4,
    MAT_WET_SHORE = 5,
    MAT_PATH = 6,
    MAT_ROCK = 7,
    MAT_SCREE = 8,
    MAT_SNOW = 9,
    MAT_FOREST = 10,
    MAT_PLANKS = 11,
    MAT_FIELD = 12,
    MAT_HEDGE = 13,
    MAT_WALL = 14,
    MAT_COBBLE = 15,
    MAT_STREAM = 16,
    MAT_DUNE = 17,
    MAT_COUNT = 18,
};
void MakeMaterials(Material* table /* 256 records */);
// The visual value of the unit cell whose lower-left corner is (x, y).
uint16_t CellVisual(const HeightField& f, int x, int y);

// Builds the terrain from the height field, visuals set, diagonals computed.
Terrain* BuildTerrain(const HeightField& f);

// ---- meshes and world (meshes.cpp) ----
struct MeshKind
{
    std::string name;                         // file name in meshes/
    std::string ply;                          // the file's text
    std::vector<std::array<double, 3>> base;  // lowest vertices, z in height units
    double radius = 0;                        // horizontal reach from the origin, world units
    double foot = 0;                          // horizontal reach of the solid parts
    double reach = 0;                         // how far behind it, seen from the camera, the model hides the ground
};
std::vector<MeshKind> MakeMeshes();
struct Placement
{
    std::string mesh;
    std::string name;
    double tm[16];
};
std::vector<Placement> PlaceInstances(Terrain* terrain, const HeightField& f, uint32_t seed,
                                      const std::vector<MeshKind>& kinds);
// Height of the terrain surface at a world position, -1 off the terrain.
double SurfaceAt(Terrain* t, double x, double y);
// Rotation about z, uniform scale and translation, column-major.
void MakeTransform(double x, double y, double z, double angle, double scale, double tm[16]);

// ---- player sprite (sprite_sheet.cpp) ----
// The inflated .xp data of the player sheet.
std::vector<uint8_t> MakePlayerSheet();
// gzip around the data.
std::vector<uint8_t> GzipBytes(const std::vector<uint8_t>& data);

// ---- the content's stamp (stamp.cpp) ----
// The file in the content directory that is written last, once every other
// file is in place, and removed first when the content is written again.
extern const char* const kStampName;
// Writes the stamp of the files (paths relative to out) read back as they
// are now, for the world of seed and size and the generator running.
bool WriteStamp(const std::string& out, uint32_t seed, int size, const std::vector<std::string>& files,
                std::string* err);
// True when out holds the whole content this generator writes for seed and
// size: its stamp names the generator running (the size and CRC-32 of its
// executable), the seed and the size, and every file it lists still has its
// size and CRC-32. Else false with the reason in why.
bool ContentIsWhole(const std::string& out, uint32_t seed, int size, std::string* why);

// ---- the whole content directory (content.cpp) ----
// Writes everything below out, each file whole or not at all, and the stamp
// last; false (with a message in err) on failure, the content there before
// left as it was file by file, without its stamp.
bool WriteContent(const std::string& out, uint32_t seed, int size, std::string* err);
