// The keyframe tweener: segment order with and without wrap, segment timing from the keys' normalized
// times, the start delay, degenerate segments, overshoot, callback failures, and a running
// animation that allocates nothing per frame.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/UI.h"
#include "game/tween/ColorTween.h"
#include "game/tween/FloatTween.h"
#include "game/tween/Tweener.h"
#include "game/tween/Vector3Tween.h"

using namespace Platform;
using Tween::Keyframe;
using Tween::Tweener;

namespace {

// Owns a tweener and runs its sequence, like the tween components do.
struct Runner : Component {
    std::unique_ptr<Tweener<float>> tween;
    SequenceRef run;
    void Play() { run = StartSequence(std::move(*tween->Loop())); }
};

// Records every call a float tweener makes.
struct Call {
    bool set;
    float a, b, t;
};
struct Recorder {
    std::vector<Call> calls;
    void Set(const float& v) { calls.push_back({true, v, v, 0.f}); }
    void Move(const float& a, const float& b, float t) { calls.push_back({false, a, b, t}); }
    // The (from, to) pairs of the segments played, in order, each with its number of frames.
    struct Segment {
        float from, to;
        int frames;
    };
    std::vector<Segment> Segments() const {
        std::vector<Segment> out;
        int frames = 0;
        for (const Call& c : calls) {
            if (c.set) continue;
            ++frames;
            if (c.t > 1.f) {  // the last frame of every segment goes past 1
                out.push_back({c.a, c.b, frames});
                frames = 0;
            }
        }
        return out;
    }
};

struct Fixture {
    Engine engine;
    Runner* runner = nullptr;
    Recorder rec;
    Fixture(std::vector<Keyframe<float>> keys, float duration, float delay, bool wrap) {
        Log::Console(false);
        runner = engine.CreateObject("runner").AddComponent<Runner>();
        runner->tween = std::make_unique<Tweener<float>>(std::move(keys), duration, delay, wrap);
        runner->tween->OnSetValue.Add(Tweener<float>::SetValueDelegate::Of<&Recorder::Set>(&rec));
        runner->tween->OnMoveValue.Add(Tweener<float>::MoveValueDelegate::Of<&Recorder::Move>(&rec));
    }
    void Frames(int n, double dt) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
};

constexpr float A = 10.f, B = 20.f, C = 30.f;

TEST(Tweener, SegmentsFollowTheKeysWithAndWithoutWrap) {
    struct Case {
        const char* name;
        std::vector<Keyframe<float>> keys;
        bool wrap;
        std::vector<std::pair<float, float>> segments;
    };
    const Case cases[] = {
        {"three keys, wrap: a closed cycle", {{A, 0.f}, {B, 0.5f}, {C, 1.f}}, true, {{A, B}, {B, C}, {C, A}, {A, B}, {B, C}}},
        {"three keys, no wrap: each segment starts after the last end", {{A, 0.f}, {B, 0.5f}, {C, 1.f}}, false,
         {{A, B}, {C, A}, {B, C}, {A, B}, {C, A}}},
        {"two keys, wrap: back and forth", {{A, 0.f}, {B, 1.f}}, true, {{A, B}, {B, A}, {A, B}, {B, A}}},
        {"two keys, no wrap: the same pass again", {{A, 0.f}, {B, 1.f}}, false, {{A, B}, {A, B}, {A, B}, {A, B}}},
        {"one key: stays on it", {{A, 0.3f}}, true, {{A, A}, {A, A}, {A, A}}},
        {"one key, no wrap", {{A, 0.3f}}, false, {{A, A}, {A, A}, {A, A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.keys, 1.f, 0.f, c.wrap);
        f.runner->Play();
        f.Frames(40, 0.125);
        auto segs = f.rec.Segments();
        ASSERT_GE(segs.size(), c.segments.size());
        for (size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(segs[i].from, c.segments[i].first) << "segment " << i;
            EXPECT_EQ(segs[i].to, c.segments[i].second) << "segment " << i;
        }
        // The very first key is set once, at the start, and never again.
        ASSERT_FALSE(f.rec.calls.empty());
        EXPECT_TRUE(f.rec.calls[0].set);
        EXPECT_EQ(f.rec.calls[0].a, c.keys[0].value);
        int sets = 0;
        for (auto& call : f.rec.calls) sets += call.set;
        EXPECT_EQ(sets, 1);
    }
}

TEST(Tweener, WorkedExampleTiming) {
    // A (0), B (0.5), C (1), duration 2, delay 1, wrap: A set after 1 s, then A->B over 1 s, B->C
    // over 1 s, C->A over 2 s. Each segment ends on the first frame past its length.
    Fixture f({{A, 0.f}, {B, 0.5f}, {C, 1.f}}, 2.f, 1.f, true);
    f.runner->Play();
    f.Frames(3, 0.25);
    EXPECT_TRUE(f.rec.calls.empty()) << "nothing during the delay";
    f.Frames(1, 0.25);
    ASSERT_EQ(f.rec.calls.size(), 2u);
    EXPECT_TRUE(f.rec.calls[0].set);
    EXPECT_EQ(f.rec.calls[0].a, A);
    // The first frame of a segment already moves by one frame step.
    EXPECT_FALSE(f.rec.calls[1].set);
    EXPECT_FLOAT_EQ(f.rec.calls[1].t, 0.25f);

    f.Frames(40, 0.25);
    auto segs = f.rec.Segments();
    ASSERT_GE(segs.size(), 4u);
    EXPECT_EQ(segs[0].frames, 5);  // t = 0.25 ... 1.25
    EXPECT_EQ(segs[1].frames, 5);
    EXPECT_EQ(segs[2].frames, 9);  // C->A lasts 2 s: t = 0.125 ... 1.125
    EXPECT_EQ(segs[2].from, C);
    EXPECT_EQ(segs[2].to, A);
    EXPECT_EQ(segs[3].frames, 5);
}

TEST(Tweener, OvershootIsNotCarriedIntoTheNextSegment) {
    // A half-second segment in frames of 0.1875 s: 0.1875, 0.375, 0.5625 | 0.1875, ...
    Fixture f({{A, 0.f}, {B, 1.f}}, 0.5f, 0.f, true);
    f.runner->Play();
    f.Frames(1 + 4, 0.1875);  // the frame that ends the delay, then four steps
    std::vector<float> ts;
    for (auto& c : f.rec.calls)
        if (!c.set) ts.push_back(c.t);
    ASSERT_GE(ts.size(), 4u);
    EXPECT_FLOAT_EQ(ts[2], 1.125f);  // the last call of the segment is past 1
    EXPECT_FLOAT_EQ(ts[3], 0.375f);  // the next starts from 0, not from the 0.0625 s left over
    EXPECT_EQ(f.rec.calls.back().a, B);
}

TEST(Tweener, ZeroLengthSegmentsLastOneFrameAndReportInfinity) {
    struct Case {
        const char* name;
        std::vector<Keyframe<float>> keys;
        float duration;
    };
    const Case cases[] = {
        {"equal nTime", {{A, 0.4f}, {B, 0.4f}}, 3.f},
        {"zero duration", {{A, 0.f}, {B, 1.f}}, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.keys, c.duration, 0.f, true);
        f.runner->Play();
        f.Frames(6, 1.0 / 60);
        auto segs = f.rec.Segments();
        ASSERT_GE(segs.size(), 4u);
        for (auto& s : segs) EXPECT_EQ(s.frames, 1);
        EXPECT_EQ(segs[0].to, B);
        EXPECT_EQ(segs[1].to, A);
        for (auto& call : f.rec.calls) {
            if (call.set) continue;
            EXPECT_EQ(call.t, std::numeric_limits<float>::infinity());
        }
    }
}

TEST(Tweener, NoKeysMakeNoSequence) {
    Tweener<float> t({}, 1.f, 0.f, true);
    EXPECT_EQ(t.Loop(), nullptr);
    Tweener<float> one({{A, 0.f}}, 1.f, 0.f, true);
    EXPECT_NE(one.Loop(), nullptr);
}

TEST(Tweener, IsNotStartedUntilItsOwnerStartsIt) {
    Fixture f({{A, 0.f}, {B, 1.f}}, 1.f, 0.f, true);
    f.Frames(10, 1.0 / 60);
    EXPECT_TRUE(f.rec.calls.empty());
    f.runner->Play();
    f.Frames(2, 1.0 / 60);
    EXPECT_FALSE(f.rec.calls.empty());
    // Stopped by its owner, it never resumes.
    f.runner->StopSequence(f.runner->run);
    const size_t n = f.rec.calls.size();
    f.Frames(10, 1.0 / 60);
    EXPECT_EQ(f.rec.calls.size(), n);
}

TEST(Tweener, AFailingCallbackEndsThatRaisingOnlyAndTheAnimationGoesOn) {
    struct Thrower {
        int calls = 0;
        void Set(const float&) { ++calls, throw std::runtime_error("no target"); }
        void Move(const float&, const float&, float) { ++calls, throw 42; }
    } thrower;
    // Registered before the recorder: the recorder never hears a thing.
    Fixture g({{A, 0.f}, {B, 1.f}}, 1.f, 0.f, true);
    auto& tw = *g.runner->tween;
    tw.OnSetValue.Remove(Tweener<float>::SetValueDelegate::Of<&Recorder::Set>(&g.rec));
    tw.OnMoveValue.Remove(Tweener<float>::MoveValueDelegate::Of<&Recorder::Move>(&g.rec));
    tw.OnSetValue.Add(Tweener<float>::SetValueDelegate::Of<&Thrower::Set>(&thrower));
    tw.OnMoveValue.Add(Tweener<float>::MoveValueDelegate::Of<&Thrower::Move>(&thrower));
    tw.OnSetValue.Add(Tweener<float>::SetValueDelegate::Of<&Recorder::Set>(&g.rec));
    tw.OnMoveValue.Add(Tweener<float>::MoveValueDelegate::Of<&Recorder::Move>(&g.rec));
    g.runner->Play();
    g.Frames(10, 1.0 / 60);
    EXPECT_EQ(thrower.calls, 1 + 10);  // the set, then one move per frame
    EXPECT_TRUE(g.rec.calls.empty());

    // A tweener without callbacks plays silently.
    Fixture silent({{A, 0.f}, {B, 1.f}}, 1.f, 0.f, true);
    silent.runner->tween->OnSetValue.Remove(Tweener<float>::SetValueDelegate::Of<&Recorder::Set>(&silent.rec));
    silent.runner->tween->OnMoveValue.Remove(Tweener<float>::MoveValueDelegate::Of<&Recorder::Move>(&silent.rec));
    EXPECT_EQ(silent.runner->tween->OnMoveValue.Count(), 0);
    silent.runner->Play();
    silent.Frames(10, 1.0 / 60);
    EXPECT_TRUE(silent.engine.Time().frameCount == 10);
}

TEST(Tweener, EventsAddInOrderAndRemoveOneRegistrationOfTheSameReceiver) {
    std::vector<int> order;
    struct Tag {
        std::vector<int>* out;
        int id;
        void Hit(const float&) { out->push_back(id); }
    } one{&order, 1}, two{&order, 2};
    using D = Tweener<float>::SetValueDelegate;
    Tween::Event<D> e;
    e.Add(D::Of<&Tag::Hit>(&one));
    e.Add(D::Of<&Tag::Hit>(&two));
    e.Add(D::Of<&Tag::Hit>(&one));
    e.Raise(0.f);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));

    order.clear();
    e.Remove(D::Of<&Tag::Hit>(&one));  // one of the two registrations of `one`
    e.Raise(0.f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    order.clear();
    auto lambda = [&](const float&) { order.push_back(9); };
    e.Remove(D::Of(lambda));  // never registered: nothing goes
    e.Add(D::Of(lambda));
    e.Raise(0.f);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 9}));
}

