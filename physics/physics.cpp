// The player's physics: sweeps against the gathered triangles, steps of
// walking, falling and turning, and the animation clock.
#include "physics/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/check.h"
#include "core/content.h"
#include "physics/shape.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

// Bad input must not poison the state for good: a value that is not a number
// counts as no input.
float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// Whether a terrain patch lies under the horizontal position of p.
bool OverTerrain(Terrain* t, const float p[3])
{
    double px = std::floor(p[0] / 8.0), py = std::floor(p[1] / 8.0);
    if (!(std::fabs(px) < 1e9 && std::fabs(py) < 1e9))
        return false;
    return GetTerrainPatch(t, (int)px, (int)py) != nullptr;
}

struct SweepResult
{
    float q[3];
    float ground;  // largest upward component of the contact normals, 0 without contact
};

// Slides the unit sphere from q along d through the gathered items.
SweepResult Sweep(const Physics* phys, const float q0[3], const float d0[3])
{
    SweepResult res = {{q0[0], q0[1], q0[2]}, 0};
    // Work relative to the start so contacts keep their precision however far
    // from the origin the player is.
    const float* o = q0;
    float q[3] = {0, 0, 0};
    float d[3] = {d0[0], d0[1], d0[2]};
    for (int iter = 0; iter < 10; iter++)
    {
        if (!(fabsf(d[0]) > 0.002f || fabsf(d[1]) > 0.002f || fabsf(d[2]) > 0.001f))
            break;
        float best = 2;
        float contact[3] = {0, 0, 0};
        for (int i = 0; i < phys->count; i++)
        {
            float c[3];
            float e = HitItemFrom(phys->items[i], o, q, d, c);
            if (e < best)
            {
                best = e;
                memcpy(contact, c, sizeof(c));
            }
        }
        if (!(best < 2))
        {
            for (int i = 0; i < 3; i++)
                q[i] += d[i];
            break;
        }
        float time = best;
        VRN_CHECK("physics", time >= 0);
        float mv[3], n[3];
        for (int i = 0; i < 3; i++)
        {
            mv[i] = d[i] * time;
            n[i] = q[i] + mv[i] - contact[i];
        }
        // The contact lies on the sphere at contact time.
        if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - 1 > 0.001f)
            VRN_CHECK("physics", 0);

        float len = sqrtf(mv[0] * mv[0] + mv[1] * mv[1] + mv[2] * mv[2]);
        if (len > 0.01f)
            for (int i = 0; i < 3; i++)
                q[i] += mv[i] * (len - 0.01f) / len;  // stop just short of the contact
        res.ground = std::max(res.ground, n[2]);
        float keep = std::min(1 - time, 0.99f);
        for (int i = 0; i < 3; i++)
            d[i] *= keep;
        float nd = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        for (int i = 0; i < 3; i++)
            d[i] -= n[i] * nd;
    }
    for (int i = 0; i < 3; i++)
        res.q[i] = o[i] + q[i];
    return res;
}

