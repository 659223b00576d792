// Many views of one world: renderers of their own drawn alternately or on
// threads, or with the work of one moment shared, give the cells each draws
// alone, and other players are drawn in the order of their distance.
#include <gtest/gtest.h>

#include <barrier>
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

struct ShareDeleter
{
    void operator()(ViewShare* s) const { DestroyViewShare(s); }
};
using SharePtr = std::unique_ptr<ViewShare, ShareDeleter>;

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

    // Frame i of v at the shimmer clock of moment i, with the share given
    // (null: alone).
    void DrawAtMoment(Renderer* r, ViewShare* share, const View& v, int i, std::vector<AnsiCell>* out) const
    {
        SetRendererViewShare(r, share);
        SetRendererNoiseClock(r, MomentClock(i));
        out->assign((size_t)v.w * v.h, AnsiCell{});
        const float pos[3] = {v.pos[0] + 0.5f * i, v.pos[1], v.pos[2]};
        RenderView(r, *content_, scene::SceneCamera(pos, v.yaw), ViewerPose{0, -1, 0}, nullptr, 0, out->data(), v.w,
                   v.h);
    }
    static double MomentClock(int i) { return 7.25 + 0.125 * i; }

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

TEST_F(Views, RenderersDrawnInOneScratchGiveTheirCellsAlone)
{
    // Views of three sizes drawn in turn in one scratch, one of them moved
    // into it in the frame that turns (when its translations are released
    // from snapping, which the move keeps), one out of it again for the
    // last frame.
    struct ScratchDeleter
    {
        void operator()(RenderScratch* s) const { DestroyRenderScratch(s); }
    };
    std::unique_ptr<RenderScratch, ScratchDeleter> scratch(CreateRenderScratch());
    ASSERT_NE(scratch, nullptr);
    const std::vector<View>& views = TheViews();
    std::vector<std::vector<std::vector<AnsiCell>>> alone;
    std::vector<RendererPtr> r;
    for (size_t k = 0; k < 3; k++)
    {
        alone.push_back(DrawAlone(views[k]));
        r.emplace_back(CreateRenderer());
        if (k != 1)
            SetRendererScratch(r[k].get(), scratch.get());
    }
    std::vector<AnsiCell> cells;
    for (int i = 0; i < kFrames; i++)
        for (size_t k = 0; k < 3; k++)
        {
            SCOPED_TRACE(testing::Message() << "frame " << i << " view " << k);
            if (k == 1 && i == 2)
                SetRendererScratch(r[k].get(), scratch.get());
            if (k == 2 && i == kFrames - 1)
                SetRendererScratch(r[k].get(), nullptr);
            DrawFrame(r[k].get(), views[k], i, &cells);
            EXPECT_TRUE(SameCells(cells, alone[k][i]));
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

// Views over the same water: two looking the same way from places whole
// cells apart (so that they meet the same water points), one of them again,
// and one turned.
const std::vector<View>& SharingViews()
{
    static const std::vector<View> views = {
        {{-6, 5, 50}, 200, 33, 17, {}},
        {{-4, 5, 50}, 200, 40, 20, {}},
        {{-6, 5, 50}, 200, 33, 17, {}},
        {{-6, 5, 50}, 230, 36, 18, {}},
    };
    return views;
}

TEST_F(Views, ViewsWithOneShareGiveTheirCellsAlone)
{
    const std::vector<View>& views = SharingViews();
    for (int wide = 0; wide < 2; wide++)
    {
        SCOPED_TRACE(testing::Message() << "wide " << wide);
        render_allow_avx2 = wide != 0;
        SharePtr share(CreateViewShare());
        ASSERT_NE(share, nullptr);
        const size_t empty = GetViewShareBytes(share.get());
        std::vector<RendererPtr> alone, shared;
        for (size_t k = 0; k < views.size(); k++)
        {
            alone.emplace_back(CreateRenderer());
            shared.emplace_back(CreateRenderer());
        }
        std::vector<AnsiCell> a, b;
        for (int i = 0; i < kFrames; i++)
        {
            SetViewShareClock(share.get(), MomentClock(i));
            for (size_t k = 0; k < views.size(); k++)
            {
                SCOPED_TRACE(testing::Message() << "frame " << i << " view " << k);
                DrawAtMoment(alone[k].get(), nullptr, views[k], i, &a);
                DrawAtMoment(shared[k].get(), share.get(), views[k], i, &b);
                EXPECT_TRUE(SameCells(a, b));
            }
        }
        EXPECT_GT(GetViewShareBytes(share.get()), empty) << "the share keeps what the views computed";
    }
    render_allow_avx2 = true;
}

TEST_F(Views, ViewsOnThreadsWithOneShareGiveTheirCellsAlone)
{
    const std::vector<View>& views = SharingViews();
    std::vector<std::vector<std::vector<AnsiCell>>> alone(views.size(), std::vector<std::vector<AnsiCell>>(kFrames));
    for (size_t k = 0; k < views.size(); k++)
    {
        RendererPtr r(CreateRenderer());
        for (int i = 0; i < kFrames; i++)
            DrawAtMoment(r.get(), nullptr, views[k], i, &alone[k][i]);
    }

    // Every view on two threads, all drawing moment i at once with one
    // share, which is set to the next moment while none draws.
    SharePtr share(CreateViewShare());
    const size_t n = 2 * views.size();
    int moment = 0;
    SetViewShareClock(share.get(), MomentClock(0));
    std::barrier next((std::ptrdiff_t)n, [&]() noexcept { SetViewShareClock(share.get(), MomentClock(++moment)); });
    std::vector<std::vector<std::vector<AnsiCell>>> drawn(n, std::vector<std::vector<AnsiCell>>(kFrames));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < n; t++)
        threads.emplace_back([&, t] {
            RendererPtr r(CreateRenderer());
            for (int i = 0; i < kFrames; i++)
            {
                DrawAtMoment(r.get(), share.get(), views[t % views.size()], i, &drawn[t][i]);
                next.arrive_and_wait();
            }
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
