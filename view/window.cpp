// A window as the game loop's presentation: the keys and the mouse of the
// window game, the grid that fits the window and its font, frames drawn
// with the grid shader.
#include <cmath>
#include <cstdio>

#include "core/content.h"
#include "core/cp437.h"
#include "view/term_view.h"

namespace {
// Glyph cells used when no font is loaded, so the grid still has a size.
constexpr int NO_FONT_CELL = 8;
}  // namespace

WindowPresentation::~WindowPresentation()
{
    Close();
}

bool WindowPresentation::Open(const std::string& dir, VRN_WND* share)
{
    PlatformInterface pi = {nullptr, nullptr, nullptr, OnClose, OnKey, OnChar, OnFocus, OnMouse, {nullptr, nullptr}};
    GraphicsDesc gd = {3, 32, 8, 0, 0, nullptr, VRN_WND_NORMAL};
    wnd_ = vrnOpen(&pi, &gd, share);
    if (!wnd_)
        return false;
    dir_ = dir;
    vrnSetCookie(wnd_, this);
    vrnMakeCurrent(wnd_);
    CreateGridGL(&gl_);
    vrnSetIcon(wnd_, ContentFile(dir, "icons/app.png").c_str());
    vrnSetVisible(wnd_, true);
    // Fonts become textures of the window's context, so they are read once
    // the window exists.
    const std::string fonts = ContentFile(dir, "fonts");
    fonts_loaded = 0;
    vrnListDir(fonts.c_str(), MyFont::Scan, (void*)fonts.c_str());
    events_ = vrnStartEvents();
    return true;
}

void WindowPresentation::Close()
{
    if (wnd_)
        OnClose(wnd_);
    if (events_)
        vrnEndEvents();
    events_ = false;
}

void WindowPresentation::OnClose(VRN_WND* wnd)
{
    auto* p = (WindowPresentation*)vrnGetCookie(wnd);
    if (p)
    {
        vrnMakeCurrent(wnd);
        DeleteGridGL(&p->gl_);
        p->wnd_ = nullptr;
    }
    vrnClose(wnd);
}

void WindowPresentation::OnKey(VRN_WND* wnd, KeyInfo key, bool down)
{
    auto* p = (WindowPresentation*)vrnGetCookie(wnd);
    if (!p || key < 0 || key >= 256)
        return;
    if (!down)
    {
        p->Release(key);
        return;
    }
    // The press's text follows it (OnChar), Escape's too.
    if (p->typing_)
        return;
    // Escape goes back (the map closes, else the game ends); Tab and M
    // flip the status line and the map, once a press (Tab is the next tool
    // in edit mode).
    if (!p->Held(key))
    {
        if (key == VRN_ESCAPE)
            p->back_ = true;
        else if (key == VRN_TAB && !p->edit_mode_)  // edit mode's next tool there
            p->toggles_ |= TOGGLE_STATUS_LINE;
        else if (key == VRN_M)
            p->toggles_ |= TOGGLE_MAP;
    }
    if ((key == VRN_TAB || key == VRN_M) && !p->Held(key))
        p->toggles_ |= key == VRN_TAB ? TOGGLE_STATUS_LINE : TOGGLE_MAP;
    // A key held down repeats its press; full screen toggles once per press.
    if (key == VRN_F11 && !p->Held(key))
        vrnSetRect(wnd, nullptr,
                   vrnGetRect(wnd, nullptr, nullptr) == VRN_WND_FULLSCREEN ? VRN_WND_NORMAL : VRN_WND_FULLSCREEN);
    p->NoteEditKey(key);
    // Ctrl-S saves: it does not walk backwards.
    if (key == VRN_S && (p->Held(VRN_LCTRL) || p->Held(VRN_RCTRL)))
        return;
    p->keys_[key >> 3] |= (uint8_t)(1 << (key & 7));
}

void WindowPresentation::OnChar(VRN_WND* wnd, wchar_t c)
{
    auto* p = (WindowPresentation*)vrnGetCookie(wnd);
    if (!p || !p->lines_)
        return;
    const uint32_t cp = (uint32_t)c;
    const bool enter = cp == '\r', escape = cp == 0x1B;
    if (!p->typing_ && !enter)
        return;
    if (enter || escape)
    {
        // The line opens or closes: no key walks on from before it.
        p->typed_ += (char)cp;
        p->typing_ = !p->typing_;
        for (uint8_t& k : p->keys_)
            k = 0;
        p->mouse_drag_ = 0;
    }
    else if (cp == 0x08 || cp == 0x7F)
        p->typed_ += '\b';
    else if (cp >= 0x20 && !(cp >= 0x7F && cp < 0xA0))
    {
        char b[4];
        p->typed_.append(b, (size_t)EncodeCodePoint(cp, b));
    }
}

void WindowPresentation::SetTextEntry(bool allowed, bool open)
{
    lines_ = allowed;
    if (typing_ != (allowed && open))
    {
        typing_ = allowed && open;
        for (uint8_t& k : keys_)
            k = 0;
        mouse_drag_ = 0;
    }
}

void WindowPresentation::OnFocus(VRN_WND* wnd, bool)
{
    auto* p = (WindowPresentation*)vrnGetCookie(wnd);
    if (p)
        for (uint8_t& k : p->keys_)
            k = 0;
}