void Step(Physics* phys, PhysicsIO* io)
{
    const float x_force = Finite(io->x_force);
    const float y_force = Finite(io->y_force);
    const float torque = Finite(io->torque);
    float* vel = phys->vel;
    float* pos = phys->pos;

    phys->water = Finite(io->water);
    phys->time += STEP_US;
    const uint64_t t = phys->time;
    const float water = phys->water;

    // Turning, with momentum.
    float a = torque * 0.9f + phys->turn_speed;
    if (a > 10)
    {
        phys->yaw += 4.5f;
        phys->turn_speed = 8.272494f;
    }
    else if (a < -10)
    {
        phys->yaw -= 4.5f;
        phys->turn_speed = -8.272494f;
    }
    else if (fabsf(a) < 1 && torque == 0)
        phys->turn_speed = 0;
    else
    {
        phys->yaw += 0.45f * a;
        phys->turn_speed = a * 0.90953255f * 0.90953255f;
    }

    // Input, turned from the camera frame into the world.
    float m = sqrtf(x_force * x_force + y_force * y_force);
    bool moving = m >= 0.01f;
    float b = 0;
    if (moving)
    {
        b = std::min(1.0f, m);
        phys->player_dir = 180 * atan2f(y_force / m, x_force / m) / M_PI + phys->yaw + 90;
        float k = cosf(phys->slope);
        double phi = phys->yaw * M_PI / 180;
        float kx = k * x_force;
        float ky = k * y_force;
        vel[1] += 0.9 * (kx * sin(phi) + ky * cos(phi));
        vel[0] += 0.9 * (kx * cos(phi) - ky * sin(phi));
    }

    float amplitude;
    if (!moving && vel[0] * vel[0] + vel[1] * vel[1] < 1)
    {
        vel[0] = 0;
        vel[1] = 0;
        phys->anim = -1;
        amplitude = 0.05f;
    }
    else
    {
        float s2 = vel[0] * vel[0] + vel[1] * vel[1];
        float allowed = std::min(27 * b * b * b, std::max(10.0f, 27 - 17 * (water - pos[2]) / FULL_HEIGHT));
        if (s2 > allowed)
        {
            float f = sqrtf(allowed / s2);
            vel[0] *= f;
            vel[1] *= f;
            s2 = allowed;
        }
        if (phys->anim < 0)
            phys->anim = 0;
        vel[0] *= 0.90953255f;
        vel[1] *= 0.90953255f;
        phys->anim = (int)(((uint32_t)phys->anim + (uint32_t)(int)(sqrtf(s2) * 64)) & 0x7FFFFFFFu);
        amplitude = moving ? 0.1f : 0.05f;
    }

    // Gravity and buoyancy: the body floats with the fraction h under water.
    float theta = (float)((t >> 10) & 0x7FF) * 2 * (float)M_PI / 2048;
    float h = sinf(theta) * amplitude + 0.78f;
    float q = (water - (FULL_HEIGHT * h + pos[2])) / (2 * h * FULL_HEIGHT);
    vel[2] += 0.9f * std::min(1 - h, std::max(-h, q));

    // Water drag.
    float depth = (water - pos[2]) / FULL_HEIGHT;
    if (depth > 1)
    {
        vel[0] *= powf(0.5f, 0.9f);
        vel[1] *= powf(0.5f, 0.9f);
        vel[2] *= powf(0.9f, 0.9f);
    }
    else if (depth >= 0)
    {
        float hd = powf(1 - 0.5f * depth, 0.9f);
        vel[0] *= hd;
        vel[1] *= hd;
        vel[2] *= powf(1 - 0.1f * depth, 0.9f);
    }

    // Gather the triangles in a box around this step's motion.
    float dx = 0.9f * vel[0];
    float dy = 0.9f * vel[1];
    double cx = pos[0] + dx / 2.0;
    double cy = pos[1] + dy / 2.0;
    double rx = fabsf(dx) / 2.0 + HALF_WIDTH + 0.1;
    double ry = fabsf(dy) / 2.0 + HALF_WIDTH + 0.1;
    const double planes[4][4] = {
        {1, 0, 0, rx - cx},
        {-1, 0, 0, rx + cx},
        {0, 1, 0, ry - cy},
        {0, -1, 0, ry + cy},
    };
    phys->xy_scale = XY_SCALE;
    phys->z_scale = Z_SCALE;
    phys->count = 0;
    QueryWorld(phys->world, 4, planes, Physics::MeshCollect, phys);
    QueryTerrain(phys->terrain, 4, planes, 0xAA, Physics::PatchCollect, phys);

    // Sweep the unit sphere.
    const float zs = phys->z_scale;
    float centre[3] = {pos[0] * 0.75f, pos[1] * 0.75f, (pos[2] + HALF_HEIGHT) * zs};
    float motion[3] = {0.13f * vel[0] * 0.9f * 0.75f, 0.13f * vel[1] * 0.9f * 0.75f, 0.9f * vel[2] * zs};
    SweepResult sw = Sweep(phys, centre, motion);

    float np[3] = {sw.q[0] / 0.75f, sw.q[1] / 0.75f, sw.q[2] / zs - HALF_HEIGHT};
    // The terrain's open edge is the end of the world: off it there is no
    // ground to collide with, and a player let out there could walk back in
    // under the surface. The player stays where it stood, and does not take
    // the fall the sweep made beyond the edge either, which would sink it
    // into the ground there.
    if (OverTerrain(phys->terrain, pos) && !OverTerrain(phys->terrain, np))
    {
        np[0] = pos[0];
        np[1] = pos[1];
        np[2] = std::max(np[2], pos[2]);
    }
    vel[0] = (np[0] - pos[0]) / 0.117f;
    vel[1] = (np[1] - pos[1]) / 0.117f;
    vel[2] = (np[2] - pos[2]) / 0.9f;
    phys->slope = atan2f(0.25f * std::max(0.0f, vel[2]), 0.13f * sqrtf(vel[0] * vel[0] + vel[1] * vel[1]));

    // Resting on the ground: keep the position rather than creep.
    if (moving || sw.ground <= 0 || fabsf(vel[0]) > 0.1f || fabsf(vel[1]) > 0.1f || fabsf(vel[2]) > 1.6f)
        memcpy(pos, np, sizeof(np));
    else
    {
        vel[0] = 0;
        vel[1] = 0;
        vel[2] = 0;
    }

    if (sw.ground > 0 && io->jump)
    {
        vel[2] += 10;
        io->jump = false;
    }

    memmove(io->trail[1], io->trail[0], sizeof(io->trail) - sizeof(io->trail[0]));
    memcpy(io->trail[0], pos, sizeof(io->trail[0]));
}

}  // namespace

