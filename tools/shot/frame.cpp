// The content and the frame, as the terminal game loads and draws them.
#include <cerrno>
#include <cstdio>
#include <new>

#include "load/load.h"
#include "core/stream.h"
#include "physics/physics.h"
#include "tools/shot/shot.h"

namespace {

constexpr uint64_t kStep = 15000;
// Long enough to fall the 200 height units the physics drops the player
// from; a player that never comes to rest (off the terrain, on a slide) is
// shown where it is then.
constexpr int kMaxSteps = 2000;
// Steps without any movement that count as standing.
constexpr int kRestSteps = 10;

// Why the content file rel of dir did not load: missing, unreadable, or
// read and refused.
std::string LoadFailure(const std::string& what, const Content& content, const char* rel)
{
    const int failure = OpenFailure(ContentFile(content, rel));
    if (failure == 0)
        return "the " + what + " " + rel + " is damaged";
    if (failure == ENOENT)
        return "no " + what + " (" + rel + ")";
    return "the " + what + " " + rel + " cannot be read: " + DescribeOpenFailure(failure);
}

}  // namespace

int OpenFailure(const std::string& path)
{
    FILE* f = OpenRegularFile(path.c_str());
    if (!f)
        return errno;
    std::fclose(f);
    return 0;
}

Content* LoadShotContent(const std::string& dir, std::string* err)
{
    // A model that does not load is left out and named, as the game does.
    std::string problems;
    Content* content = LoadContent(dir.c_str(), &problems);
    if (!content)
        *err = "out of memory";
    else if (!content->sprite)
        *err = LoadFailure("player sprite", *content, "sprites/player.xp");
    else if (!content->terrain || !content->world)
        *err = LoadFailure("game data", *content, "vrn/game.vrn");
    else
    {
        std::fputs(problems.c_str(), stderr);
        return content;
    }
    FreeContent(content);
    return nullptr;
}

std::vector<AnsiCell> RenderShot(const Content& content, const ShotPose& pose, float at[3])
{
    const float start[3] = {pose.x, pose.y, 0.0f};
    uint64_t now = 1000000;
    Physics* physics = CreatePhysics(content, start, pose.dir, pose.yaw, now);
    PhysicsIO io{};
    float last[3] = {start[0], start[1], start[2]};
    int still = 0;
    for (int i = 0; i < kMaxSteps && still < kRestSteps; i++)
    {
        now += kStep;
        io = PhysicsIO{};
        Animate(physics, content, now, &io);
        const bool moved = io.pos[0] != last[0] || io.pos[1] != last[1] || io.pos[2] != last[2];
        still = moved ? 0 : still + 1;
        for (int k = 0; k < 3; k++)
            last[k] = io.pos[k];
    }
    DeletePhysics(physics);

    const int anim = pose.frame < 0 ? -1 : pose.frame << 10;
    std::vector<AnsiCell> cells((size_t)pose.columns * (size_t)pose.rows);
    // A renderer of its own draws the frame as the game's first one: a new
    // sample buffer (and with it the view snapped to even samples) and the
    // shimmer's clock at 0, so the same pose always gives the same picture.
    Renderer* renderer = CreateRenderer();
    if (!renderer)
        throw std::bad_alloc();
    const float* light = pose.light_given ? pose.light : content.light;
    const Camera camera = {{io.pos[0], io.pos[1], io.pos[2]},        io.yaw,        1.0f,
                           {light[0], light[1], light[2], light[3]}, pose.vertical, pose.silhouette};
    RenderView(renderer, content, camera, ViewerPose{io.player_dir, anim, 0}, nullptr, 0, cells.data(), pose.columns,
               pose.rows);
    DestroyRenderer(renderer);
    for (int k = 0; k < 3; k++)
        at[k] = io.pos[k];
    return cells;
}
