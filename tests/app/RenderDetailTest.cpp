// What the desktop renderer draws of a busy level, and how: the shipped first level with 60
// contestants running, drawn in a hidden 540 x 960 window. Meshes sized to what they are and
// culled when off screen give the picture of the full-detail meshes; the counts of what a frame
// draws stay within a software rasteriser's budget.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Pictures.h"
#include "bench/RunningLevel.h"
#include "engine/core/Objects.h"

namespace fs = std::filesystem;
using namespace Platform;
using namespace Pictures;

namespace {

// Pixels of two pictures that differ by more than `tolerance` in any channel.
long Differing(const Picture& a, const Picture& b, int tolerance) {
    long n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += Near(a.At(x, y), b.At(x, y), tolerance) ? 0 : 1;
    return n;
}

class RenderDetailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_rig = new LevelRig::RunningLevel;
        if (!LevelRig::OpenRunningLevel(*s_rig, s_error)) {
            delete s_rig;
            s_rig = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_rig;
        s_rig = nullptr;
    }
    void SetUp() override {
        if (!s_rig) GTEST_SKIP() << s_error;
        dir = fs::temp_directory_path() / ("stopgo-detail-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (HasFailure()) std::printf("the pictures are in %s\n", dir.c_str());
        else if (!dir.empty()) fs::remove_all(dir);
    }

    // The running moment drawn as set, saved and read back; `stats` what it drew.
    Picture Draw(const std::string& name, GlRenderer::FrameStats* stats = nullptr) {
        GlRenderer& gl = *s_rig->gl;
        gl.Render();
        if (stats) *stats = gl.LastFrame();
        const fs::path file = dir / (name + ".png");
        std::string reason;
        EXPECT_TRUE(gl.SaveFrame(file, reason)) << reason;
        s_rig->window->Swap();
        return Load(file);
    }

    static LevelRig::RunningLevel* s_rig;
    static std::string s_error;
    fs::path dir;
};
LevelRig::RunningLevel* RenderDetailTest::s_rig = nullptr;
std::string RenderDetailTest::s_error;

TEST_F(RenderDetailTest, SizedAndCulledMeshesDrawTheFullDetailPictureWithinBudget) {
    GlRenderer& gl = *s_rig->gl;
    GlRenderer::FrameStats sized, full;
    const Picture fast = Draw("sized", &sized);
    gl.SetFullDetail(true);
    const Picture fine = Draw("full", &full);
    gl.SetFullDetail(false);
    ASSERT_EQ(fast.width, 540);
    ASSERT_EQ(fine.width, 540);
    ASSERT_FALSE(fast.Flat());

    // The full-detail frame is the heavy one it stands for: every mesh, hundreds of thousands of
    // triangles.
    EXPECT_EQ(full.culled, 0);
    EXPECT_GT(full.meshes, 700);
    EXPECT_GT(full.triangles, 500000);
    // The sized frame draws well under half the meshes (most of the crowd's bones are behind the
    // camera or off the sides) in a fraction of the triangles and calls.
    EXPECT_GT(sized.culled, full.meshes / 2);
    EXPECT_LE(sized.triangles, 40000);
    EXPECT_LE(sized.drawCalls, 100);

    // And the same picture, but for a few pixels of rounding along the edges.
    const long differing = Differing(fast, fine, 16);
    EXPECT_LE(differing, 0.0005 * fast.width * fast.height) << differing << " pixels differ";
}

// A software rasteriser shades every fragment that passes the depth test: with the near meshes
// drawn first and the faces turned away left out, the world's meshes shade each pixel of the
// window about once (the sky is the clear colour), not again for every layer behind it.
TEST_F(RenderDetailTest, TheWorldShadesEachPixelAboutOnce) {
    GlRenderer& gl = *s_rig->gl;
    GlRenderer::FrameStats stats;
    gl.SetCountFragments(true);
    const Picture drawn = Draw("counted", &stats);
    gl.SetCountFragments(false);
    const long pixels = static_cast<long>(drawn.width) * drawn.height;
    EXPECT_GT(stats.fragments, pixels / 2);
    EXPECT_LE(stats.fragments, pixels) << stats.fragments << " fragments shaded for " << pixels << " pixels";
}

TEST_F(RenderDetailTest, TheMergedFloorDrawsTheSamePictureInTwoMeshCalls) {
    GlRenderer& gl = *s_rig->gl;
    GlRenderer::FrameStats ours, merged;
    const Picture drawn = Draw("ours", &ours);
    gl.CaptureMergedWorld();
    gl.SetDrawMerged(true);
    const Picture floor = Draw("merged", &merged);
    gl.SetDrawMerged(false);
    EXPECT_EQ(merged.triangles, ours.triangles);
    EXPECT_LT(merged.drawCalls, ours.drawCalls);
    const long differing = Differing(drawn, floor, 16);
    EXPECT_LE(differing, 0.0005 * drawn.width * drawn.height) << differing << " pixels differ";
}

// Particles are drawn all in one call, in the order the reference draws them one quad each, so the
// blended picture is the same: a burst of confetti (the win page's) costs one call, not hundreds.
TEST_F(RenderDetailTest, EveryParticleIsDrawnInOneCallWithTheSamePicture) {
    GlRenderer& gl = *s_rig->gl;
    Engine& engine = *s_rig->engine;
    const Transform& eye = Camera::Main()->transform();
    GlRenderer::FrameStats without, with, reference;
    Draw("no-particles", &without);

    GameObject& burst = engine.CreateObject("Burst");
    burst.transform().Position(eye.Position() + eye.Forward() * 6.f);
    auto* a = burst.AddComponent<ParticleSystem>();
    a->Stop();
    a->size = 0.5f;
    a->coneAngle = 60.f;
    a->color = Color(1.f, 0.2f, 0.4f, 0.8f);
    a->Emit(300);
    auto* b = burst.AddComponent<ParticleSystem>();
    b->Stop();
    b->size = 0.3f;
    b->color = Color(0.2f, 0.6f, 1.f, 0.6f);
    b->Emit(200);
    // Spread out along their flight, some of them faded.
    for (auto* ps : {a, b})
        for (int i = 0; i < 2; ++i) ps->Update();

    const int particles = a->ParticleCount() + b->ParticleCount();
    ASSERT_EQ(particles, 500);
    const Picture batched = Draw("particles", &with);
    gl.SetFullDetail(true);
    const Picture fine = Draw("particles-one-by-one", &reference);
    gl.SetFullDetail(false);
    burst.SetActive(false);
    Object::Destroy(&burst);

    ASSERT_EQ(a->ParticleCount() + b->ParticleCount(), 0);  // turned off: cleared
    EXPECT_EQ(with.drawCalls, without.drawCalls + 1);
    EXPECT_EQ(with.triangles, without.triangles + 2 * particles);
    EXPECT_GE(reference.drawCalls, with.drawCalls + particles - 1);
    const long differing = Differing(batched, fine, 16);
    EXPECT_LE(differing, 0.0005 * batched.width * batched.height) << differing << " pixels differ";
    // And the particles are there to see.
    EXPECT_GT(Differing(batched, Draw("after"), 16), 5000);
}

}  // namespace

