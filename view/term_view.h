#pragma once
// The window view: runs the game in a platform window and draws its cell
// grid with OpenGL through a bitmap font; and the registry of those fonts.
#include <cstdint>

#include "image/image.h"
#include "platform/platform.h"
#include "render/render.h"

struct Content;

// Opens a view of the content in a new window (sharing GL objects with share
// when given): the player starts at the content's start pose, the window's
// icon is the content's icons/app.png, and every frame is drawn at its
// water level in its window light. The content must outlive the view. False
// when the window cannot open.
bool OpenView(VRN_WND* share, const Content* content);
// OpenView of the default content, whose start values (pos_x, pos_y, pos_z,
// rot_yaw) the pose comes from; yaw and pos are not read.
bool TermOpen(VRN_WND* share, float yaw, float* pos);
// Closes every open view.
void TermCloseAll();

// One loaded font: a PNG of 16 x 16 glyphs as an RGBA8 texture whose alpha
// is the glyph coverage. A glyph cell is (width / 16) x (height / 16).
struct MyFont
{
    int width;
    int height;
    uint32_t tex;

    // vrnListDir callback; cookie is the directory path. Tries every regular
    // file as a font; always continues.
    static bool Scan(VRN_DirItem item, const char* name, void* cookie);
    // vrnLoadImage callback: registers one font (needs a current GL context).
    static void Load(void* cookie, VRN_ImageFormat format, int width, int height, const void* data, int palsize,
                     const void* palette);
    // qsort comparison: ascending pixel area.
    static int Sort(const void* a, const void* b);
};

// Registered fonts, sorted by ascending pixel area, and their count.
extern MyFont font[256];
extern int fonts_loaded;

// The texture of the font that best fits a window of wnd_wh[0] x wnd_wh[1]
// pixels (nearest to 9000 cells; the smaller font on ties); its image size
// goes to font_wh when not null. 0 (and nothing written) with no font.
int GetGLFont(int* font_wh, const int* wnd_wh);
MyFont* GetFontArr();

// The GL objects that draw a cell grid: a 160 x 90 cell texture, the grid
// shader, and the quad's buffer and vertex array.
struct GridGL
{
    uint32_t ansi_tex;
    uint32_t prg;
    uint32_t vbo;
    uint32_t vao;
    uint32_t blank_font;  // one transparent texel, drawn when no font is loaded
};

// Builds them in the current context; a GL object that cannot be made ends
// the process with status -1 after its message.
void CreateGridGL(GridGL* gl);
void DeleteGridGL(GridGL* gl);

// The grid of columns x rows cells (at most 160 x 90) for a window of
// width x height pixels and glyph cells of cw x ch pixels.
void FitGrid(int width, int height, int cw, int ch, int* columns, int* rows);

// Draws columns x rows cells centred in the current window of width x height
// pixels, glyphs of cw x ch pixels from font_tex (0: no font, cells show their
// background colour).
void DrawGrid(const GridGL* gl, const AnsiCell* cells, int columns, int rows, uint32_t font_tex, int cw, int ch,
              int width, int height);
