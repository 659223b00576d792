#pragma once
// The player's physics: a walking ellipsoid moved in fixed 15 ms steps and
// swept against the terrain and the solid faces of the world's meshes.
// Players do not collide with one another: a record knows only the terrain
// and the world, so any number of them share one world, each advancing by
// its own clock (its time field).
#include <cstdint>

struct Content;
struct Terrain;
struct World;
struct Patch;
struct Mesh;

// Per-frame exchange between a front end and the physics. The caller zeroes
// it, fills the inputs and reads the outputs after Animate.
struct PhysicsIO
{
    // inputs
    float x_force;  // sideways, camera frame; length >= 1 is full speed
    float y_force;  // forward, camera frame
    float torque;   // > 0 turns yaw up, < 0 down
    float water;    // water level, height units
    bool jump;      // in: jump wanted; out: cleared when the jump is taken

    // outputs
    float pos[3];
    float yaw;           // camera yaw, degrees
    float player_dir;    // facing, degrees
    int anim;            // walking counter, -1 while standing
    int dt;              // microseconds from the last step to the given time
    float trail[64][3];  // positions after the last steps, newest first
};

struct Physics
{
    // One triangle in the scaled space where the player is a unit sphere;
    // nrm points to the side the player collides from, nrm.p + d = 0.
    struct Item
    {
        float t[3][3];
        float nrm[3];
        float d;
    };

    uint64_t time;     // clock time of the last step, microseconds
    Item* items;       // the step's triangles, world's first; grows, never shrinks
    int capacity;      // items allocated
    int count;         // items gathered in this step
    const double* tm;  // transform of the instance being gathered
    float xy_scale;    // world units -> sphere space (0.75)
    float z_scale;     // height units -> sphere space (1 / 43.108818)
    float slope;       // climbing angle of the last step, radians
    float water;       // water level of the last step
    float player_dir;  // facing, degrees
    int anim;          // walking counter, -1 while standing
    float turn_speed;  // turning momentum
    float yaw;         // camera yaw, degrees
    // One step moves by 0.117 vel[0], 0.117 vel[1] world units and
    // 0.9 vel[2] height units.
    float vel[3];
    float pos[3];  // feet: the lowest point of the body
    Terrain* terrain;
    World* world;

    // Gathering callbacks; cookie is the Physics record.
    static void PatchCollect(Patch* p, int x, int y, int border, void* cookie);
    static void MeshCollect(Mesh* m, double* tm, void* cookie);
    static void FaceCollect(float* tri, uint8_t* rgba, unsigned visual, void* cookie);
};

// The player starts 200 height units above the terrain under pos, or at pos
// where there is no terrain below. The world and terrain are borrowed and
// may be null. Null when out of memory.
Physics* CreatePhysics(Terrain* t, World* w, const float pos[3], float player_dir, float yaw, uint64_t time);
// The same for a player of the content: its terrain and world.
Physics* CreatePhysics(const Content& content, const float pos[3], float player_dir, float yaw, uint64_t time);
void DeletePhysics(Physics* phys);

// Contact test of one item against the unit sphere at centre q moving by d
// (scaled space): the time of the earliest contact in [0, 1], the point
// touched written to contact; 2 when the sphere does not touch the item.
float HitItem(const Physics::Item& item, const float q[3], const float d[3], float contact[3]);

// Runs every whole 15000 us step up to now and fills io's outputs; a time
// before the last step runs none. Null arguments do nothing.
void Animate(Physics* phys, uint64_t now, PhysicsIO* io);

// Animate at the content's water level (io->water is set to it).
void Animate(Physics* phys, const Content& content, uint64_t now, PhysicsIO* io);