void WindowPresentation::OnMouse(VRN_WND* wnd, int x, int y, MouseInfo info)
{
    auto* p = (WindowPresentation*)vrnGetCookie(wnd);
    if (!p)
        return;
    const int kind = info & VRN_MOUSE_KIND;
    p->pointer_moved_ = true;
    if (kind == VRN_MOUSE_LEFT_DOWN && p->press_count_ < PlayerInput::MAX_PRESSES)
        p->presses_[p->press_count_++] = PRESS_BUTTON;
    if (kind == VRN_MOUSE_LEFT_DOWN || kind == VRN_MOUSE_RIGHT_DOWN)
    {
        if (++p->mouse_drag_ == 2)
            p->mouse_jump_ = true;
    }
    else if ((kind == VRN_MOUSE_LEFT_UP || kind == VRN_MOUSE_RIGHT_UP) && p->mouse_drag_ > 0)
        p->mouse_drag_--;
    p->mouse_x_ = x;
    p->mouse_y_ = y;
}

void WindowPresentation::AddWaits(PlayWaits* waits, uint64_t now)
{
    if (!wnd_ || vrnEventsQueued())
        WakeBy(waits, now);
    else
        WaitForFd(waits, vrnEventFd(), POLLIN);
}

void WindowPresentation::FitGrid()
{
    vrnGetRect(wnd_, nullptr, wh_);
    int font_wh[2] = {0, 0};
    font_tex_ = GetGLFont(font_wh, wh_);
    cw_ = font_wh[0] / 16;
    ch_ = font_wh[1] / 16;
    if (!font_tex_)
    {
        cw_ = ch_ = NO_FONT_CELL;
        if (!told_no_font_)
        {
            std::printf("no font found: the window shows cell colours only; fonts are PNG images of 16 x 16 glyphs "
                        "in %s\n",
                        ContentFile(dir_, "fonts").c_str());
            std::fflush(stdout);
            told_no_font_ = true;
        }
    }
    // Fonts under 16 pixels give glyph cells of at least one pixel.
    cw_ = cw_ < 1 ? 1 : cw_;
    ch_ = ch_ < 1 ? 1 : ch_;
    ::FitGrid(wh_[0], wh_[1], cw_, ch_, &columns_, &rows_);
}

void WindowPresentation::Poll(uint64_t, PlayerInput* input)
{
    if (events_)
        vrnTakeEvents();
    if (!wnd_)
    {
        input->quit = true;
        return;
    }
    input->back = back_;
    input->toggles = toggles_;
    back_ = false;
    toggles_ = 0;
    FitGrid();
    input->text.swap(typed_);
    typed_.clear();
    // The player stands still while typing.
    if (typing_)
        return;
    const float s = Held(VRN_LSHIFT) || Held(VRN_RSHIFT) ? 0.5f : 1.0f;
    float x = (float)((Held(VRN_RIGHT) || Held(VRN_D)) - (Held(VRN_LEFT) || Held(VRN_A)));
    float y = (float)((Held(VRN_UP) || Held(VRN_W)) - (Held(VRN_DOWN) || Held(VRN_S)));
    const float len = std::sqrt(x * x + y * y);
    if (len > 0)
    {
        x *= s / len;
        y *= s / len;
    }
    input->x_force = x;
    input->y_force = y;
    const int plus = Held(VRN_DELETE) || Held(VRN_PAGEUP) || Held(VRN_F1) || Held(VRN_Q);
    const int minus = Held(VRN_INSERT) || Held(VRN_PAGEDOWN) || Held(VRN_F2) || Held(VRN_E);
    input->torque = (float)(plus - minus);
    input->jump = Held(VRN_LALT) || Held(VRN_RALT) || Held(VRN_SPACE) || mouse_jump_;
    TakeEditKeys(input);
    // While a button is held the mouse steers, from the picture's centre;
    // in edit mode it is the pointer.
    if (!edit_mode_ && mouse_drag_ > 0 && columns_ > 0 && rows_ > 0)
    {
        const float mx = ((float)mouse_x_ - (float)(wh_[0] - cw_ * columns_) * 0.5f) / (float)cw_;
        const float my = ((float)mouse_y_ - (float)(wh_[1] - ch_ * rows_) * 0.5f) / (float)ch_;
        input->x_force = 2.0f * (2.0f * mx - (float)columns_) / (float)columns_;
        input->y_force = 2.0f * ((float)rows_ - 2.0f * my) / (float)rows_;
    }
}

void WindowPresentation::TakeJump()
{
    Release(VRN_LALT);
    Release(VRN_RALT);
    Release(VRN_SPACE);
    mouse_jump_ = false;
}

void WindowPresentation::GetSize(int* columns, int* rows)
{
    *columns = columns_;
    *rows = rows_;
}

bool WindowPresentation::Ready(uint64_t)
{
    return wnd_ != nullptr;
}

void WindowPresentation::Show(const AnsiCell* cells, int width, int height, uint32_t tag, uint64_t)
{
    if (!wnd_)
        return;
    char title[64];
    std::snprintf(title, sizeof title, "VORNIC Term %d x %d", width, height);
    vrnSetTitle(wnd_, title);
    vrnMakeCurrent(wnd_);
    DrawGrid(&gl_, cells, width, height, (uint32_t)font_tex_, cw_, ch_, wh_[0], wh_[1]);
    vrnPresent(wnd_, true);
    shown_ = tag;
}

uint32_t WindowPresentation::TakeShown()
{
    const uint32_t tag = shown_;
    shown_ = 0;
    return tag;
}
