// The desktop backend: the primitive shapes it draws, and real frames drawn through the executable
// on the display it is given (else a virtual X display, or offscreen), saved with --screenshot and
// read back pixel by pixel.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Pictures.h"
#include "engine/sdl/Meshes.h"

namespace fs = std::filesystem;
using namespace Platform;
using namespace Pictures;

namespace {

// ---- primitive meshes ---------------------------------------------------------------------------

struct ShapeCase {
    PrimitiveMesh mesh;
    Vec3 min, max;  // the documented bounds
    bool closed;    // every normal points away from the shape's middle
};

TEST(PrimitiveMeshTest, ShapesHaveTheirSizesUnitNormalsAndValidTriangles) {
    const ShapeCase cases[] = {
        {PrimitiveMesh::Box, {-.5f, -.5f, -.5f}, {.5f, .5f, .5f}, true},
        {PrimitiveMesh::Sphere, {-.5f, -.5f, -.5f}, {.5f, .5f, .5f}, true},
        {PrimitiveMesh::Capsule, {-.5f, -1.f, -.5f}, {.5f, 1.f, .5f}, true},
        {PrimitiveMesh::Cylinder, {-.5f, -1.f, -.5f}, {.5f, 1.f, .5f}, true},
        {PrimitiveMesh::Cone, {-.5f, 0.f, -.5f}, {.5f, 1.f, .5f}, true},
        {PrimitiveMesh::Plane, {-5.f, 0.f, -5.f}, {5.f, 0.f, 5.f}, false},
        {PrimitiveMesh::Quad, {-.5f, -.5f, 0.f}, {.5f, .5f, 0.f}, false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mesh));
        const MeshData m = BuildPrimitiveMesh(c.mesh);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
        Vec3 lo(1e9f), hi(-1e9f);
        for (const MeshVertex& v : m.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
            ASSERT_NEAR(glm::length(v.normal), 1.f, 1e-4f);
        }
        EXPECT_LT(glm::length(lo - c.min), 1e-4f) << lo.x << " " << lo.y << " " << lo.z;
        EXPECT_LT(glm::length(hi - c.max), 1e-4f) << hi.x << " " << hi.y << " " << hi.z;
        // No triangle is degenerate (a collapsed one would hide a wrong index).
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                       d = m.vertices[m.indices[t + 2]].position;
            if (c.mesh == PrimitiveMesh::Cone || c.mesh == PrimitiveMesh::Sphere || c.mesh == PrimitiveMesh::Capsule)
                continue;  // pole and tip rings legitimately collapse to a point
            ASSERT_GT(glm::length(glm::cross(b - a, d - a)), 1e-7f) << "triangle " << t / 3;
        }
        const Vec3 middle = (c.min + c.max) * 0.5f;
        if (c.closed) {
            for (const MeshVertex& v : m.vertices) ASSERT_GT(glm::dot(v.normal, v.position - middle), 0.f);
        }
        EXPECT_EQ(IsClosed(c.mesh), c.closed);
        // Every triangle is wound counter-clockwise seen from where its normals point: the
        // renderer leaves out the faces of closed shapes wound the other way on screen.
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]],
                             &d = m.vertices[m.indices[t + 2]];
            const Vec3 facing = glm::cross(b.position - a.position, d.position - a.position);
            ASSERT_GE(glm::dot(facing, a.normal + b.normal + d.normal), 0.f) << "triangle " << t / 3;
        }
    }
    EXPECT_EQ(BuildPrimitiveMesh(PrimitiveMesh::Quad).vertices.front().normal, Vec3(0, 0, -1));  // faces -z
    EXPECT_EQ(BuildPrimitiveMesh(PrimitiveMesh::Plane).vertices.front().normal, Vec3(0, 1, 0));
}

