#pragma once
// The game's content loaded from a directory into the game's globals, as the
// game loads it from its working directory, for tests that run its frames in
// process (they link the app library).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/app.h"
#include "core/game.h"
#include "sprite/sprite.h"
#include "world/mesh.h"

// The player sprite and vrn/game.vrn of dir, with the world's tree built.
inline testing::AssertionResult LoadGameContentFrom(const std::string& dir)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return testing::AssertionFailure() << "no working directory";
    if (chdir(dir.c_str()) != 0)
        return testing::AssertionFailure() << "cannot enter " << dir;
    player_sprite = LoadPlayer("./sprites/player.xp");
    const bool loaded = LoadGameData("vrn/game.vrn", "./");
    if (chdir(cwd) != 0)
        return testing::AssertionFailure() << "cannot return to " << cwd;
    if (!player_sprite)
        return testing::AssertionFailure() << "player sprite not loaded from " << dir;
    if (!loaded)
        return testing::AssertionFailure() << "game data not loaded from " << dir;
    RebuildWorld(world, true);
    return testing::AssertionSuccess();
}
