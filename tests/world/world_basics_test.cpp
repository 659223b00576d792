/*
 * Asks a null world for its first mesh and expects null.
 */
#include "world/mesh.h"

#include <gtest/gtest.h>

TEST(World, NullWorldHasNoMeshes)
{
    EXPECT_EQ(GetFirstMesh(nullptr), nullptr);
}
