// The game data file as main reads it: terrain section, 256 materials, world
// section, every mesh filled from its file; then the loaded content in use.
#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "exercise.h"
#include "memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    // No mesh file exists under this prefix: meshes get the stand-in below.
    LoadGameData(file.path(), "/nonexistent/");
    fuzz::FillMeshes(world);
    RebuildWorld(world, true);
    fuzz::Exercise(terrain, world, fuzz::Seed(data, size));
    FreeGameContent();
    return 0;
}
