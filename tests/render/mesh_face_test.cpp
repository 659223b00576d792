// Tests that mesh faces are shaded as a reference shader gives for every
// sample.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/matrix.h"
#include "scene.h"

namespace {
// The face shader as written for the rasterizer: weights in the order the
// corners were rasterized, colours of face vertices 0, 1, 2.
struct ReferenceShader
{
    float rgb[3][3];
    bool refl;
    uint8_t shade;
    float water;

    void Blend(Sample& s, float z, float b0, float b1, float b2)
    {
        if (refl ? z >= water + 2 : z < water - 2)
            return;
        const float w0 = refl ? b2 : b0, w2 = refl ? b0 : b2;
        int c[3];
        for (int ch = 0; ch < 3; ch++)
            c[ch] = (int)std::floor(rgb[0][ch] * w0 + rgb[1][ch] * b1 + rgb[2][ch] * w2);
        const auto c5 = [](int v) { return (v * 249 + 1014) >> 11; };
        s.depth = refl ? (water < z ? water : z) : (water > z ? water : z);
        s.visual = (uint16_t)(c5(c[0]) | c5(c[1]) << 5 | c5(c[2]) << 10);
        s.shade = shade;
        s.flags = (uint8_t)((s.flags & 0xF0) | (refl ? 0x0B : 9));
    }
};

uint8_t ReferenceShade(const float* tri, const double* tm, const float* light)
{
    const float e1[3] = {tri[3] - tri[0], tri[4] - tri[1], tri[5] - tri[2]};
    const float e2[3] = {tri[6] - tri[0], tri[7] - tri[1], tri[8] - tri[2]};
    const float n[4] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0], 0};
    float nt[4];
    Product(tm, n, nt);
    const float len = std::sqrt((nt[0] * nt[0] + nt[1] * nt[1]) + nt[2] * nt[2]);
    const float value =
        ((nt[1] * light[1] + nt[0] * light[0]) + nt[2] * light[2]) * (1 / len) * (1 - light[3] / 2) + light[3] / 2;
    const float bright = 0.5f + value;
    if (bright > 1)
        return 255;
    if (!(bright >= 0))
        return 0;
    return (uint8_t)(int)(bright * 255);
}

// One pass of the mesh drawing, face by face through Rasterize: every
// vertex projected by view * tm, faces in the order 0, 1, 2 or mirrored.
void ReferencePass(const Mesh* m, const double* tm, const double* v, bool refl, float water, std::vector<Sample>* grid,
                   int w, int h)
{
    const double g = refl ? -1.0 : 1.0;
    const double view[16] = {4 * v[0], 4 * v[1], 0, 0, 4 * v[2], 4 * v[3], 0, 0, v[4], v[5], g, 0, v[6], v[7], v[8], 1};
    double mtm[16];
    for (int c = 0; c < 4; c++)
        Product(view, tm + 4 * c, mtm + 4 * c);
    for (const Face& f : m->face_list)
    {
        int p[3][4];
        float tri[9];
        ReferenceShader shader;
        for (int k = 0; k < 3; k++)
        {
            const Vert& vert = m->vert_list[(size_t)f.vert[k]];
            const float in[4] = {vert.xyzw[0], vert.xyzw[1], vert.xyzw[2], 1};
            float q[4];
            Product(mtm, in, q);
            for (int a = 0; a < 3; a++)
            {
                p[k][a] = SaturateToInt(std::floor(q[a] + 0.5f));
                tri[3 * k + a] = vert.xyzw[a];
                shader.rgb[k][a] = vert.rgba[a];
            }
            p[k][3] = 0;
        }
        shader.refl = refl;
        shader.shade = ReferenceShade(tri, tm, scene::kLight);
        shader.water = water;
        const int* order[3] = {p[refl ? 2 : 0], p[1], p[refl ? 0 : 2]};
        Rasterize(grid->data(), w, h, &shader, order);
    }
}

uint32_t Next(uint32_t* seed)
{
    *seed = *seed * 1664525u + 1013904223u;
    return *seed >> 8;
}

float Uniform(uint32_t* seed, float lo, float hi)
{
    return lo + (hi - lo) * (float)Next(seed) / (float)(1 << 24);
}
}  // namespace

