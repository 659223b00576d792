// One player's view of a served world: the physics step and the picture.
#include "app/app.h"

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

void StepPlayer(const Content& content, Physics* physics, uint64_t now, PhysicsIO* io)
{
    Animate(physics, content, now, io);
}

void DrawPlayerView(ViewRenderer* r, const Content& content, const PhysicsIO& io, const OtherPlayer* others,
                    int other_count, AnsiCell* out, int width, int height)
{
    const Camera camera = {{io.pos[0], io.pos[1], io.pos[2]},
                           io.yaw,
                           1.0f,
                           {content.light[0], content.light[1], content.light[2], content.light[3]}};
    RenderView(r ? r->renderer : nullptr, content, camera, ViewerPose{io.player_dir, io.anim, io.dt}, others,
               other_count, out, width, height);
}
