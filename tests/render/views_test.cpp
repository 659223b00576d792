// Many views of one world: renderers of their own drawn alternately or on
// threads give the cells each draws alone, and other players are drawn in
// the order of their distance.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "scene.h"

namespace {
using scene::kLight;
using scene::kWater;

struct RendererDeleter
{
    void operator()(Renderer* r) const { DestroyRenderer(r); }
};
using RendererPtr = std::unique_ptr<Renderer, RendererDeleter>;

// One view: where it looks from, its size and the other players it shows.
struct View
{
    float pos[3];
    float yaw;
    int w, h;
    std::vector<OtherPlayer> others;
};

constexpr int kFrames = 4;

// Shore, sea and a pyramid, with the test sprite as every player.
class Views : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene::FillMaterials();
        terrain_ = scene::MakeTerrain(-3, -3, 6, 6, [](int x, int y) { return 40 + 3 * x + 2 * y + (x * y) % 7; });
        world_ = CreateWorld();
        scene::PlacePyramid(world_, 4, 2, 60);
        player_sprite = &sprite_.sprite;
        content_ = scene::SceneContent(terrain_, world_, &sprite_.sprite);
    }
    void TearDown() override
    {
        player_sprite = nullptr;
        DeleteWorld(world_);
        DeleteTerrain(terrain_);
    }

    // Frame i of view v with renderer r: walking, turning a little, the
    // shimmer running.
    void DrawFrame(Renderer* r, const View& v, int i, std::vector<AnsiCell>* out) const
    {
        out->assign((size_t)v.w * v.h, AnsiCell{});
        const float pos[3] = {v.pos[0] + 0.25f * i, v.pos[1], v.pos[2]};
        RenderView(r, *content_, scene::SceneCamera(pos, v.yaw + (i == 2 ? 5.0f : 0.0f)),
                   ViewerPose{30.0f * i, 1024 * i, 15000}, v.others.data(), (int)v.others.size(), out->data(), v.w,
                   v.h);
    }

    // Every frame of v drawn by a renderer of its own.
    std::vector<std::vector<AnsiCell>> DrawAlone(const View& v) const
    {
        RendererPtr r(CreateRenderer());
        EXPECT_NE(r, nullptr);
        std::vector<std::vector<AnsiCell>> frames(kFrames);
        for (int i = 0; i < kFrames; i++)
            DrawFrame(r.get(), v, i, &frames[i]);
        return frames;
    }

    Terrain* terrain_ = nullptr;
    World* world_ = nullptr;
    scene::TestSprite sprite_;
    std::unique_ptr<Content> content_;
};

bool SameCells(const std::vector<AnsiCell>& a, const std::vector<AnsiCell>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(AnsiCell)) == 0;
}

const std::vector<View>& TheViews()
{
    static const std::vector<View> views = {
        {{0, 0, 60}, 45, 40, 20, {{{2, 3, 60}, 90, 2048}}},
        {{-6, 5, 50}, 200, 33, 17, {}},
        {{5, -4, 45}, 300, 48, 24, {{{3, -2, 50}, 0, -1}, {{6, -6, 40}, 180, 5000}}},
        {{1, 8, 70}, 10, 24, 12, {}},
    };
    return views;
}

TEST_F(Views, TwoRenderersDrawnAlternatelyGiveTheirCellsAlone)
{
    const View& a = TheViews()[0];
    const View& b = TheViews()[2];
    const auto alone_a = DrawAlone(a);
    const auto alone_b = DrawAlone(b);
    RendererPtr ra(CreateRenderer()), rb(CreateRenderer());
    std::vector<AnsiCell> cells;
    for (int i = 0; i < kFrames; i++)
    {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        DrawFrame(ra.get(), a, i, &cells);
        EXPECT_TRUE(SameCells(cells, alone_a[i]));
        DrawFrame(rb.get(), b, i, &cells);
        EXPECT_TRUE(SameCells(cells, alone_b[i]));
    }
}