TEST(MeshFaces, EverySampleAsTheRasterizerDrawsIt)
{
    // Small faces of mixed colours in both windings, overlapping and
    // reaching past every edge of the picture, some standing in the water
    // and all mirrored into it; a face too large for 32-bit edge functions;
    // a face with a corner far beyond the rasterizer's coordinate limit.
    // Both passes must leave exactly the samples the rasterizer gives.
    // Their boxes range from a sample to over 8 samples wide and from a
    // row to several bands of 8 rows high.
    struct Family
    {
        int count;
        float reach_x, reach_y;  // corners around the centre, in world units
    };
    const Family families[] = {{400, 2, 2}, {120, 0.6f, 6}, {120, 1.5f, 6}};
    uint32_t seed = 12345;
    std::vector<float> tris;
    std::vector<uint8_t> rgb;
    for (const Family& fam : families)
        for (int i = 0; i < fam.count; i++)
        {
            const float cx = Uniform(&seed, -16, 16), cy = Uniform(&seed, -12, 12), cz = Uniform(&seed, 44, 90);
            for (int k = 0; k < 3; k++)
            {
                tris.push_back(cx + Uniform(&seed, -fam.reach_x, fam.reach_x));
                tris.push_back(cy + Uniform(&seed, -fam.reach_y, fam.reach_y));
                tris.push_back(cz + Uniform(&seed, -6, 6));
                for (int ch = 0; ch < 3; ch++)
                    rgb.push_back((uint8_t)Next(&seed));
            }
        }
    const float big[9] = {-150, -150, 20, 150, -150, 80, 0, 250, 50};
    const float far[9] = {0, 0, 70, 3, 0, 70, 0, 1e9f, 70};
    for (const float* t : {big, far})
        for (int k = 0; k < 9; k++)
        {
            tris.push_back(t[k]);
            rgb.push_back((uint8_t)(40 * k + 7));
        }

    struct Case
    {
        int w, h;
        float yaw;
    };
    const Case cases[] = {{30, 20, 0}, {37, 23, 33}, {30, 20, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " yaw " << c.yaw);
        World* world = CreateWorld();
        Mesh* m = scene::MakeMesh(world, "faces", tris, rgb);
        const double tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25, -0.5, 0, 1};
        ASSERT_NE(CreateInst(m, 0, tm, "i"), nullptr);
        const float pos[3] = {0, 0, 60};
        std::vector<AnsiCell> out((size_t)c.w * c.h);
        Render(nullptr, world, scene::kWater, 1, c.yaw, pos, scene::kLight, c.w, c.h, out.data(), 0, -1, 0, nullptr);
        RenderInfo info;
        ASSERT_TRUE(GetRenderInfo(&info));

        const int w = info.buffer.sample_w, h = info.buffer.sample_h;
        std::vector<Sample> grid((size_t)w * h, Sample{CLEAR_VISUAL, CLEAR_SHADE, CLEAR_FLAGS, CLEAR_DEPTH});
        ReferencePass(m, tm, info.first_view, false, info.water, &grid, w, h);
        ReferencePass(m, tm, info.view, true, info.water, &grid, w, h);

        // The player's shadow may fall on the 21 columns around the centre.
        const int shadow = (c.w + 3) / 2 * 2;
        bool right_edge = false, mirrored = false;
        int mismatches = 0;
        for (int i = 0; i < w * h; i++)
        {
            if (std::abs(i % w - shadow) <= 10)
                continue;
            const Sample& got = info.buffer.sample_buffer[i];
            const Sample& want = grid[(size_t)i];
            right_edge |= i % w == w - 1 && (want.flags & SAMPLE_KIND) == 1;
            mirrored |= (want.flags & SAMPLE_KIND) == 3;
            if (got.visual != want.visual || got.shade != want.shade || got.flags != want.flags ||
                std::memcmp(&got.depth, &want.depth, sizeof(float)) != 0)
            {
                if (mismatches++ < 5)
                    ADD_FAILURE() << "sample " << i % w << ", " << i / w << ": visual " << got.visual << " / "
                                  << want.visual << ", shade " << (int)got.shade << " / " << (int)want.shade
                                  << ", flags " << (int)got.flags << " / " << (int)want.flags << ", depth " << got.depth
                                  << " / " << want.depth;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The scene reaches the grid's last column and the water.
        EXPECT_TRUE(right_edge);
        EXPECT_TRUE(mirrored);
        DeleteWorld(world);
    }
}