// The world drawn below the window's resolution and upscaled in one pass: at every scale the same
// picture, softer, over the whole window (no row or column, the edges included, off from the
// full-resolution picture, as a seam or a shifted image would be), and the canvases drawn at
// full resolution over it, as crisp as ever (the run sign's pixels unchanged).
TEST_F(RenderDetailTest, AtEachWorldScaleThePictureIsWholeAndTheCanvasesCrisp) {
    GlRenderer& gl = *s_rig->gl;
    const Picture full = Draw("scale-100");
    const GameObject* hud = s_rig->engine->Find("HUD");
    const Transform* signal = hud ? hud->transform().Find("Signal") : nullptr;
    const RectTransform* rect = signal ? signal->gameObject().GetComponent<RectTransform>() : nullptr;
    ASSERT_TRUE(rect) << "no HUD/Signal";
    const Rect r = rect->ScreenRect();
    const Box sign = Box{static_cast<int>(r.x), full.height - static_cast<int>(r.y + r.height),
                         static_cast<int>(r.x + r.width), full.height - static_cast<int>(r.y)}
                         .Inner(0.5f);
    ASSERT_FALSE(full.Clip(sign).Empty()) << sign;
    const auto difference = [&](const Picture& p, int x, int y) {
        const Rgb a = p.At(x, y), b = full.At(x, y);
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    for (float scale : {0.9f, 0.75f, 0.6f}) {
        SCOPED_TRACE(scale);
        gl.SetWorldScale(scale);
        const Picture p = Draw("scale-" + std::to_string(static_cast<int>(scale * 100)));
        gl.SetWorldScale(1.f);
        ASSERT_EQ(p.width, full.width);
        ASSERT_EQ(p.height, full.height);
        EXPECT_GT(Differing(p, full, 3), p.width * p.height / 50) << "the world was not drawn coarser";
        // One full-window triangle draws the upscaled world: a seam could only be at the edges
        // (a row or column left uncovered, or the picture shifted by one).
        double all = 0.0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) all += difference(p, x, y);
        EXPECT_LT(all / (p.width * p.height), 12.0) << "mean difference over the picture";
        const auto edge = [&](bool row, int at) {
            double sum = 0.0;
            const int n = row ? p.width : p.height;
            for (int i = 0; i < n; ++i) sum += row ? difference(p, i, at) : difference(p, at, i);
            return sum / n;
        };
        for (auto [row, at] : {std::pair{true, 0}, std::pair{true, p.height - 1}, std::pair{false, 0},
                               std::pair{false, p.width - 1}})
            EXPECT_LT(edge(row, at), 30.0) << (row ? "row " : "column ") << at << " off the full-resolution picture";
        const Box s = full.Clip(sign);
        long changed = 0;
        for (int y = s.y0; y < s.y1; ++y)
            for (int x = s.x0; x < s.x1; ++x) changed += difference(p, x, y) > 6 ? 1 : 0;
        EXPECT_EQ(changed, 0) << "pixels of the run sign " << sign << " changed";
    }
}

