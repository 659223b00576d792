// One frame of a view: input, physics, the rate report, the title, the
// scene into the cell grid, and the grid onto the window.
#include <cmath>
#include <cstdio>

#include <string>

#include "core/content.h"
#include "view/term_view_record.h"

namespace {
// Glyph cells used when no font is loaded, so the grid still has a size.
constexpr int no_font_cell = 8;

void ReadInputs(const TermView* tv, PhysicsIO* io)
{
    float s = KeyHeld(tv, VRN_LSHIFT) || KeyHeld(tv, VRN_RSHIFT) ? 0.5f : 1.0f;
    int right = KeyHeld(tv, VRN_RIGHT) || KeyHeld(tv, VRN_D);
    int left = KeyHeld(tv, VRN_LEFT) || KeyHeld(tv, VRN_A);
    int up = KeyHeld(tv, VRN_UP) || KeyHeld(tv, VRN_W);
    int down = KeyHeld(tv, VRN_DOWN) || KeyHeld(tv, VRN_S);
    float x = (float)(right - left);
    float y = (float)(up - down);
    float len = std::sqrt(x * x + y * y);
    // A diagonal is no faster than a straight walk: right and up give length 1.414, so each force
    // becomes 0.707, or 0.354 with shift. With no direction, or opposite keys cancelling, the
    // length is 0 and the division is skipped.
    if (len > 0)
    {
        x *= s / len;
        y *= s / len;
    }
    io->x_force = x;
    io->y_force = y;
    int plus = KeyHeld(tv, VRN_DELETE) || KeyHeld(tv, VRN_PAGEUP) || KeyHeld(tv, VRN_F1) || KeyHeld(tv, VRN_Q);
    int minus = KeyHeld(tv, VRN_INSERT) || KeyHeld(tv, VRN_PAGEDOWN) || KeyHeld(tv, VRN_F2) || KeyHeld(tv, VRN_E);
    io->torque = (float)(plus - minus);
    io->water = tv->content->water;
    io->jump = KeyHeld(tv, VRN_LALT) || KeyHeld(tv, VRN_RALT) || KeyHeld(tv, VRN_SPACE) || tv->mouse_jump;
}

void ClearKey(TermView* tv, int key)
{
    // Key 13 is bit 5 of byte 1: 13 >> 3 is 1 and 13 & 7 is 5.
    tv->keys[key >> 3] &= (uint8_t) ~(1 << (key & 7));
}
}  // namespace

void term_render(VRN_WND* wnd)
{
    // Shared by all views: frames counts the frames of every view together, and p is the time the
    // current count began.
    static int frames;
    static uint64_t p;
    static bool told_no_font;

    TermView* tv = (TermView*)vrnGetCookie(wnd);
    if (!tv || !tv->content)
        return;

    PhysicsIO io = {};
    ReadInputs(tv, &io);

    int wh[2] = {0, 0};
    vrnGetRect(wnd, nullptr, wh);
    int font_wh[2] = {0, 0};
    int font_tex = GetGLFont(font_wh, wh);
    int cw = font_wh[0] / 16, ch = font_wh[1] / 16;
    if (!font_tex)
    {
        cw = ch = no_font_cell;
        if (!told_no_font)
        {
            printf("no font found: the window shows cell colours only; fonts are PNG images of 16 x 16 glyphs "
                   "in %s\n",
                   ContentFile(*tv->content, "fonts").c_str());
            fflush(stdout);
            told_no_font = true;
        }
    }
    // Fonts under 16 pixels give glyph cells of at least one pixel.
    if (cw < 1)
        cw = 1;
    if (ch < 1)
        ch = 1;
    int columns, rows;
    FitGrid(wh[0], wh[1], cw, ch, &columns, &rows);

    uint64_t now = vrnGetTime();

    // While a button is held the pointer replaces the keys' force. Measured from the grid's
    // centre, it runs from -2 at the left or bottom edge to 2 at the right or top: in 100 columns,
    // mx = 75 gives 2 * (150 - 100) / 100 = 1.
    if (tv->mouse_drag > 0 && columns > 0 && rows > 0)
    {
        float mx = ((float)tv->mouse_x - (float)(wh[0] - cw * columns) * 0.5f) / (float)cw;
        float my = ((float)tv->mouse_y - (float)(wh[1] - ch * rows) * 0.5f) / (float)ch;
        io.x_force = 2.0f * (2.0f * mx - (float)columns) / (float)columns;
        io.y_force = 2.0f * ((float)rows - 2.0f * my) / (float)rows;
    }

    Animate(tv->physics, now, &io);

    // The flag is read again after Animate: while it is still set the jump keys stay held for the
    // next frame, and once it is clear they are let go, so the same press does not ask for another
    // jump.
    if (!io.jump)
    {
        ClearKey(tv, VRN_LALT);
        ClearKey(tv, VRN_RALT);
        ClearKey(tv, VRN_SPACE);
        tv->mouse_jump = 0;
    }

    frames++;
    if (!p)
        p = vrnGetTime();
    // On the first frame p is read after now and may be later; the unsigned difference would wrap
    // to a huge span, so it counts as 0.
    uint64_t elapsed = now > p ? now - p : 0;
    // Times are in microseconds: 90 frames over 1500000 give 60 fps.
    if (elapsed > 1000000)
    {
        printf("fps = %.2f, x = %.2f, y = %.2f, z = %.2f\n", frames * 1000000.0 / (double)elapsed, io.pos[0], io.pos[1],
               io.pos[2]);
        fflush(stdout);
        p = now;
        frames = 0;
    }

    char title[64];
    snprintf(title, sizeof(title), "VORNIC Term %d x %d", columns, rows);
    vrnSetTitle(wnd, title);

    const float* lt = tv->content->window_light;
    Camera camera = {{io.pos[0], io.pos[1], io.pos[2]}, io.yaw, 1.0f, {lt[0], lt[1], lt[2], lt[3]}};
    // The first three values are scaled to unit length, (0, 3, 4) becoming (0, 0.6, 0.8); the
    // fourth passes unchanged, and a zero direction stays zero.
    float len = std::sqrt(lt[0] * lt[0] + lt[1] * lt[1] + lt[2] * lt[2]);
    if (len > 0)
        for (int i = 0; i < 3; i++)
            camera.light[i] /= len;

    // The default renderer, as Render draws: the views' frames follow one
    // another on the platform loop's thread.
    if (columns > 0 && rows > 0)
        RenderView(DefaultRenderer(), *tv->content, camera, ViewerPose{io.player_dir, io.anim, io.dt}, nullptr, 0,
                   tv->cells, columns, rows);
    DrawGrid(&tv->gl, tv->cells, columns, rows, (uint32_t)font_tex, cw, ch, wh[0], wh[1]);
}
