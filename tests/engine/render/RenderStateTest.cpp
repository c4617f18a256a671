// The screen size, the camera list and the shader globals' values are each engine's own: an engine
// made after another, or inside another, starts from what was set while no engine was current.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Rendering.h"
#include "engine/render/internal/RenderState.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Canvas.h"

using namespace Platform;

namespace {

Camera* AddMainCamera(Engine& engine) {
    GameObject& o = engine.CreateObject("Main Camera");
    o.Tag("MainCamera");
    return o.AddComponent<Camera>();
}

// What an engine's render state reads as, seen through the static APIs.
struct Seen {
    int width, height;
    size_t cameras;
    float global;
    friend bool operator==(const Seen&, const Seen&) = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.width << "x" << s.height << ", " << s.cameras << " cameras, global " << s.global;
}
Seen Now(int id) { return {Screen::Width(), Screen::Height(), Camera::AllCameras().size(), Shader::GetGlobalFloat(id)}; }

TEST(RenderStateTest, EnginesOneAfterAnotherOrOneInsideAnotherKeepTheirOwn) {
    Log::Console(false);
    const int id = Shader::PropertyToID("_RenderStateTest");
    // Set while no engine is current: what the next engines start with.
    Screen::SetSize(700, 800);
    Shader::SetGlobalFloat(id, 7.f);
    const Seen start{700, 800, 0, 7.f};
    {
        Engine a;
        EXPECT_EQ(Now(id), start);
        Camera* aCamera = AddMainCamera(a);
        Screen::SetSize(1080, 1920);
        Shader::SetGlobalFloat(id, 3.f);
        const uint32_t aVersion = Screen::Version();
        const Seen aSees{1080, 1920, 1, 3.f};
        EXPECT_EQ(Now(id), aSees);
        {
            Engine b;  // inside a: current until it goes
            EXPECT_EQ(Now(id), start);
            EXPECT_EQ(Camera::Main(), nullptr);
            Camera* bCamera = AddMainCamera(b);
            EXPECT_EQ(Camera::Main(), bCamera);
            Screen::SetSize(300, 400);
            Shader::SetGlobalFloat(id, 5.f);
            EXPECT_EQ(Now(id), (Seen{300, 400, 1, 5.f}));
        }
        EXPECT_EQ(Now(id), aSees);
        EXPECT_EQ(Camera::Main(), aCamera);
        EXPECT_EQ(Screen::Version(), aVersion);
    }
    {
        Engine c;  // after a: none of a's
        EXPECT_EQ(Now(id), start);
        EXPECT_EQ(Camera::Main(), nullptr);
    }
    // With no engine current, clearing forgets the values the next engine would start with.
    Shader::ClearGlobals();
    Screen::SetSize(540, 960);
    {
        Engine d;
        EXPECT_EQ(Now(id), (Seen{540, 960, 0, 0.f}));
    }
}

}  // namespace

TEST(RenderStateTest, DrawnComponentsAreListedExactlyWhileEnabledAndActive) {
    Engine engine;
    DrawLists& d = engine.Render().draws;
    GameObject& parent = engine.CreateObject("parent");
    GameObject& o = engine.CreateObject("drawn", &parent);
    auto* mesh = o.AddComponent<MeshRenderer>();
    auto* sprite = o.AddComponent<SpriteRenderer>();
    auto* words = o.AddComponent<WorldText>();
    auto* particles = o.AddComponent<ParticleSystem>();
    auto* canvas = o.AddComponent<Canvas>();
    auto listed = [&] {
        return std::vector<size_t>{d.meshes.size(), d.quads.size(), d.particles.size(), d.canvases.size()};
    };
    EXPECT_EQ(listed(), (std::vector<size_t>{1, 2, 1, 1}));
    EXPECT_EQ(d.meshes.front(), mesh);

    const uint32_t before = d.version;
    sprite->Enabled(false);
    EXPECT_EQ(d.quads, (std::vector<Component*>{words}));
    EXPECT_NE(d.version, before);
    parent.SetActive(false);  // the whole subtree leaves
    EXPECT_EQ(listed(), (std::vector<size_t>{0, 0, 0, 0}));
    parent.SetActive(true);
    EXPECT_EQ(listed(), (std::vector<size_t>{1, 1, 1, 1}));
    engine.Destroy(particles);
    engine.Destroy(canvas);
    engine.Frame(1.0 / 60.0);
    EXPECT_EQ(listed(), (std::vector<size_t>{1, 1, 0, 0}));
    engine.DestroyImmediate(&parent);
    EXPECT_EQ(listed(), (std::vector<size_t>{0, 0, 0, 0}));
}
