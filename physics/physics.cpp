#include "physics/physics.h"

#include <cstdlib>
#include <cstring>

Physics* CreatePhysics(Terrain* t, World* w, const float pos[3], float player_dir, float yaw, uint64_t time)
{
    Physics* phys = static_cast<Physics*>(calloc(1, sizeof(Physics)));
    phys->terrain = t;
    phys->world = w;
    phys->time = time;
    memcpy(phys->pos, pos, sizeof(phys->pos));
    phys->player_dir = player_dir;
    phys->yaw = yaw;
    phys->anim = -1;
    return phys;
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
    memcpy(io->pos, phys->pos, sizeof(io->pos));
    io->yaw = phys->yaw;
    io->anim = phys->anim;
    io->player_dir = phys->player_dir;
}

void Physics::PatchCollect(Patch*, int, int, int, void*) {}
void Physics::MeshCollect(Mesh*, double*, void*) {}
void Physics::FaceCollect(float*, uint8_t*, unsigned, void*) {}
