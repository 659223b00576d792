// The content and the frame, as the terminal game loads and draws them.
#include <cerrno>
#include <cstdio>

#include "app/app.h"
#include "core/game.h"
#include "core/stream.h"
#include "physics/physics.h"
#include "sprite/sprite.h"
#include "tools/shot/shot.h"
#include "world/mesh.h"

namespace {

constexpr float kWater = 55.0f;
constexpr uint64_t kStep = 15000;
// Long enough to fall the 200 height units the physics drops the player
// from; a player that never comes to rest (off the terrain, on a slide) is
// shown where it is then.
constexpr int kMaxSteps = 2000;
// Steps without any movement that count as standing.
constexpr int kRestSteps = 10;

// Why a content file did not load: missing, unreadable, or read and refused.
std::string LoadFailure(const std::string& what, const std::string& path)
{
    const int failure = OpenFailure(path);
    if (failure == 0)
        return "the " + what + " " + path + " is damaged";
    if (failure == ENOENT)
        return "no " + what + " (" + path + ")";
    return "the " + what + " " + path + " cannot be read: " + DescribeOpenFailure(failure);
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

bool LoadShotContent(std::string* err)
{
    player_sprite = LoadPlayer("./sprites/player.xp");
    if (!player_sprite)
    {
        *err = LoadFailure("player sprite", "sprites/player.xp");
        return false;
    }
    // A model that does not load is left out and named, as the game does.
    std::string problems;
    if (!LoadGameData("vrn/game.vrn", "./", &problems))
    {
        *err = LoadFailure("game data", "vrn/game.vrn");
        return false;
    }
    std::fputs(problems.c_str(), stderr);
    RebuildWorld(world, true);
    return true;
}

std::vector<AnsiCell> RenderShot(const ShotPose& pose, float at[3])
{
    const float start[3] = {pose.x, pose.y, 0.0f};
    uint64_t now = 1000000;
    Physics* physics = CreatePhysics(terrain, world, start, pose.dir, pose.yaw, now);
    PhysicsIO io{};
    float last[3] = {start[0], start[1], start[2]};
    int still = 0;
    for (int i = 0; i < kMaxSteps && still < kRestSteps; i++)
    {
        now += kStep;
        io = PhysicsIO{};
        io.water = kWater;
        Animate(physics, now, &io);
        const bool moved = io.pos[0] != last[0] || io.pos[1] != last[1] || io.pos[2] != last[2];
        still = moved ? 0 : still + 1;
        for (int k = 0; k < 3; k++)
            last[k] = io.pos[k];
    }
    DeletePhysics(physics);

    const int anim = pose.frame < 0 ? -1 : pose.frame << 10;
    std::vector<AnsiCell> cells((size_t)pose.columns * (size_t)pose.rows);
    // The renderer keeps state between frames (its sample buffer, and with it
    // whether the view snaps to even samples). A frame of another size first
    // gives the frame below a new buffer, as the game's first frame has, so
    // the same pose always gives the same picture; so does a fixed shimmer
    // clock.
    AnsiCell other[2];
    const int other_w = pose.columns == 1 && pose.rows == 1 ? 2 : 1;
    Render(terrain, world, kWater, 1.0f, io.yaw, io.pos, pose.light, other_w, 1, other, io.player_dir, anim, 0,
           io.trail);
    SetNoiseClock(0.0);
    Render(terrain, world, kWater, 1.0f, io.yaw, io.pos, pose.light, pose.columns, pose.rows, cells.data(),
           io.player_dir, anim, 0, io.trail);
    for (int k = 0; k < 3; k++)
        at[k] = io.pos[k];
    return cells;
}
