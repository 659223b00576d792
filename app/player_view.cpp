#include "app/app.h"
#include "core/game.h"

namespace {
constexpr float WATER = 55.0f;
const float LIGHT[4] = {0.61237246f, -0.61237246f, 0.5f, 0.5f};
}  // namespace

// Each player's view keeps its own renderer: the picture's snapping and the
// water's shimmer go on from that player's frame before.
struct ViewRenderer
{
    Renderer* renderer;
};

ViewRenderer* CreateViewRenderer()
{
    Renderer* r = CreateRenderer();
    return r ? new ViewRenderer{r} : nullptr;
}

void DeleteViewRenderer(ViewRenderer* r)
{
    if (!r)
        return;
    DestroyRenderer(r->renderer);
    delete r;
}

void StepPlayer(Physics* physics, uint64_t now, PhysicsIO* io)
{
    io->water = WATER;
    Animate(physics, now, io);
}

void DrawPlayerView(ViewRenderer* r, const PhysicsIO& io, const OtherPlayer* others, int other_count, AnsiCell* out,
                    int width, int height)
{
    PhysicsIO copy = io;
    RenderView(r ? r->renderer : nullptr, terrain, world, WATER, 1.0f, copy.yaw, copy.pos, LIGHT, width, height, out,
               copy.player_dir, copy.anim, copy.dt, copy.trail, others, other_count);
}
