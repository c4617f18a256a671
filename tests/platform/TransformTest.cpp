// Transforms: Euler conventions, hierarchy maths, re-parenting and sibling order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"

using namespace Platform;

namespace {

// Checks rotation and hierarchy maths against poses that can be worked out by hand, then the text
// form of floats. Vectors are compared one component at a time within a tolerance, since rotations
// leave small rounding errors. The hierarchy test is one running story: its steps start from the
// pose left by the steps before them, so their order matters.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(TransformTest, EulerAnglesReadBackInZeroTo360) {
    struct Case {
        Vec3 in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},       {{0, -30, 0}, {0, 330, 0}},   {{0, 390, 0}, {0, 30, 0}},
        {{10, 20, 30}, {10, 20, 30}}, {{-10, 0, 0}, {350, 0, 0}},   {{0, 0, -45}, {0, 0, 315}},
        {{30, 200, 5}, {30, 200, 5}},
    };
    // A trip through a rotation and back costs precision, hence a tolerance twenty times the
    // default. Angles outside the range wrap by a full turn: -30 + 360 = 330 and 390 - 360 = 30.
    for (auto& c : cases) ExpectNear(Math::ToEuler(Math::FromEuler(c.in)), c.out, 2e-3f);
}

TEST(TransformTest, PositiveYawTurnsForwardTowardPlusX) {
    ExpectNear(Math::FromEuler({0, 90, 0}) * Vec3(0, 0, 1), {1, 0, 0});
    ExpectNear(Math::FromEuler({90, 0, 0}) * Vec3(0, 0, 1), {0, -1, 0});  // positive pitch looks down
    EXPECT_NEAR(Math::DeltaAngle(350, 10), 20.f, 1e-4f);
    EXPECT_NEAR(Math::DeltaAngle(10, 350), -20.f, 1e-4f);
}

TEST(TransformTest, HierarchyWorldLocalAndReparenting) {
    Log::Console(false);
    Engine engine;
    GameObject& parent = engine.CreateObject("p");
    GameObject& child = engine.CreateObject("c", &parent);
    parent.transform().Position({10, 0, 0});
    parent.transform().EulerAngles({0, 90, 0});
    parent.transform().LocalScale({2, 2, 2});
    child.transform().LocalPosition({0, 0, 1});
    // Scale, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), the yaw turns it to
    // (2, 0, 0), and the parent's position brings it to (12, 0, 0).
    ExpectNear(child.transform().Position(), {12, 0, 0});
    ExpectNear(child.transform().Forward(), {1, 0, 0});
    ExpectNear(parent.transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});

    child.transform().Translate({0, 0, 1});  // own axes: along +x in the world, one world unit
    ExpectNear(child.transform().Position(), {13, 0, 0});

    child.transform().SetParent(nullptr);  // keeps the world pose
    ExpectNear(child.transform().Position(), {13, 0, 0});
    // The child had a local scale of 1 under a parent scaled by 2, so keeping its world size makes
    // the local scale 2.
    ExpectNear(child.transform().LocalScale(), {2, 2, 2});
    EXPECT_EQ(parent.transform().ChildCount(), 0);

    GameObject& a = engine.CreateObject("a", &parent);
    GameObject& b = engine.CreateObject("b", &parent);
    a.transform().SetAsLastSibling();
    EXPECT_EQ(parent.transform().GetChild(0), &b.transform());
    EXPECT_EQ(a.transform().GetSiblingIndex(), 1);

    GameObject& target = engine.CreateObject("t");
    target.transform().Position({13, 0, 5});
    child.transform().LookAt(target.transform().Position());
    ExpectNear(child.transform().Forward(), {0, 0, 1});
}

}  // namespace

// The float as the fewest digits that read back to it, on any standard library.
TEST(MathTest, ShortestTextReadsBackToTheSameFloat) {
    const std::pair<float, const char*> cases[] = {
        {0.f, "0"}, {0.1f, "0.1"}, {0.25f, "0.25"}, {1.f / 3.f, "0.33333334"}, {-2.5f, "-2.5"}, {1e-7f, "1e-07"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Platform::Math::ShortestText(value), text) << value;
    // The last two are the largest finite float and the smallest normal one. Equality is exact, so
    // text that dropped a needed digit would fail.
    for (float v : {0.7f, 123.456f, 3.4028235e38f, 1.17549435e-38f})
        EXPECT_EQ(std::strtof(Platform::Math::ShortestText(v).c_str(), nullptr), v) << v;
}