// A box's cells follow its length along the world's z axis, and only where the world bends: the
// shipped level's 90-unit ground keeps the most cells along its length, a figure's bone gets one.
TEST(PrimitiveMeshTest, BoxCellsFollowTheLengthAlongTheBend) {
    constexpr float kCurvature = 0.4f / 1000.f;  // the shipped levels' bend
    const glm::mat4 ground = glm::scale(glm::mat4(1.f), Vec3(60.f, 1.f, 90.f));
    const glm::mat4 turned = glm::rotate(glm::mat4(1.f), glm::radians(90.f), Vec3(0, 1, 0)) * ground;
    const glm::mat4 medium = glm::scale(glm::mat4(1.f), Vec3(1.f, 1.f, 30.f));
    const glm::mat4 bone = glm::scale(glm::mat4(1.f), Vec3(0.2f, 0.6f, 0.2f));
    struct Case {
        const char* what;
        glm::mat4 model;
        float curvature;
        bool bent;
        BoxCells cells;
    } cases[] = {
        {"ground along z", ground, kCurvature, true, {1, 1, kMaxBoxCells}},
        {"ground turned along x", turned, kCurvature, true, {kMaxBoxCells, 1, 1}},
        {"ground before the bend starts", ground, kCurvature, false, {1, 1, 1}},
        {"ground in a flat world", ground, 0.f, true, {1, 1, 1}},
        {"a shorter piece", medium, kCurvature, true, {1, 1, 4}},
        {"a bone", bone, kCurvature, true, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BoxCells got = BoxCellsFor(c.model, c.curvature, c.bent);
        EXPECT_EQ(got, c.cells) << got.x << " " << got.y << " " << got.z;
        // Two triangles a cell on each face, and the corners of the unit box.
        const MeshData m = BuildBoxMesh(got);
        EXPECT_EQ(m.indices.size() / 3, 4u * static_cast<size_t>(got.x * got.y + got.y * got.z + got.z * got.x));
        Vec3 lo(1e9f), hi(-1e9f);
        for (const MeshVertex& v : m.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        EXPECT_EQ(lo, Vec3(-.5f));
        EXPECT_EQ(hi, Vec3(.5f));
    }
}

// ---- frames through the executable --------------------------------------------------------------

// A course seen from behind the start: sky, ground, a red box ahead, a world text and a sprite
// far down the course, a particle effect; on the canvas a title bar at the top, a radial fill
// bottom left (its sprite file is not an image: drawn as a plain rectangle) and a half-filled bar
// bottom right.
constexpr const char* kScene = R"({"objects": [
 {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -8], "rotation": [12, 0, 0],
  "components": [{"type": "Camera", "fields": {"backgroundColor": [0.45, 0.7, 0.95]}}]},
 {"name": "Ground", "position": [0, 0, 45], "scale": [1.2, 1, 11],
  "components": [{"type": "MeshRenderer", "fields": {"mesh": "Plane", "color": [0.35, 0.6, 0.3]}}]},
 {"name": "Box", "position": [0, 0.5, 0],
  "components": [{"type": "MeshRenderer", "fields": {"mesh": "Box", "color": [0.9, 0.15, 0.15]}}]},
 {"name": "Sphere", "position": [-2.5, 0.5, 5],
  "components": [{"type": "MeshRenderer", "fields": {"mesh": "Sphere", "color": [0.2, 0.3, 0.9]}}]},
 {"name": "Board", "position": [0, 5, 40], "scale": [3, 3, 3],
  "components": [{"type": "SpriteRenderer", "fields": {"sprite": "sprites/board.png", "color": [1, 1, 1]}}]},
 {"name": "Sign", "position": [0, 8, 40],
  "components": [{"type": "WorldText", "fields": {"text": "GREEN LIGHT", "size": 1.5, "color": [1, 1, 1]}}]},
 {"name": "Sparks", "position": [1.5, 1, 0], "rotation": [-60, 0, 0],
  "components": [{"type": "ParticleSystem", "fields": {"emissionRate": 600, "speed": 3, "size": 0.15, "color": [1, 0.9, 0.2]}}]},
 {"name": "Canvas", "components": [{"type": "Canvas", "fields": {}}], "children": [
  {"name": "TopBar", "components": [
    {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 160], "anchoredPosition": [0, 0]}},
    {"type": "Image", "fields": {"color": [0.1, 0.1, 0.2]}}], "children": [
   {"name": "Title", "components": [
     {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
     {"type": "Text", "fields": {"text": "LEVEL 1", "fontSize": 80, "color": [1, 1, 1], "fontStyle": "Bold"}}]}]},
  {"name": "Radial", "components": [
    {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [200, 200], "anchoredPosition": [40, 40]}},
    {"type": "Image", "fields": {"sprite": "sprites/broken.png", "color": [1, 0.3, 0.6], "type": "Filled", "fillMethod": "Radial360", "fillOrigin": "Top", "fillAmount": 0.75}}]},
  {"name": "Bar", "components": [
    {"type": "RectTransform", "fields": {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "sizeDelta": [400, 60], "anchoredPosition": [-40, 80]}},
    {"type": "Image", "fields": {"color": [0.2, 0.9, 0.9], "type": "Filled", "fillMethod": "Horizontal", "fillOrigin": "Left", "fillAmount": 0.5}}]}
 ]}
]})";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("stopgo-window-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "assets" / "scenes");
        fs::create_directories(dir / "assets" / "sprites");
        // The course again as the build's level: a build needs one after its start scene.
        std::ofstream(dir / "assets" / "scenes" / "build.json") << R"({"scenes": ["Course", "Course"]})";
        std::ofstream(dir / "assets" / "scenes" / "Course.json") << kScene;
        std::ofstream(dir / "assets" / "sprites" / "broken.png") << "not an image";
        // The board: yellow top half, blue bottom half, so a flipped sprite shows.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Rect top{0, 0, 64, 16}, bottom{0, 16, 64, 16};
        SDL_FillRect(s, &top, SDL_MapRGBA(s->format, 255, 230, 0, 255));
        SDL_FillRect(s, &bottom, SDL_MapRGBA(s->format, 0, 60, 255, 255));
        IMG_SavePNG(s, (dir / "assets" / "sprites" / "board.png").string().c_str());
        SDL_FreeSurface(s);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Stopgo(const std::string& args) const {
        return std::string(SG_STOPGO) + " " + args + " --data-dir " + (dir / "data").string();
    }
    fs::path dir;
};

