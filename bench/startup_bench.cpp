// Start-up: loading the sprite and the game data, building the colour table,
// the whole way to the first frame in this process, and the real program
// from its start to the first frame arriving at its terminal.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "load/load.h"
#include "render/stages.h"
#include "bench/suite.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

std::string DemoFile(const char* rel)
{
    return DemoDir() + "/" + rel;
}

void BM_LoadPlayer(benchmark::State& state)
{
    const std::string path = DemoFile("sprites/player.xp");
    for (auto _ : state)
    {
        Sprite* s = LoadPlayer(path.c_str());
        benchmark::DoNotOptimize(s);
        FreeSprite(s);
    }
    state.counters["ops_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// The game data with every mesh and the instance tree, into a record of its
// own.
void BM_LoadGameData(benchmark::State& state)
{
    const std::string path = DemoFile("vrn/game.vrn"), meshes = DemoFile("");
    for (auto _ : state)
    {
        Content* content = new Content;
        bool ok = LoadGameData(content, path.c_str(), meshes.c_str(), nullptr);
        if (ok)
            RebuildWorld(content->world, true);
        FreeContent(content);
        if (!ok)
        {
            state.SkipWithError("the game data does not load");
            break;
        }
    }
    state.counters["ops_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_AutoMat(benchmark::State& state)
{
    std::vector<unsigned char> table(sizeof auto_mat);
    for (auto _ : state)
    {
        create_auto_mat(table.data());
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["ops_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// What the program does from entry to its first frame, in this process:
// colour table, content (sprite, game data, tree), physics, one step,
// render, print.
void BM_FirstFrame(benchmark::State& state)
{
    std::vector<unsigned char> table(sizeof auto_mat);
    char glyphs[256][4];
    StdoutToPipe out;
    for (auto _ : state)
    {
        create_auto_mat(table.data());
        Content* content = LoadContent(DemoDir().c_str(), nullptr);
        BuildGlyphTable(glyphs);
        uint64_t now = GetTime();
        Physics* phys = CreatePhysics(*content, content->start_pos, content->start_dir, content->start_yaw, now);
        PhysicsIO io = {};
        Animate(phys, *content, now, &io);
        CellBuffer buf;
        FitCellBuffer(&buf, 160, 90);
        const float* light = content->light;
        const Camera camera = {
            {io.pos[0], io.pos[1], io.pos[2]}, io.yaw, 1.0f, {light[0], light[1], light[2], light[3]}};
        RenderView(DefaultRenderer(), *content, camera, ViewerPose{io.player_dir, io.anim, io.dt}, nullptr, 0,
                   buf.cells, buf.width, buf.height);
        Print(buf.cells, buf.width, buf.height, glyphs);
        FreeCellBuffer(&buf);
        DeletePhysics(phys);
        FreeContent(content);
    }
    out.Finish();
    state.counters["ops_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// Seconds from starting "vornic -term" in a 160 x 90 pseudo-terminal until
// the first frame (cursor home followed by a colour) arrives; negative when
// none came.
double TimeToFirstFrame()
{
    winsize ws = {};
    ws.ws_col = 160;
    ws.ws_row = 90;
    int master = -1;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        setenv("TERM", "xterm-256color", 1);
        execl(VORNIC_BIN, "vornic", "-term", "--content", DemoDir().c_str(), (char*)nullptr);
        _exit(127);
    }
    static const char marker[] = "\033[H\033[38;2;";
    std::string seen;
    double secs = -1;
    char buf[1 << 16];
    while (secs < 0)
    {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, (size_t)n);
        if (seen.find(marker) != std::string::npos)
            secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        else if (seen.size() > sizeof marker)
            seen.erase(0, seen.size() - sizeof marker);
    }
    kill(pid, SIGTERM);
    for (;;)  // drain until the program has restored the terminal and gone
    {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0 || read(master, buf, sizeof buf) <= 0)
            break;
    }
    close(master);
    waitpid(pid, nullptr, 0);
    return secs;
}

void BM_Process(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state)
    {
        double secs = TimeToFirstFrame();
        if (secs < 0)
        {
            state.SkipWithError("the program showed no frame");
            break;
        }
        state.SetIterationTime(secs);
        total += secs;
    }
    if (total > 0)
        state.counters["starts_per_s"] = benchmark::Counter((double)state.iterations() / total);
}

}  // namespace

void RegisterStartupBenchmarks()
{
    benchmark::RegisterBenchmark("Startup/LoadPlayer", BM_LoadPlayer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/LoadGameData", BM_LoadGameData)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/AutoMat", BM_AutoMat)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/FirstFrame", BM_FirstFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Startup/ProcessToFirstFrame", BM_Process)
        ->UseManualTime()
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);
}