// A raising calls every callback registered when it began exactly once, whatever the callbacks
// change meanwhile: three receivers 1, 2, 3, of which the first does something to the list.
TEST(Tweener, ARaisingCallsEveryCallbackRegisteredWhenItBeganOnce) {
    using D = Tweener<float>::SetValueDelegate;
    struct Tag {
        std::vector<int>* out;
        int id;
        std::function<void()> act;
        void Hit(const float&) {
            out->push_back(id);
            if (act) std::exchange(act, nullptr)();  // acts once, in the first raising
        }
    };
    struct Case {
        const char* what;
        std::function<void(Tween::Event<D>&, Tag (&)[4])> act;
        std::vector<int> first, second;
    };
    const Case cases[] = {
        {"removes itself", [](auto& e, auto& t) { e.Remove(D::Of<&Tag::Hit>(&t[0])); }, {1, 2, 3}, {2, 3}},
        {"removes the next", [](auto& e, auto& t) { e.Remove(D::Of<&Tag::Hit>(&t[1])); }, {1, 2, 3}, {1, 3}},
        {"removes two", [](auto& e, auto& t) {
             e.Remove(D::Of<&Tag::Hit>(&t[0]));
             e.Remove(D::Of<&Tag::Hit>(&t[1]));
         }, {1, 2, 3}, {3}},
        {"adds one", [](auto& e, auto& t) { e.Add(D::Of<&Tag::Hit>(&t[3])); }, {1, 2, 3}, {1, 2, 3, 4}},
        {"removes itself and raises again", [](auto& e, auto& t) {
             e.Remove(D::Of<&Tag::Hit>(&t[0]));
             e.Raise(0.f);  // begun after the removal: without the first
         }, {1, 2, 3, 2, 3}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> order;
        Tween::Event<D> e;
        Tag tags[4] = {{&order, 1, {}}, {&order, 2, {}}, {&order, 3, {}}, {&order, 4, {}}};
        tags[0].act = [&] { c.act(e, tags); };
        for (int i = 0; i < 3; ++i) e.Add(D::Of<&Tag::Hit>(&tags[i]));
        e.Raise(0.f);
        EXPECT_EQ(order, c.first);
        order.clear();
        e.Raise(0.f);
        EXPECT_EQ(order, c.second);
        EXPECT_EQ(e.Count(), static_cast<int>(c.second.size()));
    }
}

// ---- allocations -------------------------------------------------------------------------

struct Sink {
    float f = 0.f;
    Color c;
    Vec3 v{0.f};
    long calls = 0;
    void SetF(const float& x) { f = x, ++calls; }
    void MoveF(const float& a, const float& b, float t) { f = a + (b - a) * Tween::ClampTime(t), ++calls; }
    void SetC(const Color& x) { c = x, ++calls; }
    void MoveC(const Color& a, const Color& b, float t) { c = Color::Lerp(a, b, t), ++calls; }
    void SetV(const Vec3& x) { v = x, ++calls; }
    void MoveV(const Vec3& a, const Vec3& b, float t) { v = a + (b - a) * Tween::ClampTime(t), ++calls; }
};

struct Owner : Component {};

TEST(TweenerAllocations, RunningFramesAllocateNothing) {
    Log::Console(false);
    Engine engine;
    Sink sink;
    Owner* owner = engine.CreateObject("owner").AddComponent<Owner>();

    // The three value types, with segment changes every few frames (wrap and no wrap).
    Tweener<float> tf({{0.f, 0.f}, {1.f, 0.1f}, {0.5f, 0.3f}}, 1.f, 0.05f, false);
    Tweener<Color> tc({{Color(1, 0, 0, 1), 0.f}, {Color(0, 0, 1, 0), 0.2f}}, 1.f, 0.f, true);
    Tweener<Vec3> tv({{Vec3(0.f), 0.f}, {Vec3(1.f), 0.15f}, {Vec3(2.f), 0.15f}}, 1.f, 0.f, true);
    tf.OnSetValue.Add(Tweener<float>::SetValueDelegate::Of<&Sink::SetF>(&sink));
    tf.OnMoveValue.Add(Tweener<float>::MoveValueDelegate::Of<&Sink::MoveF>(&sink));
    tc.OnSetValue.Add(Tweener<Color>::SetValueDelegate::Of<&Sink::SetC>(&sink));
    tc.OnMoveValue.Add(Tweener<Color>::MoveValueDelegate::Of<&Sink::MoveC>(&sink));
    tv.OnSetValue.Add(Tweener<Vec3>::SetValueDelegate::Of<&Sink::SetV>(&sink));
    tv.OnMoveValue.Add(Tweener<Vec3>::MoveValueDelegate::Of<&Sink::MoveV>(&sink));

    // And the components that apply them, on a UI image and a transform.
    GameObject& ui = engine.CreateObject("ui");
    ui.SetActive(false);
    Image* image = ui.AddComponent<Image>();
    auto* colour = ui.AddComponent<Tween::ImageColorTween>();
    colour->keys = {{Color(1, 1, 1, 1), 0.f}, {Color(0, 0, 0, 0), 0.25f}};
    auto* fill = ui.AddComponent<Tween::ImageFillTween>();
    fill->keys = {{0.f, 0.f}, {1.f, 0.2f}};
    auto* rotation = ui.AddComponent<Tween::RotationTween>();
    rotation->keys = {{Vec3(0.f), 0.f}, {Vec3(0, 90, 0), 0.1f}};
    rotation->wrap = true;

    owner->StartSequence(std::move(*tf.Loop()));
    owner->StartSequence(std::move(*tc.Loop()));
    owner->StartSequence(std::move(*tv.Loop()));
    ui.SetActive(true);
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 60);  // past the delay and a few segments

    const long before = sink.calls;
    const Color colourBefore = image->color;
    long allocations = 0;
    {
        AllocationCounter::Scope scope;
        for (int i = 0; i < 600; ++i) engine.Frame(1.0 / 60);
        allocations = scope.Count();
    }

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(sink.calls - before, 3 * 600) << "every tweener stepped every frame";
    EXPECT_NE(image->color, colourBefore);
}

}  // namespace