TEST_F(WindowTest, ShippedAssetsGiveAShotOfTheWindowsSize) {
    const auto display = DisplayPrefix();
    if (!display) GTEST_SKIP() << "no DISPLAY and no xvfb-run";
    const fs::path shot = dir / "out.png";
    const RunResult r = Shell(*display + Stopgo("--screenshot " + shot.string()));
    ASSERT_EQ(r.status, 0) << r.out;
    const Picture p = Load(shot);
    EXPECT_EQ(p.width, 540);
    EXPECT_EQ(p.height, 960);
}

// --timings prints one line when the first frame is shown, through the window or headless: the
// moments of the start in milliseconds from main(), in the order they come. (The window's frames
// wait while it has no focus, which a window among other tests' need not get: its shot runs them.)
TEST_F(WindowTest, TimingsPrintOneLineOfTheStartsMoments) {
    const auto display = DisplayPrefix();
    if (!display) GTEST_SKIP() << "no DISPLAY and no xvfb-run";
    const std::string shot = "--screenshot " + (dir / "shot.png").string() + " ";
    for (const std::string& mode : {shot, std::string("--headless ")}) {
        SCOPED_TRACE(mode);
        const RunResult r = Shell(*display + Stopgo(mode + "--timings --frames 3 --assets " + (dir / "assets").string()));
        ASSERT_EQ(r.status, 0) << r.out;
        const size_t at = r.out.find("timings: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("timings: ", at + 1), std::string::npos) << "one line only";
        double window = -1, scene = -1, frame = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "timings: window %lf ms, first scene %lf ms, first frame %lf ms",
                              &window, &scene, &frame),
                  3)
            << r.out;
        EXPECT_GE(window, 0.0);
        EXPECT_LE(window, scene);
        EXPECT_LE(scene, frame);
    }
}

