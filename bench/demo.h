#pragma once
// The demo world the benchmarks run on: generated content loaded into a
// content record, and the poses the player is measured at.
#include <string>
#include <vector>

#include "core/content.h"
#include "physics/physics.h"
#include "render/render.h"

// Where the player stands and where the camera looks.
struct Pose
{
    const char* name;
    float x, y;  // world units; the player falls onto the ground below
    float yaw;   // camera yaw, degrees
};

// Open meadow by the lake and its jetty, the shore seen from the sea (reflections of the
// island's tower and the trees on the beach), the forest, the mountain seen
// from its foot, and the game's start.
extern const Pose kPoses[5];

// What Render needs for one pose, taken from a landed player.
struct Frame
{
    float pos[3];
    float yaw;
    float player_dir;
    int anim;
};

// Makes the content directory (generating it unless dir names one that
// exists already) and loads it (LoadContent). False with a message on
// stderr when something is missing.
bool PrepareDemo(const std::string& dir, bool generate);

// The demo content PrepareDemo loaded, and its directory.
const Content& DemoContent();
const std::string& DemoDir();

// Creates a player at the pose and lets it fall and settle; the caller owns
// the result (DeletePhysics). io holds the outputs of the last step.
Physics* LandPlayer(const Pose& pose, uint64_t* clock, PhysicsIO* io);

// The frame the game would render for the landed player at pose.
Frame LandedFrame(const Pose& pose);

// Renders frame into cells (width * height) as the terminal game does: with
// the default renderer, at the content's water level and light.
void RenderFrame(const Frame& frame, int width, int height, AnsiCell* cells, int dt);

// Standard output goes into a pipe whose other end a thread drains and
// counts, until the object goes.
class StdoutToPipe
{
public:
    StdoutToPipe();
    ~StdoutToPipe();
    StdoutToPipe(const StdoutToPipe&) = delete;
    StdoutToPipe& operator=(const StdoutToPipe&) = delete;
    // Puts standard output back, lets the reader take the rest and returns
    // every byte written meanwhile.
    uint64_t Finish();

private:
    struct State;
    State* state_;
};
