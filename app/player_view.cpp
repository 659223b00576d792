#include <mutex>

#include "app/app.h"
#include "core/game.h"

// Render keeps one process-wide renderer, and the world's queries count
// into shared counters: views and steps take turns.
namespace {
std::mutex scene_lock;
constexpr float WATER = 55.0f;
const float LIGHT[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
}  // namespace

struct ViewRenderer
{
};

ViewRenderer* CreateViewRenderer()
{
    return new ViewRenderer;
}

void DeleteViewRenderer(ViewRenderer* r)
{
    delete r;
}

void StepPlayer(Physics* physics, uint64_t now, PhysicsIO* io)
{
    std::lock_guard<std::mutex> hold(scene_lock);
    io->water = WATER;
    Animate(physics, now, io);
}

void DrawPlayerView(ViewRenderer*, const PhysicsIO& io, const PlayerPose*, int, AnsiCell* out, int width, int height)
{
    std::lock_guard<std::mutex> hold(scene_lock);
    PhysicsIO copy = io;
    Render(terrain, world, WATER, 1.0f, copy.yaw, copy.pos, LIGHT, width, height, out, copy.player_dir, copy.anim,
           copy.dt, copy.trail);
}
