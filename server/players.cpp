// The players in the world: where each starts, its physics stepped by its
// own clock, and its slot in the pose table (the pose and the name) the
// others' views read.
#include <cmath>
#include <cstring>

#include "server/serving.h"

namespace {
constexpr float SEEN = 150;  // world units: farther players are outside any picture

// Start places: the first player at the game's start, the others beside
// it across the picture of the start's camera (yaw 45), then in rows
// behind, so that everyone starts in view of the first and of no one's
// sprite.
void StartPlace(const float start[3], int slot, float pos[3])
{
    constexpr float across[2] = {0.70710678f, 0.70710678f}, back[2] = {0.70710678f, -0.70710678f};
    const int lane = slot % 16, row = slot / 16;
    const float side = (float)((lane + 1) / 2 * (lane % 2 ? 1 : -1)) * 3.0f;
    pos[0] = start[0] + side * across[0] + (float)row * 4.0f * back[0];
    pos[1] = start[1] + side * across[1] + (float)row * 4.0f * back[1];
    pos[2] = start[2];
}

OtherPlayer PoseOf(const PhysicsIO& io)
{
    return OtherPlayer{{io.pos[0], io.pos[1], io.pos[2]}, io.player_dir, io.anim};
}
}  // namespace

bool EnterWorld(Server* server, Player* p, uint64_t now)
{
    Poses* poses = &server->poses;
    size_t slot = 0;
    {
        std::lock_guard<std::mutex> hold(poses->lock);
        while (slot < poses->taken.size() && poses->taken[slot])
            slot++;
        if (slot == poses->taken.size())
        {
            poses->active.push_back(false);
            poses->taken.push_back(false);
            poses->pose.push_back(OtherPlayer{});
            poses->name.emplace_back();
        }
        poses->taken[slot] = true;
    }
    const Content& content = *server->content;
    Avatar* a = &p->avatar;
    a->slot = (int)slot;
    float pos[3];
    StartPlace(content.start_pos, a->slot, pos);
    a->physics = CreatePhysics(content, pos, content.start_dir, content.start_yaw, now);
    if (!a->physics)
        return false;
    a->last_step = now;
    const std::string shown = EscapePeerText(p->connection.name);
    std::lock_guard<std::mutex> hold(poses->lock);
    poses->pose[slot] = OtherPlayer{{pos[0], pos[1], pos[2]}, content.start_dir, -1};
    poses->name[slot] = shown;
    poses->active[slot] = true;
    return true;
}

void LeaveWorld(Server* server, Player* p)
{
    if (p->avatar.slot < 0)
        return;
    {
        std::lock_guard<std::mutex> hold(server->poses.lock);
        server->poses.active[(size_t)p->avatar.slot] = false;
    }
    PlayerLeft(server, p);
}

void FreeAvatar(Server* server, Player* p)
{
    Avatar* a = &p->avatar;
    DeletePhysics(a->physics);
    a->physics = nullptr;
    if (a->slot >= 0)
    {
        std::lock_guard<std::mutex> hold(server->poses.lock);
        server->poses.taken[(size_t)a->slot] = false;
    }
    a->slot = -1;
}

void StepAvatar(const Content& content, Poses* poses, Physics* physics, int slot, const NetInput& input, bool jump,
                uint64_t now, PhysicsIO* io)
{
    std::memset(io, 0, sizeof *io);
    io->x_force = input.x_force;
    io->y_force = input.y_force;
    io->torque = input.torque;
    io->jump = jump;
    Animate(physics, content, now, io);
    std::lock_guard<std::mutex> hold(poses->lock);
    poses->pose[(size_t)slot] = PoseOf(*io);
}

void StepIdle(Server* server, Player* p, uint64_t now)
{
    Avatar* a = &p->avatar;
    PhysicsIO io;
    StepAvatar(*server->content, &server->poses, a->physics, a->slot, a->input, a->jump_pending || a->input.jump, now,
               &io);
    if (!io.jump)
        a->jump_pending = false;
    a->last_step = now;
}

void NearPlayers(Poses* poses, int slot, const float pos[3], std::vector<OtherPlayer>* near,
                 std::vector<std::string>* names)
{
    near->clear();
    size_t named = 0;
    std::lock_guard<std::mutex> hold(poses->lock);
    for (size_t i = 0; i < poses->pose.size(); i++)
    {
        const OtherPlayer& o = poses->pose[i];
        if (!poses->active[i] || (int)i == slot || !(std::hypot(o.pos[0] - pos[0], o.pos[1] - pos[1]) < SEEN))
            continue;
        near->push_back(o);
        if (!names)
            continue;
        // Assigned into the strings kept from the frame before, whose room
        // is reused.
        if (names->size() <= named)
            names->emplace_back();
        (*names)[named++] = poses->name[i];
    }
    if (names)
        names->resize(named);
}
