// Tests of the rasterizer: shared edges, clipping, depth and weights.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/stages.h"

namespace {
// Records how often each sample was handed to the shader and the last
// weights and depth it saw.
struct Grid
{
    int w, h;
    std::vector<Sample> samples;
    std::vector<int> hits;
    std::vector<float> z, b0, b1, b2;

    Grid(int w_, int h_)
        : w(w_), h(h_), samples(w_ * h_), hits(w_ * h_), z(w_ * h_), b0(w_ * h_), b1(w_ * h_), b2(w_ * h_)
    {
        for (Sample& s : samples)
            s = Sample{CLEAR_VISUAL, CLEAR_SHADE, CLEAR_FLAGS, CLEAR_DEPTH};
    }
    int Hits(int x, int y) const { return hits[y * w + x]; }
};

struct RecordingShader
{
    Grid* g;
    bool write_depth;
    void Blend(Sample& s, float z, float b0, float b1, float b2)
    {
        const size_t i = &s - g->samples.data();
        g->hits[i]++;
        g->z[i] = z;
        g->b0[i] = b0;
        g->b1[i] = b1;
        g->b2[i] = b2;
        if (write_depth)
            s.depth = z;
    }
};

void Draw(Grid& g, const int (&a)[4], const int (&b)[4], const int (&c)[4], bool write_depth = false)
{
    RecordingShader shader{&g, write_depth};
    const int* v[3] = {a, b, c};
    Rasterize(g.samples.data(), g.w, g.h, &shader, v);
}

int TotalHits(const Grid& g)
{
    int n = 0;
    for (int h : g.hits)
        n += h;
    return n;
}
}  // namespace

TEST(Rasterize, SharedDiagonalEdgesAreDrawnExactlyOnce)
{
    // Squares cut along either diagonal, small (32-bit setup) and large
    // (doubled area past 0x10000); both diagonals run through sample centres.
    struct Case
    {
        int size;
        bool rising;  // cut from (0,0) to (n,n), else from (n,0) to (0,n)
    };
    const Case cases[] = {{8, true}, {8, false}, {300, true}, {300, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.rising ? " rising" : " falling"));
        const int n = c.size;
        Grid g(n + 4, n + 4);
        const int p00[4] = {0, 0, 0, 0}, p10[4] = {n, 0, 0, 0}, p11[4] = {n, n, 0, 0}, p01[4] = {0, n, 0, 0};
        if (c.rising)
        {
            Draw(g, p00, p10, p11);
            Draw(g, p00, p11, p01);
        }
        else
        {
            Draw(g, p10, p11, p01);
            Draw(g, p10, p01, p00);
        }
        for (int y = 0; y < g.h; y++)
            for (int x = 0; x < g.w; x++)
                ASSERT_EQ(g.Hits(x, y), x < n && y < n ? 1 : 0) << "sample " << x << ", " << y;
    }
}

