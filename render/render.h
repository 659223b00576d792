#pragma once
// The renderer: draws terrain, world, water and the player sprite into a grid
// of character cells through a sample buffer of 2x2 samples per cell plus a
// border of two samples on each side.
#include <cstddef>
#include <cstdint>
#include <string>

struct Terrain;
struct World;
struct Content;

// One output cell: foreground and background palette indices, a code page
// 437 glyph and a spare byte (255 for cells of one material or one colour,
// 0 for cells split into two colours, a depth digit under the sprite).
struct AnsiCell
{
    uint8_t fg;
    uint8_t bg;
    uint8_t gl;
    uint8_t spare;
};
static_assert(sizeof(AnsiCell) == 4, "cells are uploaded as 4-byte texels");

// The most cells a picture has, wherever it goes: the terminal's buffer, a
// frame on the wire, the window's grid (160 x 90).
constexpr int CELL_BUDGET = 14400;

// The picture's size for a terminal of columns x rows: the terminal's size,
// or both scaled down by one factor to fit CELL_BUDGET.
void FitCellBudget(int columns, int rows, int* width, int* height);

// Draws one frame into out (width * height cells, row by row, first row at
// the bottom), fully overwriting it. water is in height units, yaw and
// player_dir in degrees, pos is x, y in world units and z in height units,
// light is a unit direction followed by the ambient weight. anim is negative
// while standing; dt is microseconds since the previous frame. trail is not
// used and may be null. Null terrain or world draw nothing of theirs; a null
// player_sprite draws no player. Always returns 1. Draws the default
// content's materials and player_sprite (core/game.h) with one default
// renderer kept for the whole program (main thread only).
int Render(Terrain* terrain, World* world, float water, float zoom, float yaw, const float* pos, const float* light,
           int width, int height, AnsiCell* out, float player_dir, int anim, int dt, float (*trail)[3]);

// Sets the water shimmer's clock of the default renderer (advanced by every
// Render call by its dt), so that a picture can be reproduced.
void SetNoiseClock(double t);

// ---------------------------------------------------------------------------
// Many views.
//
// Everything one view keeps between frames (sample buffer, per-frame tables,
// shimmer tables and clock, face lists, first-view and snapping state).
// About 0.7 MB per view at 160 x 90 (0.48 MB of it the sample buffer,
// about 0.11 MB the shimmer's tables of the water points in view, 0.06 MB
// the list of the cells under water), allocated by the first frames at a
// size; a steady frame allocates nothing.
//
// Threads: renderers are independent. Different threads may draw with
// different renderers at once, of the same content or of different ones, as
// long as nobody changes those meanwhile (and
// render_allow_avx2 stays as it is). One renderer is used by one thread at
// a time; Render and SetNoiseClock use the default renderer, like any other
// renderer used from one thread. The read-only tables they share (auto_mat,
// the noise permutation) are built before main runs.
struct Renderer;
Renderer* CreateRenderer();         // null when out of memory
void DestroyRenderer(Renderer* r);  // null is fine
// The renderer Render draws with, for the main thread's views that go on
// from Render's frames.
Renderer* DefaultRenderer();

// Where a view looks from: the camera's target (the viewer's position: x, y
// in world units, z in height units), its yaw in degrees, the picture's
// scale and the light (a unit direction, then the ambient weight).
//
// vertical scales the picture's rows against its columns: 1 draws shapes
// as they look in square cells (the window's), TERMINAL_ASPECT as they look
// in cells twice as tall as wide (a terminal's). silhouette shows the
// players where something nearer hides them: the cells a hidden part of a
// sprite would cover take its shape in SILHOUETTE_COLOUR. The defaults draw
// the pictures as they have always been drawn.
struct Camera
{
    float pos[3];
    float yaw;
    float zoom;
    float light[4];
    float vertical = 1.0f;
    bool silhouette = false;
};

// The vertical scale of a terminal's picture whose shapes look as in the
// window: its cells are twice as tall as wide.
constexpr float TERMINAL_ASPECT = 0.5f;
// The colour of a hidden player's silhouette, a palette index: light azure
// (1, 4, 5 of the cube), which reads on grass, rock, roofs and walls.
constexpr uint8_t SILHOUETTE_COLOUR = 81;

