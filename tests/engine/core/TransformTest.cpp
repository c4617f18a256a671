// Transforms: Euler conventions, hierarchy maths, re-parenting and sibling order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

using namespace Platform;

namespace {

// Checks transform maths against poses small enough to work out by hand, then checks kept world
// poses against a plain walk up the parents. The hand-worked tests compare through ExpectNear,
// which allows a small error per component, while the kept-pose test demands exact equality. That
// test reads the world values before each change, so a stale one would show afterwards. A last
// test covers turning floats into their shortest text.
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
    // Angles pass through a quaternion and back, so they return wrapped (-30 as 330, 390 as 30)
    // and with more float error than the default tolerance allows.
    for (auto& c : cases) ExpectNear(Math::ToEuler(Math::FromEuler(c.in)), c.out, 2e-3f);
}

TEST(TransformTest, PositiveYawTurnsForwardTowardPlusX) {
    ExpectNear(Math::FromEuler({0, 90, 0}) * Vec3(0, 0, 1), {1, 0, 0});
    ExpectNear(Math::FromEuler({90, 0, 0}) * Vec3(0, 0, 1), {0, -1, 0});  // positive pitch looks down
    // The difference is signed and takes the short way round: from 350 to 10 is +20 across the
    // wrap, not -340.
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
    // The parent applies scale, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), the
    // yaw of 90 turns it to (2, 0, 0), and adding (10, 0, 0) gives (12, 0, 0).
    ExpectNear(child.transform().Position(), {12, 0, 0});
    ExpectNear(child.transform().Forward(), {1, 0, 0});
    ExpectNear(parent.transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});

    // The parent's scale of 2 does not stretch the step, so x goes from 12 to 13 and not to 14.
    child.transform().Translate({0, 0, 1});  // own axes: along +x in the world, one world unit
    ExpectNear(child.transform().Position(), {13, 0, 0});

    child.transform().SetParent(nullptr);  // keeps the world pose
    ExpectNear(child.transform().Position(), {13, 0, 0});
    // With no parent left to supply it, the doubled size has to move into the child's own local
    // scale.
    ExpectNear(child.transform().LocalScale(), {2, 2, 2});
    EXPECT_EQ(parent.transform().ChildCount(), 0);

    GameObject& a = engine.CreateObject("a", &parent);
    GameObject& b = engine.CreateObject("b", &parent);
    // Created first, a starts ahead of b; moving it last leaves b at index 0 and a at index 1.
    a.transform().SetAsLastSibling();
    EXPECT_EQ(parent.transform().GetChild(0), &b.transform());
    EXPECT_EQ(a.transform().GetSiblingIndex(), 1);

    GameObject& target = engine.CreateObject("t");
    target.transform().Position({13, 0, 5});
    // The child still stands at (13, 0, 0), so the target at (13, 0, 5) lies straight along +z.
    child.transform().LookAt(target.transform().Position());
    ExpectNear(child.transform().Forward(), {0, 0, 1});
}

}  // namespace

