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

#include "app/app.h"
#include "render/stages.h"
#include "bench/suite.h"
#include "core/game.h"
#include "sprite/sprite.h"
#include "terrain/terrain.h"
#include "world/mesh.h"

namespace {

void BM_LoadPlayer(benchmark::State& state)
{
    for (auto _ : state)
    {
        Sprite* s = LoadPlayer("./sprites/player.xp");
        benchmark::DoNotOptimize(s);
        FreeSprite(s);
    }
    state.counters["ops_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// The game data with every mesh and the instance tree; the loaded demo is
// put aside meanwhile.
void BM_LoadGameData(benchmark::State& state)
{
    Terrain* kept_terrain = terrain;
    World* kept_world = world;
    for (auto _ : state)
    {
        terrain = nullptr;
        world = nullptr;
        bool ok = LoadGameData("vrn/game.vrn", "./");
        if (ok)
            RebuildWorld(world, true);
        DeleteTerrain(terrain);
        DeleteWorld(world);
        if (!ok)
        {
            state.SkipWithError("the game data does not load");
            break;
        }
    }
    terrain = kept_terrain;
    world = kept_world;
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
// colour table, sprite, game data, tree, physics, one step, render, print.
void BM_FirstFrame(benchmark::State& state)
{
    std::vector<unsigned char> table(sizeof auto_mat);
    char glyphs[256][4];
    Terrain* kept_terrain = terrain;
    World* kept_world = world;
    Sprite* kept_sprite = player_sprite;
    StdoutToPipe out;
    for (auto _ : state)
    {
        create_auto_mat(table.data());
        player_sprite = LoadPlayer("./sprites/player.xp");
        terrain = nullptr;
        world = nullptr;
        LoadGameData("vrn/game.vrn", "./");
        RebuildWorld(world, true);
        BuildGlyphTable(glyphs);
        const float start[3] = {0, 15, 0};
        uint64_t now = GetTime();
        Physics* phys = CreatePhysics(terrain, world, start, 0.0f, 45.0f, now);
        PhysicsIO io = {};
        io.water = kWater;
        Animate(phys, now, &io);
        CellBuffer buf;
        FitCellBuffer(&buf, 160, 90);
        Render(terrain, world, kWater, 1.0f, io.yaw, io.pos, kLight, buf.width, buf.height, buf.cells, io.player_dir,
               io.anim, io.dt, io.trail);
        Print(buf.cells, buf.width, buf.height, glyphs);
        FreeCellBuffer(&buf);
        DeletePhysics(phys);
        FreeGameContent();
    }
    out.Finish();
    terrain = kept_terrain;
    world = kept_world;
    player_sprite = kept_sprite;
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
        execl(VORNIC_BIN, "vornic", "-term", (char*)nullptr);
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