TEST_F(WindowTest, ADrawnFrameIsUprightWithTheWorldUnderTheCanvas) {
    const auto display = DisplayPrefix();
    if (!display) GTEST_SKIP() << "no DISPLAY and no xvfb-run";
    const fs::path shot = dir / "course.png";
    const RunResult r =
        Shell(*display + Stopgo("--screenshot " + shot.string() + " --assets " + (dir / "assets").string()));
    ASSERT_EQ(r.status, 0) << r.out;
    // The file that is not an image is named once, however many frames draw it.
    const size_t warned = r.out.find("cannot load sprite");
    ASSERT_NE(warned, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("cannot load sprite", warned + 1), std::string::npos) << r.out;

    const Picture p = Load(shot);
    ASSERT_EQ(p.width, 540);
    ASSERT_EQ(p.height, 960);
    ASSERT_FALSE(p.Flat());
    // Screen y is up: the bar anchored at the canvas top is at the image top, the sky above the
    // ground, the ground under the camera at the bottom.
    EXPECT_TRUE(Near(p.At(20, 10), {26, 26, 51}));
    EXPECT_TRUE(Near(p.At(270, 200), {115, 178, 242}));
    const auto ground = p.At(270, 700);
    EXPECT_TRUE(ground[1] > ground[0] + 40 && ground[1] > ground[2] + 40) << ground[0] << "," << ground[1] << "," << ground[2];
    // The red box straight ahead of the camera, in the middle column below the horizon.
    int red = 0;
    for (int y = 480; y < 660; ++y) {
        const auto c = p.At(270, y);
        if (c[0] > 120 && c[1] < 60 && c[2] < 60) ++red;
    }
    EXPECT_GT(red, 40);
    // The title is written in white inside the bar.
    int white = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 540; ++x) {
            const auto c = p.At(x, y);
            if (c[0] > 230 && c[1] > 230 && c[2] > 230) ++white;
        }
    EXPECT_GT(white, 300);
    // The board far down the course: its sprite's top half (yellow) above its bottom half (blue).
    int yellowRow = -1, blueRow = -1;
    for (int y = 150; y < 480 && (yellowRow < 0 || blueRow < 0); ++y) {
        const auto c = p.At(270, y);
        if (yellowRow < 0 && c[0] > 200 && c[1] > 180 && c[2] < 80) yellowRow = y;
        if (blueRow < 0 && c[2] > 200 && c[0] < 60) blueRow = y;
    }
    ASSERT_GE(yellowRow, 0);
    ASSERT_GE(blueRow, 0);
    EXPECT_LT(yellowRow, blueRow);
    // Radial fill of three quarters from the top, clockwise: all but the top-left quarter. The
    // rectangle is 100 px at 20 px from the bottom-left corner (canvas scale 0.5).
    const std::array<int, 3> pink{255, 77, 153};
    EXPECT_TRUE(Near(p.At(95, 915), pink));   // bottom right quarter
    EXPECT_TRUE(Near(p.At(45, 915), pink));   // bottom left
    EXPECT_TRUE(Near(p.At(95, 865), pink));   // top right
    EXPECT_FALSE(Near(p.At(45, 865), pink));  // top left: not filled
    // The bar (200 px wide, its right edge 20 px from the right) is filled from the left by half.
    const std::array<int, 3> cyan{51, 230, 230};
    EXPECT_TRUE(Near(p.At(340, 905), cyan));
    EXPECT_TRUE(Near(p.At(410, 905), cyan));
    EXPECT_FALSE(Near(p.At(440, 905), cyan));
}

// No display set, or one set that cannot be opened (where SDL would fall back to its offscreen
// driver and run a window nobody sees): a plain start says so and runs headless, and a shot is
// drawn offscreen.
TEST_F(WindowTest, WithoutADisplayAPlainStartRunsHeadlessAndAShotIsDrawnOffscreen) {
    const struct {
        const char* env;
        const char* said;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY ", "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {"env -u WAYLAND_DISPLAY DISPLAY=:9876 ", "no display could be opened at DISPLAY=:9876;"},
    };
    for (const auto& c : cases) {
        RunResult r = Shell(c.env + Stopgo("--frames 5"));
        EXPECT_EQ(r.status, 0) << c.env << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.env << r.out;
        EXPECT_NE(r.out.find("running one headless level instead"), std::string::npos) << c.env << r.out;

        const fs::path shot = dir / "offscreen.png";
        fs::remove(shot);
        r = Shell(c.env + Stopgo("--screenshot " + shot.string() + " --assets " + (dir / "assets").string()));
        if (r.status == 1 && r.out.find("cannot draw a screenshot") != std::string::npos)
            GTEST_SKIP() << "no offscreen GL on this machine: " << r.out;
        ASSERT_EQ(r.status, 0) << c.env << r.out;
        const Picture p = Load(shot);
        EXPECT_EQ(p.width, 540) << c.env;
        EXPECT_EQ(p.height, 960) << c.env;
        EXPECT_FALSE(p.Flat()) << c.env;
    }
}

}  // namespace
