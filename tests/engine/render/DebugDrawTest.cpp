// Debug shapes are a development aid: gathered each frame only while on, never otherwise.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Debug.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace {

// Checks that a component's gizmo callback runs once per engine frame while debug shapes are on,
// and that the line list then holds just the latest frame's lines. Marker counts its calls and
// draws a unit-long line upward from its object, so one test can compare both the count and the
// endpoints.
struct Marker : Component {
    int calls = 0;
    void OnDrawGizmos() override {
        ++calls;
        Debug::DrawLine(transform().Position(), transform().Position() + Vec3(0, 1, 0), Color(1, 0, 0, 1));
    }
};
SG_REGISTER_COMPONENT(Marker, [](auto&) {});

TEST(DebugDrawTest, LinesAreGatheredEachFrameOnlyWhileShapesAreOn) {
    LogCapture log;
    Engine engine;
    GameObject& o = engine.CreateObject("marker");
    o.transform().Position({1, 0, 2});
    auto* m = o.AddComponent<Marker>();
    engine.Frame(1.0 / 60);
    EXPECT_EQ(m->calls, 0);
    EXPECT_TRUE(Debug::Lines().empty());

    Debug::DrawShapes(true);
    engine.Frame(1.0 / 60);
    engine.Frame(1.0 / 60);
    EXPECT_EQ(m->calls, 2);
    ASSERT_EQ(Debug::Lines().size(), 1u);  // this frame's only
    EXPECT_EQ(Debug::Lines()[0].from, Vec3(1, 0, 2));
    EXPECT_EQ(Debug::Lines()[0].to, Vec3(1, 1, 2));

    // Disabling the component ends its calls although shapes stay on, and the next frame still
    // empties the list.
    m->Enabled(false);
    engine.Frame(1.0 / 60);
    EXPECT_EQ(m->calls, 2);
    EXPECT_TRUE(Debug::Lines().empty());
}

}  // namespace