// The viewer's own player, drawn at the centre of the picture: its facing in
// degrees, its walking clock (negative while standing) and the microseconds
// since the view's previous frame, which advance the water's shimmer.
struct ViewerPose
{
    float dir;
    int anim;
    int dt;
};

// Another player drawn in a view with the player sprite.
struct OtherPlayer
{
    float pos[3];  // x, y in world units, z in height units
    float dir;     // facing, degrees (as the viewer's)
    int anim;      // animation frame, negative while standing (as the viewer's)
};

// One frame of the content as the camera sees it, drawn with the caller's
// renderer into out (width * height cells, row by row, first row at the
// bottom), with the content's terrain, world, materials, sprite and water
// level, plus other_count other players (others may be null when
// other_count is 0). The other players are drawn with the content's sprite
// by the rules of the viewer's own: hidden where the scene is nearer,
// mirrored in the water where they stand above it, and, together with the
// viewer's sprite, from the farthest to the nearest. Render is this with the
// default content's materials and sprite, the default renderer and no other
// players. A null r draws nothing.
void RenderView(Renderer* r, const Content& content, const Camera& camera, const ViewerPose& viewer,
                const OtherPlayer* others, int other_count, AnsiCell* out, int width, int height);

// Sets the shimmer clock of r (advanced by every RenderView by the viewer's dt).
void SetRendererNoiseClock(Renderer* r, double t);

// ---------------------------------------------------------------------------
// Work shared by views.
//
// What every view of one world at one moment computes alike, a share keeps
// once for all of them: the water's shimmer at every water point a view
// has needed, for one shimmer clock. The first view to need a point
// computes it, the others read it; each view's cells are the same as
// without the share. Any number of renderers on any threads may draw with
// one share at once; its clock is set (and it is destroyed) only while none
// draws with it. Its memory grows with the water in view (1.4 KB a tile of
// 16 by 16 world units, tiles kept for later moments) up to a bound, beyond
// which views compute alone.
struct ViewShare;
ViewShare* CreateViewShare();                        // null when out of memory
void DestroyViewShare(ViewShare* share);             // null is fine
void SetViewShareClock(ViewShare* share, double t);  // the moment's shimmer clock; drops values of other clocks

// r draws its frames with share (null: alone) where its shimmer clock, after
// RenderView has advanced it by dt, is the share's clock.
void SetRendererViewShare(Renderer* r, ViewShare* share);

// ---------------------------------------------------------------------------
// Working memory shared by views.
//
// Most of what a frame touches (the 0.48 MB sample buffer at 160 x 90) is
// needed only while the frame is drawn. Renderers drawn one after another,
// such as the views one thread draws in turn, may work in one scratch, so
// that it stays in the cache of the core that draws them, and keep only
// their own state between frames. Renderers given one scratch are drawn one
// at a time, never at once; their cells are the same as with memory of their
// own.
struct RenderScratch;
RenderScratch* CreateRenderScratch();                          // null when out of memory
void DestroyRenderScratch(RenderScratch* scratch);             // null is fine; once no renderer draws in it
void SetRendererScratch(Renderer* r, RenderScratch* scratch);  // null: memory of its own again

// ---------------------------------------------------------------------------
// Picking and marking, by the projection r drew its last frame with (the
// translations as snapped then): a cell's centre shows one line of the
// world, along which the highest surface is the one drawn.

// The line cell (cx, cy) of r's last frame (width by height cells, row 0 at
// the bottom) shows: its point at height 0 (x, y in world units) and its
// direction downwards (x, y per height unit, then -1). False when r's last
// frame had another size, or r has drawn none.
bool GetCellLine(const Renderer* r, int width, int height, int cx, int cy, double point[3], double dir[3]);

// The cell of r's last frame (width by height) where the world point p lies;
// false when it lies outside the picture or r's last frame had another size.
bool GetPointCell(const Renderer* r, int width, int height, const double p[3], int cell[2]);