// The float as the fewest digits that read back to it, on any standard library.
// World poses are kept between reads: whatever changes a transform or one above it (a local
// value, a world setter, a turn, a new parent) must show in every world value below it at once,
// to the bit what walking the chain of parents gives.
TEST(TransformTest, KeptWorldPosesFollowEveryChangeAbove) {
    Log::Console(false);
    Engine engine;
    GameObject& root = engine.CreateObject("root");
    GameObject& mid = engine.CreateObject("mid", &root);
    GameObject& leaf = engine.CreateObject("leaf", &mid);
    GameObject& other = engine.CreateObject("other");
    other.transform().LocalPosition({5.f, -1.f, 2.f});
    other.transform().LocalEulerAngles({0.f, 90.f, 0.f});
    mid.transform().LocalPosition({0.f, 1.f, 0.f});
    leaf.transform().LocalPosition({0.f, 0.f, 2.f});
    leaf.transform().LocalEulerAngles({10.f, 0.f, 0.f});

    // The chain walked from the locals alone, as the uncached reads computed it.
    struct Walked {
        Vec3 position, scale;
        Quat rotation;
        glm::mat4 matrix;
    };
    // Recomputes the world pose from local values and the current parents only, so it cannot pick
    // up a stale kept value. The chain runs from the transform itself at index 0 to its root at
    // the end.
    const auto walk = [](const Transform& t) {
        std::vector<const Transform*> chain;
        for (const Transform* p = &t; p; p = p->Parent()) chain.push_back(p);
        Walked w{t.LocalPosition(), t.LocalScale(), t.LocalRotation(), glm::mat4(1.f)};
        // Position climbs towards the root, starting at index 1 because a local position is
        // already expressed in its parent's space.
        for (size_t i = 1; i < chain.size(); ++i) {
            const Transform& p = *chain[i];
            w.position = p.LocalRotation() * (p.LocalScale() * w.position) + p.LocalPosition();
        }
        // Rotation, scale and matrix go the other way, from the root down. The decrement happens
        // inside the test, so the body sees the last index first and 0 last, without the unsigned
        // index wrapping in the body.
        for (size_t i = chain.size(); i-- > 0;) {
            const Transform& p = *chain[i];
            // The root's rotation is taken as it is, and every product below it is normalized at
            // once. Normalizing only at the end could change the last bits and fail the exact
            // comparison.
            w.rotation = i + 1 == chain.size() ? p.LocalRotation() : glm::normalize(w.rotation * p.LocalRotation());
            // Scales multiply per component and ignore rotation; the matrix is built separately
            // and does include it.
            w.scale = i + 1 == chain.size() ? p.LocalScale() : w.scale * p.LocalScale();
            w.matrix = w.matrix * (glm::translate(glm::mat4(1.f), p.LocalPosition()) * glm::mat4_cast(p.LocalRotation()) *
                                   glm::scale(glm::mat4(1.f), p.LocalScale()));
        }
        return w;
    };
    // The changes build on one another, so their order matters: root moves while mid hangs under
    // other, which must leave mid and leaf where they are, and mid returns to root afterwards.
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"root moved", [&] { root.transform().LocalPosition({1.f, 2.f, 3.f}); }},
        {"root turned", [&] { root.transform().LocalEulerAngles({0.f, 45.f, 0.f}); }},
        {"root scaled", [&] { root.transform().LocalScale({2.f, 1.f, 0.5f}); }},
        {"mid placed in the world", [&] { mid.transform().Position({-3.f, 0.f, 7.f}); }},
        {"mid turned in the world", [&] { mid.transform().Rotation(Math::FromEuler({0.f, -30.f, 5.f})); }},
        {"mid rotated on itself", [&] { mid.transform().Rotate({0.f, 20.f, 0.f}); }},
        {"mid rotated about the world", [&] { mid.transform().Rotate({15.f, 0.f, 0.f}, Space::World); }},
        {"mid translated", [&] { mid.transform().Translate({0.f, 0.f, 1.f}); }},
        {"mid turned to look", [&] { mid.transform().LookAt({10.f, 0.f, 10.f}); }},
        {"mid moved under another, its local pose kept", [&] { mid.transform().SetParent(&other.transform(), false); }},
        {"root moved after mid left it", [&] { root.transform().LocalPosition({9.f, 9.f, 9.f}); }},
        {"other turned, mid under it", [&] { other.transform().LocalEulerAngles({0.f, 0.f, 30.f}); }},
        {"mid back under root, its world pose kept", [&] { mid.transform().SetParent(&root.transform(), true); }},
        {"leaf moved", [&] { leaf.transform().LocalPosition({1.f, 0.f, 0.f}); }},
    };
    for (const Change& c : changes) {
        // Read first, so that every value is kept before the change.
        for (GameObject* o : {&root, &mid, &leaf}) {
            (void)o->transform().Position();
            (void)o->transform().Rotation();
            (void)o->transform().LossyScale();
            (void)o->transform().LocalToWorldMatrix();
        }
        c.apply();
        for (GameObject* o : {&root, &mid, &leaf}) {
            const Transform& t = o->transform();
            // Walked again after the change, since both the local values and the parents may be
            // different now.
            const Walked w = walk(t);
            EXPECT_EQ(t.Position(), w.position) << c.what << ": " << o->Name();
            EXPECT_EQ(t.Rotation(), w.rotation) << c.what << ": " << o->Name();
            EXPECT_EQ(t.LossyScale(), w.scale) << c.what << ": " << o->Name();
            EXPECT_EQ(t.LocalToWorldMatrix(), w.matrix) << c.what << ": " << o->Name();
        }
    }
}

TEST(MathTest, ShortestTextReadsBackToTheSameFloat) {
    const std::pair<float, const char*> cases[] = {
        {0.f, "0"}, {0.1f, "0.1"}, {0.25f, "0.25"}, {1.f / 3.f, "0.33333334"}, {-2.5f, "-2.5"}, {1e-7f, "1e-07"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Platform::Math::ShortestText(value), text) << value;
    // These include the largest finite float and the smallest normal one. Only the value read back
    // is checked, not the digits chosen.
    for (float v : {0.7f, 123.456f, 3.4028235e38f, 1.17549435e-38f})
        EXPECT_EQ(std::strtof(Platform::Math::ShortestText(v).c_str(), nullptr), v) << v;
}
