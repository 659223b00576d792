#pragma once
// Writes layered cell images (.xp): little-endian version -1, layer count,
// then per layer width, height and width * height cells of 10 bytes (glyph
// as int32, foreground R G B, background R G B), column by column; the
// whole gzip-compressed. Options shape the gzip wrapping for damaged files.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct XpCell
{
    int32_t glyph = 0;
    uint8_t fg[3] = {0, 0, 0};
    uint8_t bg[3] = {0, 0, 0};
};

struct XpLayer
{
    int width = 0;
    int height = 0;
    std::vector<XpCell> cells;  // cell x * height + y, row 0 at the top

    XpCell& At(int x, int y) { return cells[size_t(x) * size_t(height) + size_t(y)]; }
};

XpLayer MakeXpLayer(int width, int height, const std::function<XpCell(int x, int y)>& fill);

// The inflated bytes. Each layer writes its own width and height.
std::vector<uint8_t> EncodeXp(const std::vector<XpLayer>& layers, int32_t version = -1);

struct GzipOptions
{
    uint8_t flags = 0;  // FHCRC 2, FEXTRA 4, FNAME 8, FCOMMENT 16
    std::string extra = "xy";
    std::string name = "player.xp";
    std::string comment = "the player";
    int level = 9;  // deflate level, 0 for stored blocks
    bool bad_crc = false;
    std::optional<uint32_t> isize = std::nullopt;  // stored ISIZE instead of the real one
    uint8_t id1 = 31, id2 = 139, method = 8;
};

// Raw DEFLATE of data.
std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& data, int level = 9);

// gzip file around an already compressed stream; the CRC and size of raw.
std::vector<uint8_t> WrapGzip(const std::vector<uint8_t>& deflated, const std::vector<uint8_t>& raw,
                              const GzipOptions& opt = {});

std::vector<uint8_t> GzipXp(const std::vector<uint8_t>& raw, const GzipOptions& opt = {});