// Marks the world point p in the frame r drew into out (width by height
// cells): its cell as a white X on black, and for radius > 0 the circle of
// that radius (world units) around it, on the terrain's surface where the
// terrain has one, as small squares in the colour that stands out from each
// cell's background.
void MarkPoint(const Renderer* r, Terrain* terrain, const double p[3], double radius, AnsiCell* out, int width,
               int height);

// ---------------------------------------------------------------------------
// Text over the picture.

// Text over the picture is light on a dark band, which reads on any picture.
constexpr uint8_t TEXT_FG = 231;  // white
constexpr uint8_t TEXT_BG = 16;   // black

// The cells text (UTF-8) takes: one per code point, and one per byte that is
// not well-formed UTF-8.
int TextCells(const char* text);

// Writes text (UTF-8) into out (width * height cells, first row at the
// bottom) on row (counted from the top) from column on, clipped to the grid:
// each code point as its code page 437 glyph, and a '?' where it has none
// (the controls among them) or the bytes are not UTF-8, in TEXT_FG on
// TEXT_BG. Returns the cells it took, written or clipped.
int DrawText(AnsiCell* out, int width, int height, int column, int row, const char* text);

// The kinds of line over the picture.
enum class TextLine : uint8_t
{
    banner,  // centred, on a band one cell wider than the text on each side
    status,  // from the second column, on a band across the whole row
};

// Writes a line of text over the picture on row (counted from the top).
void DrawTextLine(AnsiCell* out, int width, int height, int row, const char* text, TextLine kind);

// The compass point the camera looks towards at yaw (degrees): "N", "NE",
// "E", ... "NW". North is +y and east +x: yaw 0 looks north, and a growing
// yaw turns the view west (forward, up the screen, is (-sin yaw, cos yaw)).
const char* CompassPoint(float yaw);

// The status line: the place (null or empty: none), the heading, the
// position in whole units, and the players when players is not negative:
// "Bay village · heading NW · at 12, 34 · 3 players".
std::string ComposeStatusLine(const char* place, float yaw, const float pos[2], int players);
// That line for a player at pos looking along yaw in the content's world
// (the place found there), drawn over the row of the picture.
void DrawStatusLine(const Content& content, const float pos[2], float yaw, int players, AnsiCell* cells, int width,
                    int height, int row);

// ---------------------------------------------------------------------------
// The map: the whole world from above, north up.

// Where the world lies in a map's cells: unit world units a column spans,
// aspect times that a row (a cell's height over its width).
struct MapFrame
{
    float left;  // world x of the left edge of column 0
    float top;   // world y of the top edge of row 0 (the top row)
    float unit;  // world units across a cell
    float aspect;
    int width, height;  // cells
};

// The frame that fits the world into width by height cells of the given
// aspect (2 in a terminal, 1 in the window), centred: the box of the land
// (the patches that rise above the water) and a margin of water around it
// (a sixteenth of its longer side, 8 units at least) within the terrain's
// box; the terrain's box when no land rises; a patch at the origin without
// terrain.
MapFrame FitMap(const Content& content, int width, int height, float cell_aspect);

// The cell (column from the left, row from the top) that shows the world
// point (x, y); false off the grid.
bool MapCell(const MapFrame& frame, float x, float y, int* column, int* row);

// What the map marks: the viewer (position, and the camera's yaw for the
// heading) and the other players.
struct MapMarks
{
    float pos[2];
    float yaw;
    const OtherPlayer* others;  // may be null when other_count is 0
    int other_count;
};

// Draws the map into out (frame.width * frame.height cells, first row at
// the bottom): the land by its material (the one most of a cell shows),
// shaded by its slopes as lit from the north-west, the water by its depth,
// the places' names (the smallest places first, each centred on its box
// where it has room; not those whose box is more than a quarter of the
// map),
// the other players as a face (glyph 2) and the viewer last as an arrow
// pointing the way the camera looks (north, east, south or west, the
// nearest), "N" and an up arrow in the top left corner.
void DrawMap(const Content& content, const MapFrame& frame, const MapMarks& marks, AnsiCell* out);
