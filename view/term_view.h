#pragma once
// The window view: the game loop's presentation in a platform window, its
// cell grid drawn with OpenGL through a bitmap font; and the registry of
// those fonts.
#include <cstdint>
#include <string>

#include "core/presentation.h"
#include "image/image.h"
#include "platform/platform.h"
#include "render/render.h"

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

// A window as the game loop's presentation: its keys and mouse as the
// player's input (Escape goes back, the window closed quits; Tab and M flip
// the status line and the map, F11 full screen, once a press; losing the
// focus lets every key go), its grid of cells as the picture's size, frames
// drawn with the grid shader; while a line of text is open, the keys' text
// types into it (Escape closes it).
class WindowPresentation final : public Presentation
{
public:
    WindowPresentation() = default;
    WindowPresentation(const WindowPresentation&) = delete;
    WindowPresentation& operator=(const WindowPresentation&) = delete;
    ~WindowPresentation() override;

    // Opens the window (sharing GL objects with share when given) with the
    // icon and the fonts of the content directory dir ("" the working
    // directory), the platform's events started. False when it cannot
    // open (vrnGetOpenFailure says why).
    bool Open(const std::string& dir, VRN_WND* share = nullptr);
    // Whether the window is still open.
    bool IsOpen() const { return wnd_ != nullptr; }
    // Closes it (the window manager may have done so) and ends the events.
    void Close();

    void AddWaits(PlayWaits* waits, uint64_t now) override;
    void Poll(uint64_t now, PlayerInput* input) override;
    void TakeJump() override;
    void GetSize(int* columns, int* rows) override;
    bool Ready(uint64_t now) override;
    void Show(const AnsiCell* cells, int width, int height, uint32_t tag, uint64_t now) override;
    uint32_t TakeShown() override;
    // In edit mode the pointer's motion is reported and the buttons do not
    // steer.
    void SetEditMode(bool on) override;
    void SetTextEntry(bool allowed, bool open) override;

    // The platform's callbacks; the window's cookie is the presentation.
    static void OnClose(VRN_WND* wnd);
    static void OnKey(VRN_WND* wnd, KeyInfo key, bool down);
    static void OnChar(VRN_WND* wnd, wchar_t c);
    static void OnFocus(VRN_WND* wnd, bool focused);
    static void OnMouse(VRN_WND* wnd, int x, int y, MouseInfo info);

private:
    bool Held(int key) const { return (keys_[key >> 3] >> (key & 7)) & 1; }
    void Release(int key) { keys_[key >> 3] &= (uint8_t) ~(1 << (key & 7)); }
    // The grid for the window's size and the font that fits it best.
    void FitGrid();

    VRN_WND* wnd_ = nullptr;
    GridGL gl_ = {};
    std::string dir_;
    bool events_ = false;
    uint8_t keys_[32] = {};          // bit k: KeyInfo k held
    int mouse_drag_ = 0;             // left and right buttons held
    int mouse_x_ = 0, mouse_y_ = 0;  // the pointer, window pixels from the top left
    bool mouse_jump_ = false;        // a second button pressed while one was held
    bool back_ = false;              // Escape pressed since the last pass
    uint32_t toggles_ = 0;           // PlayerToggle keys pressed since the last pass
    int wh_[2] = {0, 0};             // the window's size
    int font_tex_ = 0, cw_ = 8, ch_ = 8;
    int columns_ = 0, rows_ = 0;
    bool told_no_font_ = false;
    uint32_t shown_ = 0;
    // Edit mode's keys since the last pass (view/edit_keys.cpp).
    bool edit_mode_ = false;
    uint8_t presses_[PlayerInput::MAX_PRESSES] = {};
    int press_count_ = 0;
    bool pointer_moved_ = false;
    void NoteEditKey(KeyInfo key);
    void TakeEditKeys(PlayerInput* input);
    // A line of text: Enter opens one when allowed; while typing, the key
    // presses' text goes into typed_ (PlayerInput::text) and no key walks.
    bool lines_ = false, typing_ = false;
    std::string typed_;
};

// The window's key as one of edit mode's key codes (core/presentation.h),
// shift and ctrl held as given; 0 for a key that is none.
uint8_t EditKeyCode(KeyInfo key, bool shift, bool ctrl);