// The window's loop shows a frame that runs long at the start of the next one's drawing, the
// driver finishing it while the next frame is simulated: each frame is shown once, in turn,
// before the next is drawn, the last one when asked for or when the showing is handed back; and
// the frame is the picture drawn as always.
TEST_F(RenderDetailTest, AFrameShownAtTheNextOnesDrawingIsShownOnceInTurnAndUnchanged) {
    GlRenderer& gl = *s_rig->gl;
    const Picture direct = Draw("direct");
    std::vector<uint64_t> shown;  // the frame each showing showed (frames rendered by then)
    gl.SetPresent([&] {
        shown.push_back(gl.FramesRendered());
        s_rig->window->Swap();
    });
    gl.Render();
    const uint64_t first = gl.FramesRendered();
    EXPECT_TRUE(shown.empty()) << "shown before the next frame's drawing";
    std::string reason;
    ASSERT_TRUE(gl.SaveFrame(dir / "put-off.png", reason)) << reason;
    EXPECT_EQ(Differing(Load(dir / "put-off.png"), direct, 0), 0) << "the frame is not the one drawn as always";

    gl.Render();
    ASSERT_EQ(shown, (std::vector<uint64_t>{first})) << "the frame before is shown first, once";
    gl.PresentPending();
    gl.PresentPending();
    EXPECT_EQ(shown, (std::vector<uint64_t>{first, first + 1})) << "the last frame, shown once when asked for";
    gl.Render();
    gl.SetPresent(nullptr);
    EXPECT_EQ(shown.size(), 3u) << "the frame drawn last is shown as the showing is handed back";
    gl.Render();
    s_rig->window->Swap();
    EXPECT_EQ(shown.size(), 3u) << "then the caller swaps, as before";
}

// A UI image pinned to a corner of its parent, with nothing under it, is drawn where that corner
// is now: after the parent's rectangle grows (as a page does when the window is resized to
// another shape) the image is drawn at the new corner, not where it was first laid out.
TEST_F(RenderDetailTest, AnImagePinnedToACornerIsDrawnWhereTheCornerIsNow) {
    Engine& engine = *s_rig->engine;
    GameObject* hud = engine.Find("HUD");
    ASSERT_TRUE(hud);
    GameObject& panel = engine.CreateObject("Panel", hud);
    auto* panelRect = panel.AddComponent<RectTransform>();
    panelRect->sizeDelta = Vec2(400.f, 400.f);
    GameObject& pin = engine.CreateObject("Pin", &panel);
    auto* pinRect = pin.AddComponent<RectTransform>();
    pinRect->anchorMin = pinRect->anchorMax = Vec2(1.f, 1.f);
    pinRect->sizeDelta = Vec2(100.f, 100.f);
    pinRect->AnchoredPosition(Vec2(-50.f, -50.f));
    auto* image = pin.AddComponent<Image>();
    image->color = Color(1.f, 0.f, 1.f, 1.f);
    image->raycastTarget = false;
    const auto magenta = [](Rgb c) { return c[0] > 240 && c[1] < 20 && c[2] > 240; };
    // The bounding box of the pin's magenta in a picture.
    const auto found = [&](const Picture& p) {
        Box b{p.width, p.height, 0, 0};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (magenta(p.At(x, y))) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
        return b;
    };
    const Box before = found(Draw("pinned-before"));
    panelRect->sizeDelta = Vec2(800.f, 800.f);
    const Box after = found(Draw("pinned-after"));
    panel.SetActive(false);
    Object::Destroy(&panel);

    ASSERT_FALSE(before.Empty()) << "the pin is not drawn";
    ASSERT_FALSE(after.Empty()) << "the pin is not drawn once its parent grew";
    // The corner moved right and up by half the growth, 200 canvas units: the pin with it.
    const float scale = hud->GetComponent<Canvas>()->ScaleFactor();
    EXPECT_NEAR(after.x0 - before.x0, 200.f * scale, 2.f) << before << " then " << after;
    EXPECT_NEAR(before.y0 - after.y0, 200.f * scale, 2.f) << before << " then " << after;
}
