#pragma once
// The game's content loaded from a directory into the default content (the
// game's old globals), as the game loads a content directory, for tests that
// run its frames in process (they link the app library).
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "load/load.h"
#include "core/game.h"
#include "sprite/sprite.h"
#include "world/mesh.h"

// The player sprite and vrn/game.vrn of dir, with the world's tree built.
inline testing::AssertionResult LoadGameContentFrom(const std::string& dir)
{
    player_sprite = LoadPlayer((dir + "/sprites/player.xp").c_str());
    const bool loaded = LoadGameData((dir + "/vrn/game.vrn").c_str(), (dir + "/").c_str());
    if (!player_sprite)
        return testing::AssertionFailure() << "player sprite not loaded from " << dir;
    if (!loaded)
        return testing::AssertionFailure() << "game data not loaded from " << dir;
    RebuildWorld(world, true);
    return testing::AssertionSuccess();
}