TEST_F(Views, WithoutOtherPlayersRenderViewIsRender)
{
    // The same frames through Render's default renderer and through a new
    // one, which starts as the default did; others given but none counted
    // change nothing either.
    View v = TheViews()[1];
    const OtherPlayer unused = {{0, 0, 50}, 0, -1};
    RendererPtr r(CreateRenderer());
    std::vector<AnsiCell> viewed((size_t)v.w * v.h), rendered((size_t)v.w * v.h);
    // A frame at another size first: the default renderer then starts again
    // with a new sample buffer, as the new renderer does.
    std::vector<AnsiCell> wider((size_t)(v.w + 1) * v.h);
    Render(terrain_, world_, kWater, 1, v.yaw, v.pos, kLight, v.w + 1, v.h, wider.data(), 0, -1, 0, nullptr);
    SetNoiseClock(0);
    for (int i = 0; i < kFrames; i++)
    {
        const float pos[3] = {v.pos[0] + 0.25f * i, v.pos[1], v.pos[2]};
        RenderView(r.get(), *content_, scene::SceneCamera(pos, v.yaw), ViewerPose{30.0f * i, 1024 * i, 15000},
                   i % 2 ? &unused : nullptr, 0, viewed.data(), v.w, v.h);
        Render(terrain_, world_, kWater, 1, v.yaw, pos, kLight, v.w, v.h, rendered.data(), 30.0f * i, 1024 * i, 15000,
               nullptr);
        EXPECT_TRUE(SameCells(viewed, rendered)) << "frame " << i;
    }
}

TEST_F(Views, RenderersOnThreadsGiveTheirCellsAlone)
{
    const std::vector<View>& views = TheViews();
    std::vector<std::vector<std::vector<AnsiCell>>> alone;
    for (const View& v : views)
        alone.push_back(DrawAlone(v));

    // Every view on a thread of its own, twice over, all drawing at once.
    const size_t n = 2 * views.size();
    std::vector<std::vector<std::vector<AnsiCell>>> drawn(n, std::vector<std::vector<AnsiCell>>(kFrames));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < n; t++)
        threads.emplace_back([&, t] {
            RendererPtr r(CreateRenderer());
            for (int i = 0; i < kFrames; i++)
                DrawFrame(r.get(), views[t % views.size()], i, &drawn[t][i]);
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < n; t++)
        for (int i = 0; i < kFrames; i++)
            EXPECT_TRUE(SameCells(drawn[t][i], alone[t % views.size()][i])) << "thread " << t << " frame " << i;
}

TEST_F(Views, OtherPlayersAreDrawnFromTheFarthestToTheNearest)
{
    // Two other players on flat ground, the second two units farther up the
    // screen, so that their sprites overlap: where they do, the nearer one
    // shows, in whichever order they are given. Facing tells them apart
    // (the test sprite's glyph is '0' + direction; the viewer shows '4').
    DeleteTerrain(terrain_);
    terrain_ = scene::MakeTerrain(-2, -2, 4, 4, [](int, int) { return 100; });
    const OtherPlayer near = {{3, 0, 100}, 0, -1};
    const OtherPlayer far = {{3, 2, 100}, 90, -1};
    const auto flat = scene::SceneContent(terrain_, nullptr, &sprite_.sprite);
    const float pos[3] = {-3, 0, 100};
    const int w = 24, h = 12;
    // The cells showing each glyph, with the players given.
    const auto count = [&](const std::vector<OtherPlayer>& others, uint8_t glyph) {
        RendererPtr r(CreateRenderer());
        std::vector<AnsiCell> cells((size_t)w * h);
        RenderView(r.get(), *flat, scene::SceneCamera(pos, 0), ViewerPose{180, -1, 0}, others.data(),
                   (int)others.size(), cells.data(), w, h);
        int n = 0;
        for (const AnsiCell& c : cells)
            n += c.gl == glyph;
        return n;
    };
    const int near_alone = count({near}, '0'), far_alone = count({far}, '2');
    ASSERT_GT(near_alone, 0);
    ASSERT_GT(far_alone, 0);
    for (const std::vector<OtherPlayer>& both :
         {std::vector<OtherPlayer>{near, far}, std::vector<OtherPlayer>{far, near}})
    {
        EXPECT_EQ(count(both, '0'), near_alone);
        const int far_shown = count(both, '2');
        EXPECT_GT(far_shown, 0);
        EXPECT_LT(far_shown, far_alone);
        EXPECT_EQ(count(both, '4'), count({}, '4')) << "the viewer's sprite is apart from both";
    }
}
}  // namespace
