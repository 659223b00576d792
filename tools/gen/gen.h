#pragma once
// The content generator's pieces. Everything is derived from one seed, so a
// seed always gives the same bytes.
#include <array>
#include <cstdint>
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
    double Unit();                      // [0, 1)
    double Range(double lo, double hi); // [lo, hi)
    int Int(int n);                     // [0, n)
};
// Value noise with a smooth fade, about -1..1, lattice spacing 1.
double ValueNoise(uint32_t seed, double x, double y);
// Sum of octaves of ValueNoise; wavelength of the first octave in world units.
double Fbm(uint32_t seed, double x, double y, double wavelength, int octaves);

// ---- PNG output (png_write.cpp) ----
// channels 1 (grey) or 4 (RGBA); rows from the top. False on any failure.
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels);

// ---- fonts (fonts.cpp) ----
// The glyph cell sizes written, in pixels.
extern const int kFontCells[8];
// The Unicode code point drawn for each code page 437 code (0 for blank).
uint32_t Cp437ToUnicode(int code);
// A 16 x 16 glyph sheet of cell x cell pixel glyphs, white on black, rows from
// the top. Empty when the font file cannot be read.
std::vector<uint8_t> RenderFontSheet(const char* font_path, int cell);
bool WriteFonts(const std::string& dir, const char* font_path);
extern const char* const kDefaultFontPath;

// ---- icon (icon.cpp) ----
std::vector<uint8_t> RenderIcon(int size);  // size x size RGBA
bool WriteIcon(const std::string& path);

// ---- terrain (heightfield.cpp) ----
constexpr int kWaterLevel = 55;  // height units
constexpr double kHeightPerUnit = 16.0;
struct HeightField
{
    int size = 0;      // patches per side
    int origin = 0;    // patch coordinate of the lower-left patch (-size/2)
    int samples = 0;   // height samples per side (4 * size + 1)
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
// Distance from (x, y) to the nearest path, in world units.
double PathDistance(double x, double y);
// Named places of the design the meshes are put around (world units).
struct Places
{
    double pier_x, pier_y, pier_dir;    // landward end of the pier and its heading (radians)
    double island_x, island_y;          // the island's centre
    double islet_x, islet_y;            // a smaller island with trees
    double field_x0, field_y0, field_x1, field_y1;  // the hedged field
    double village_x, village_y;        // centre of the houses
    double forest_x, forest_y, forest_r;
    double mountain_x, mountain_y;
    double lake_x, lake_y;
    double plateau_x, plateau_y;
};
const Places& GetPlaces();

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
    MAT_COUNT = 16,
};
void MakeMaterials(Material* table /* 256 records */);
// The visual value of the unit cell whose lower-left corner is (x, y).
uint16_t CellVisual(const HeightField& f, int x, int y);

// Builds the terrain from the height field, visuals set, diagonals computed.
Terrain* BuildTerrain(const HeightField& f);

// ---- meshes and world (meshes.cpp) ----
struct MeshKind
{
    std::string name;  // file name in meshes/
    std::string ply;   // the file's text
    std::vector<std::array<double, 3>> base;  // lowest vertices, z in height units
    double radius = 0;  // horizontal reach from the origin, world units
    double foot = 0;    // horizontal reach of the solid parts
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

// ---- the whole content directory (content.cpp) ----
// Writes everything below out; false (with a message in err) on failure.
bool WriteContent(const std::string& out, uint32_t seed, int size, std::string* err);