TEST(Rasterize, ClockwiseDegenerateAndOffGridTrianglesDrawNothing)
{
    struct Case
    {
        const char* what;
        int a[4], b[4], c[4];
        bool drawn;
    };
    const Case cases[] = {
        {"counter-clockwise", {1, 1, 0, 0}, {9, 1, 0, 0}, {1, 9, 0, 0}, true},
        {"clockwise", {1, 1, 0, 0}, {1, 9, 0, 0}, {9, 1, 0, 0}, false},
        {"degenerate", {1, 1, 0, 0}, {5, 5, 0, 0}, {9, 9, 0, 0}, false},
        // Clip bit 1 on every vertex: rejected however large it is.
        {"all left of the grid", {-1, 0, 0, 1}, {-1, 1, 0, 1}, {-500, -500, 0, 1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Grid g(12, 12);
        Draw(g, c.a, c.b, c.c);
        EXPECT_EQ(TotalHits(g) > 0, c.drawn);
    }
}

TEST(Rasterize, PartlyOutsideTouchesOnlyGridSamples)
{
    // A triangle reaching past every side of a 10x6 grid, drawn into the
    // middle of a larger buffer whose rows around it must stay untouched.
    const int w = 10, h = 6, pad = 8;
    Grid big(w, h + 2 * pad);
    RecordingShader shader{&big, false};
    const int a[4] = {-20, -20, 0, 5}, b[4] = {40, -5, 0, 6}, c[4] = {-5, 40, 0, 9};
    const int* v[3] = {a, b, c};
    Rasterize(big.samples.data() + pad * w, w, h, &shader, v);
    for (int y = 0; y < big.h; y++)
        for (int x = 0; x < w; x++)
            ASSERT_EQ(big.Hits(x, y), y >= pad && y < pad + h ? 1 : 0) << x << ", " << y;
}

TEST(Rasterize, DepthTestIsStrict)
{
    // A flat triangle at depth 50: samples already at 50 are not handed
    // over, the one at 49 is.
    Grid g(8, 8);
    for (Sample& s : g.samples)
        s.depth = 50;
    g.samples[0].depth = 49;
    const int a[4] = {0, 0, 50, 0}, b[4] = {8, 0, 50, 0}, c[4] = {0, 8, 50, 0};
    Draw(g, a, b, c);
    EXPECT_EQ(g.Hits(0, 0), 1);
    EXPECT_EQ(TotalHits(g), 1);
}

TEST(Rasterize, LargeTriangleKeepsTheWholeTrianglesInterpolation)
{
    // Doubled area 2 * 400 * 300 = 240000: far past the 32-bit setup. Every
    // covered sample gets the weights and depth of the whole triangle.
    const int a[4] = {-50, -40, 1000, 0}, b[4] = {350, -40, 0, 0}, c[4] = {-50, 260, 3000, 0};
    Grid g(320, 240);
    Draw(g, a, b, c);
    const int64_t area = 2 * (int64_t(400) * 300);
    const float inv = 0.9999999f / (float)area;
    int covered = 0;
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++)
        {
            const int64_t X = 2 * x + 1, Y = 2 * y + 1;
            const int64_t e0 = int64_t(c[0] - b[0]) * (Y - 2 * b[1]) - int64_t(c[1] - b[1]) * (X - 2 * b[0]);
            const int64_t e1 = int64_t(a[0] - c[0]) * (Y - 2 * c[1]) - int64_t(a[1] - c[1]) * (X - 2 * c[0]);
            const int64_t e2 = int64_t(b[0] - a[0]) * (Y - 2 * a[1]) - int64_t(b[1] - a[1]) * (X - 2 * a[0]);
            const bool inside = e0 > 0 && e1 > 0 && e2 > 0;
            if (e0 == 0 || e1 == 0 || e2 == 0)
                continue;  // edge samples are covered by the shared-edge test
            ASSERT_EQ(g.Hits(x, y), inside ? 1 : 0) << x << ", " << y;
            if (!inside)
                continue;
            covered++;
            const size_t i = y * g.w + x;
            const float w0 = (float)e0 * inv, w1 = (float)e1 * inv, w2 = (float)e2 * inv;
            ASSERT_EQ(g.b0[i], w0);
            ASSERT_EQ(g.b1[i], w1);
            ASSERT_EQ(g.b2[i], w2);
            ASSERT_EQ(g.z[i], (1000.0f * w0 + 0.0f * w1) + 3000.0f * w2);
        }
    EXPECT_GT(covered, 0);
}

TEST(Rasterize, WeightsStayBelowTheLargestVertexValue)
{
    // Interpolating 8 at every vertex never reaches 8, so texture look-ups
    // on a patch's far edge stay inside the 8x8 map.
    Grid g(16, 16);
    const int a[4] = {0, 0, 8, 0}, b[4] = {16, 0, 8, 0}, c[4] = {0, 16, 8, 0};
    Draw(g, a, b, c);
    for (size_t i = 0; i < g.hits.size(); i++)
    {
        if (!g.hits[i])
            continue;
        ASSERT_LT(8.0f * g.b0[i] + 8.0f * g.b1[i] + 8.0f * g.b2[i], 8.0f);
    }
}