Physics* CreatePhysics(Terrain* t, World* w, const float pos[3], float player_dir, float yaw, uint64_t time)
{
    static const float origin[3] = {0, 0, 0};
    if (!pos)
        pos = origin;
    Physics* phys = static_cast<Physics*>(calloc(1, sizeof(Physics)));
    if (!phys)
        return nullptr;
    phys->terrain = t;
    phys->world = w;
    phys->time = time;
    memcpy(phys->pos, pos, sizeof(phys->pos));
    phys->player_dir = player_dir;
    phys->yaw = yaw;
    phys->anim = -1;

    // Start above the highest ground on this vertical and fall onto it.
    const double p[3] = {pos[0], pos[1], -1};
    const double v[3] = {0, 0, -1};
    double hit[3];
    if (t && HitTerrain(t, p, v, hit, nullptr))
        phys->pos[2] = (float)(hit[2] + 200);
    return phys;
}

Physics* CreatePhysics(const Content& content, const float pos[3], float player_dir, float yaw, uint64_t time)
{
    return CreatePhysics(content.terrain, content.world, pos, player_dir, yaw, time);
}

void DeletePhysics(Physics* phys)
{
    if (!phys)
        return;
    free(phys->items);
    free(phys);
}

void Animate(Physics* phys, uint64_t now, PhysicsIO* io)
{
    if (!phys || !io)
        return;
    io->dt = (int)(now - phys->time);
    // A time before the last step (a clock from elsewhere) takes no step
    // instead of catching up through the whole unsigned range.
    while (now >= phys->time && now - phys->time >= STEP_US)
        Step(phys, io);
    memcpy(io->pos, phys->pos, sizeof(io->pos));
    io->yaw = phys->yaw;
    io->anim = phys->anim;
    io->player_dir = phys->player_dir;
}

void Animate(Physics* phys, const Content& content, uint64_t now, PhysicsIO* io)
{
    if (io)
        io->water = content.water;
    Animate(phys, now, io);
}
