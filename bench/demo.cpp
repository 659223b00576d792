// The benchmarks' demo world: generated content, landed poses and rendered
// frames, and standard output caught in a pipe.
#include "bench/demo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "game/game.h"
#include "load/load.h"

extern char** environ;

// Benchmarks pick poses by index (0 is the lake, 4 the start), so the order matters.
const Pose kPoses[5] = {
    {"open", 30.0f, -60.0f, 90.0f},     {"shore", -20.0f, 30.0f, 225.0f}, {"forest", -42.0f, -28.0f, 45.0f},
    {"mountain", 55.0f, 30.0f, 315.0f}, {"start", 0.0f, 15.0f, 45.0f},
};

namespace {

Content* demo = nullptr;
std::string demo_dir;

bool RunGenerator(const std::string& dir)
{
#ifdef VORNIC_GEN
    const char* argv[] = {VORNIC_GEN, "--out", dir.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, VORNIC_GEN, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    {
        perror(VORNIC_GEN);
        return false;
    }
    int status = 0;
    // Waits until the generator is done, since LoadContent reads the directory next; death by a
    // signal counts as failure, like a nonzero exit.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        fprintf(stderr, "vornic_bench: the content generator failed\n");
        return false;
    }
    return true;
#else
    fprintf(stderr, "vornic_bench: no content generator in this build; pass --content DIR\n");
    (void)dir;
    return false;
#endif
}

}  // namespace

bool PrepareDemo(const std::string& dir, bool generate)
{
    if (generate && !RunGenerator(dir))
        return false;
    std::string problems;
    demo = LoadContent(dir.c_str(), &problems);
    // LoadContent can return a record with parts absent; the benchmarks need all three.
    if (!demo || !demo->sprite || !demo->terrain || !demo->world)
    {
        fprintf(stderr, "%svornic_bench: the content in %s does not load\n", problems.c_str(), dir.c_str());
        return false;
    }
    demo_dir = dir;
    return true;
}

const Content& DemoContent()
{
    // PrepareDemo must have succeeded first; demo is null until then.
    return *demo;
}

const std::string& DemoDir()
{
    return demo_dir;
}

Physics* LandPlayer(const Pose& pose, uint64_t* clock, PhysicsIO* io)
{
    const float start[3] = {pose.x, pose.y, 0.0f};
    *clock = 1000000;
    Physics* phys = CreatePhysics(DemoContent(), start, 0.0f, pose.yaw, *clock);
    // Six seconds: enough to fall 200 height units and come to rest.
    for (int i = 0; i < 400; i++)
    {
        *clock += 15000;
        *io = PhysicsIO{};
        // The fresh io applies no forces. 400 steps of 15000 microseconds take the clock from
        // 1000000 to 7000000, where a caller that steps further continues.
        Animate(phys, DemoContent(), *clock, io);
    }
    return phys;
}

Frame LandedFrame(const Pose& pose)
{
    uint64_t clock;
    PhysicsIO io;
    Physics* phys = LandPlayer(pose, &clock, &io);
    DeletePhysics(phys);
    return Frame{{io.pos[0], io.pos[1], io.pos[2]}, io.yaw, io.player_dir, io.anim};
}

void RenderFrame(const Frame& f, int width, int height, AnsiCell* cells, int dt)
{
    const float* light = DemoContent().light;
    const Camera camera = {{f.pos[0], f.pos[1], f.pos[2]}, f.yaw, 1.0f, {light[0], light[1], light[2], light[3]}};
    RenderView(DefaultRenderer(), DemoContent(), camera, ViewerPose{f.player_dir, f.anim, dt}, nullptr, 0, cells, width,
               height);
}

// The reader thread alone adds to bytes, and Finish reads it only after the join, so it needs no
// lock.
struct StdoutToPipe::State
{
    int saved = -1;
    int read_end = -1;
    uint64_t bytes = 0;
    std::thread reader;
    bool finished = false;
};

StdoutToPipe::StdoutToPipe() : state_(new State)
{
    // Text already buffered belongs to the old output and must leave before descriptor 1 changes.
    fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
    {
        perror("pipe");
        std::abort();
    }
    state_->read_end = fds[0];
    state_->saved = dup(1);
    dup2(fds[1], 1);
    // Descriptor 1 is now this process's only write end; a second one left open would keep the
    // reader from seeing the end.
    close(fds[1]);
    State* s = state_;
    // A pipe holds a limited amount, so without a thread draining it a large write would block.
    s->reader = std::thread([s] {
        static char buf[1 << 16];
        for (;;)
        {
            ssize_t n = read(s->read_end, buf, sizeof buf);
            if (n <= 0)
                break;
            s->bytes += (uint64_t)n;
        }
    });
}

uint64_t StdoutToPipe::Finish()
{
    if (!state_->finished)
    {
        state_->finished = true;
        dup2(state_->saved, 1);  // closes the last write end: the reader sees the end
        close(state_->saved);
        // Joining before the dup2 above would wait forever. A later call skips this block and
        // returns the same count.
        state_->reader.join();
        close(state_->read_end);
    }
    return state_->bytes;
}

StdoutToPipe::~StdoutToPipe()
{
    // Destroying a thread that is still joinable ends the process, so the reader must be joined
    // before the delete.
    Finish();
    delete state_;
}
