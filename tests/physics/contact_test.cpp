// The contact test of one item: the plane, the corners and the edges.
#include <cmath>

#include <gtest/gtest.h>

#include "physics/physics.h"

namespace {

// The triangle (0,0,0) (1,0,0) (0,1,0) facing up, or a big one under the
// origin.
Physics::Item Small()
{
    // The fields are the corners, the unit normal and d, with the plane given by nrm dot p + d =
    // 0; a face at z = 0 therefore has d = 0.
    return Physics::Item{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 0};
}
Physics::Item Big()
{
    return Physics::Item{{{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}, {0, 0, 1}, 0};
}

struct Case
{
    const char* name;
    Physics::Item item;
    float q[3];
    float d[3];
    // Share of d covered when the sphere first touches, from 0 to 1.
    float e;  // 2: no hit
    float contact[3];
};

// The sphere has radius 1. Falling from z = 3 by 4, it touches the face when its centre is at z =
// 1, so e = 2 / 4 = 0.5. Over the edge it is 0.6 off sideways and touches at z = 0.8, so e = 2.2 /
// 4 = 0.55. The sideways case needs its tiny downward part: with no movement against the normal,
// the same approach is a miss.
TEST(HitItem, Cases)
{
    const float r028 = std::sqrt(0.28f);  // corner: 0.72 + z^2 = 1
    const Case cases[] = {
        {"falls onto the face", Big(), {0, 0, 3}, {0, 0, -4}, 0.5f, {0, 0, 0}},
        {"reaches the face at the end", Big(), {1, 2, 2}, {0, 0, -1}, 1, {1, 2, 0}},
        {"stops short of the face", Big(), {0, 0, 5}, {0, 0, -1}, 2, {}},
        {"moves away", Big(), {0, 0, 3}, {0, 0, 4}, 2, {}},
        {"moves along", Big(), {0, 0, 3}, {1, 0, 0}, 2, {}},
        {"overlaps in front", Big(), {0, 0, 0.5f}, {0, 0, -1}, 0, {0, 0, -0.5f}},
        {"centre behind the plane", Big(), {0, 0, -1.5f}, {0, 0, -1}, 2, {}},
        {"slanted approach", Big(), {0, 0, 2}, {1, 0, -2}, 0.5f, {0.5f, 0, 0}},
        {"corner", Small(), {-0.6f, -0.6f, 3}, {0, 0, -4}, (3 - r028) / 4, {0, 0, 0}},
        {"edge before its corners", Small(), {0.5f, -0.6f, 3}, {0, 0, -4}, 0.55f, {0.5f, 0, 0}},
        {"sideways into an edge", Small(), {0.5f, -2, 0.5f}, {0, 2, -1e-4f}, (2 - std::sqrt(0.75f)) / 2, {0.5f, 0, 0}},
        {"along the face misses even its edge", Small(), {0.5f, -2, 0.5f}, {0, 2, 0}, 2, {}},
        {"passes beside", Small(), {3, 3, 3}, {0, 0, -4}, 2, {}},
    };
    for (const Case& c : cases)
    {
        // Filled with a value that no case expects, so a hit that leaves the contact unwritten
        // fails.
        float contact[3] = {99, 99, 99};
        float e = HitItem(c.item, c.q, c.d, contact);
        EXPECT_NEAR(e, c.e, 1e-4) << c.name;
        if (c.e < 2)
        {
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(contact[i], c.contact[i], 1e-5) << c.name << " " << i;
        }
    }
}

TEST(HitItem, ContactLiesOnTheSphereAtContactTime)
{
    // A sweep of approaches against the small triangle from many directions:
    // every hit is at distance 1 from the centre at its time.
    const Physics::Item it = Small();
    for (int a = 0; a < 24; a++)
        for (int b = 0; b < 12; b++)
        {
            // Headings go round in steps of 15 degrees and aim back over (0.3, 0.3); the descent
            // steepens by 7.5 degrees at a time, from level to 82.5.
            float ang = a * (float)M_PI / 12, el = -b * (float)M_PI / 24;
            float q[3] = {0.3f + 1.9f * cosf(ang), 0.3f + 1.9f * sinf(ang), 0.8f};
            float d[3] = {-1.5f * cosf(ang) * cosf(el), -1.5f * sinf(ang) * cosf(el), 1.5f * sinf(el)};
            float c[3];
            float e = HitItem(it, q, d, c);
            if (e >= 2)
                continue;
            ASSERT_GE(e, 0);
            ASSERT_LE(e, 1);
            float dist2 = 0;
            for (int i = 0; i < 3; i++)
            {
                // From the contact to the centre at time e; its length must be the radius, 1.
                float v = q[i] + d[i] * e - c[i];
                dist2 += v * v;
            }
            EXPECT_NEAR(dist2, 1, 1e-4) << a << " " << b;
        }
}

TEST(HitItem, NormalThatIsNotANumberIsNeverHit)
{
    Physics::Item it = Small();
    // The sphere below already overlaps the corner at the origin and moves down, so the position
    // gives no reason for a miss.
    it.nrm[0] = it.nrm[1] = it.nrm[2] = it.d = NAN;
    const float q[3] = {0, 0, 0.5f};
    const float d[3] = {0, 0, -1};
    float c[3];
    EXPECT_EQ(HitItem(it, q, d, c), 2);
}

}  // namespace
