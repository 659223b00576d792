#pragma once
// vornic-shot's pieces: one frame of a content directory rendered without a
// display, drawn the way the window's grid shader draws it and written the
// way the terminal receives it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/content.h"
#include "render/render.h"

// ---- content files (frame.cpp) ----

// 0 when the file at path opens the way the loaders open files, else the
// errno of the failure (DescribeOpenFailure gives the reason).
int OpenFailure(const std::string& path);

// ---- fonts (font_sheet.cpp) ----

// A font image as the window's font texture holds it: the glyph coverage of
// every pixel, the luminance (2R + 3G + B + 3) / 6, rows from the top.
struct FontSheet
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;

    int CellWidth() const { return width / 16; }
    int CellHeight() const { return height / 16; }
};

// Loads a font image; false, with the reason in err, when the file cannot
// be read or is not a PNG, its pixel format is one the window does not take,
// or it is too small to hold a glyph cell of one pixel.
bool LoadFontSheet(const std::string& path, FontSheet* font, std::string* err);

// The font file in dir that the window picks for a client area of
// window_w x window_h pixels (the one nearest to 9000 cells, the smaller
// on ties). Empty when dir holds no font the window would load.
std::string ChooseFontFile(const std::string& dir, int window_w, int window_h);

// ---- pictures (draw_grid.cpp) ----

// RGBA pixels, rows from the top, alpha always 255.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The colour of every palette index, red, green and blue from 0 to 1.
struct GridPalette
{
    float rgb[256][3];
};
// The window's, as its shader computes it: black below 16, white above 231.
const GridPalette& WindowPalette();
// The terminal's (pal_rgba): black outside the colour cube.
const GridPalette& TerminalPalette();

// The picture the window shows of a grid of columns x rows cells (row 0 at
// the bottom) in a client area of width x height pixels: the grid centred
// in cells of the font's glyph size, black around it. Pass the grid's own
// size in pixels for a picture without margins.
Picture DrawGridPicture(const AnsiCell* cells, int columns, int rows, const FontSheet& font, int width, int height,
                        const GridPalette& palette = WindowPalette());

// The font with every glyph squeezed to half its width (pairs of columns
// averaged), for a terminal's cells that are about twice as high as wide.
FontSheet NarrowFont(const FontSheet& font);

// ---- terminal text (ansi_file.cpp) ----

// Writes exactly what the terminal game prints for the cells into path.
// False, with the reason in err, when the file cannot be written.
bool WriteAnsiFile(const std::string& path, const AnsiCell* cells, int columns, int rows, std::string* err);

// ---- the frame (frame.cpp) ----

struct ShotPose
{
    float x = 0;
    float y = 15;
    float yaw = 45;  // camera, degrees
    float dir = 0;   // player facing, degrees
    int frame = -1;  // walking image, or -1 standing
    int columns = 160;
    int rows = 90;
    // Unit direction and ambient weight, when given; else the content's
    // (the terminal game's) light.
    bool light_given = false;
    float light[4] = {};
    float vertical = 1.0f;    // the camera's vertical scale
    bool silhouette = false;  // the hidden player shown
};

// Loads the content of dir (empty: the working directory) as the game does:
// the player sprite, the game data with its meshes, the instance tree. Null,
// with the reason in err (missing, cannot be read, damaged), when the sprite
// or the game data does not load. A mesh that does not load is left out
// and named on stderr, as in the game. FreeContent frees the result.
Content* LoadShotContent(const std::string& dir, std::string* err);

// Drops the player at the pose, lets it land the way the game's first
// frames do, and renders the frame the game would show of the content. The
// player's final position goes to at.
std::vector<AnsiCell> RenderShot(const Content& content, const ShotPose& pose, float at[3]);
