// The local world as the loop's source: the player's physics stepped with
// the input, each picture rendered for the presentation's size.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "game/game.h"

void LocalSource::Start(const Content* c, Physics* p, bool window)
{
    content = c ? c : &DefaultContent();
    physics = p;
    io = PhysicsIO{};
    window_light = window;
    dt_ = 0;
    arrival_ = ArrivalTracker{};
    status_line_ = map_ = false;
}

void LocalSource::AddWaits(PlayWaits*, uint64_t) {}

StepResult LocalSource::Step(const PlayerInput& input, int columns, int rows, uint64_t now)
{
    std::memset(&io, 0, sizeof io);
    io.water = content->water;
    io.x_force = input.x_force;
    io.y_force = input.y_force;
    io.torque = input.torque;
    io.jump = input.jump;
    Animate(physics, now, &io);
    dt_ += io.dt;
    if (input.toggles & TOGGLE_STATUS_LINE)
        status_line_ = !status_line_;
    if (input.toggles & TOGGLE_MAP)
        map_ = !map_;
    TrackArrival(&arrival_, content->places, io.pos[0], io.pos[1], now);
    columns_ = columns;
    rows_ = rows;
    StepResult r;
    r.jump_wanted = io.jump;
    r.edit_mode = TakeEditInput(&edit, input, DefaultRenderer());
    return r;
}

uint32_t LocalSource::Draw(AnsiCell* cells, int* width, int* height, uint64_t now)
{
    Camera camera = {{io.pos[0], io.pos[1], io.pos[2]}, io.yaw, 1.0f, {}, vertical, silhouette};
    if (window_light)
    {
        // The window's grid is as large as it fits already; its light is
        // given as a direction of any length.
        *width = columns_;
        *height = rows_;
        const float* lt = content->window_light;
        const float len = std::sqrt(lt[0] * lt[0] + lt[1] * lt[1] + lt[2] * lt[2]);
        for (int i = 0; i < 4; i++)
            camera.light[i] = i < 3 && len > 0 ? lt[i] / len : lt[i];
    }
    else
    {
        FitCellBudget(columns_, rows_, width, height);
        for (int i = 0; i < 4; i++)
            camera.light[i] = content->light[i];
    }
    const int w = *width, h = *height;
    if (w > 0 && h > 0 && map_)
    {
        // A terminal's cells are twice as tall as wide, the window's square.
        const MapFrame frame = FitMap(*content, w, h, window_light ? 1.0f : 2.0f);
        DrawMap(*content, frame, MapMarks{{io.pos[0], io.pos[1]}, io.yaw, nullptr, 0}, cells);
    }
    else if (w > 0 && h > 0)
    {
        // The default renderer, as Render draws: frames follow one another
        // on the loop's thread.
        RenderView(DefaultRenderer(), *content, camera, ViewerPose{io.player_dir, io.anim, dt_}, nullptr, 0, cells, w,
                   h);
        if (const char* name = ArrivalBanner(arrival_, content->places, now))
            DrawTextLine(cells, w, h, h / 4, name, TextLine::banner);
    }
    DrawEditMode(&edit, DefaultRenderer(), cells, *width, *height);
    dt_ = 0;
    if (w > 0 && h > 0 && status_line_)
    {
        const float at[2] = {io.pos[0], io.pos[1]};
        DrawStatusLine(*content, at, io.yaw, -1, cells, w, h, h - 1);
    }
    if (report)
    {
        // Once a second: the frame rate and where the player is.
        report_frames_++;
        if (!report_at_)
            report_at_ = now;
        const uint64_t elapsed = now > report_at_ ? now - report_at_ : 0;
        if (elapsed > 1000000)
        {
            std::printf("fps = %.2f, x = %.2f, y = %.2f, z = %.2f\n",
                        (double)report_frames_ * 1000000.0 / (double)elapsed, io.pos[0], io.pos[1], io.pos[2]);
            std::fflush(stdout);
            report_at_ = now;
            report_frames_ = 0;
        }
    }
    return ++frames_ ? frames_ : ++frames_;
}

bool LocalSource::Back()
{
    if (!map_)
        return false;
    map_ = false;
    return true;
}
