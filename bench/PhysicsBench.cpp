// The cost of the physics step with crowds of box figures, as in a level: each figure is a runner
// with a main collider and body, plus a skeleton of 10 bones, each with a box collider, a body and
// (but the hips) a joint to its parent bone. Most figures are animated (bones kinematic with their
// colliders off) and moved by transform every frame; one in ten lies limp on the ground. The cost
// per figure should stay about flat from 60 to 6,000 figures. Bullet's allocations are counted
// through its allocator hook.
#include <benchmark/benchmark.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"

using namespace Platform;

namespace {

long g_bulletAllocs = 0;
void* CountingAlloc(size_t size) {
    ++g_bulletAllocs;
    return std::malloc(size);
}
void CountingFree(void* p) { std::free(p); }

// Sways its runner back and forth along the course by transform, as the run does.
struct Sway : Component {
    Vec3 origin{0.f};
    float phase = 0.f;
    void Update() override {
        phase += Time::DeltaTime();
        transform().Position(origin + Vec3(0.f, 0.f, std::sin(phase * 2.f)));
    }
};

void AddFigure(Engine& e, const Vec3& at, bool limp) {
    GameObject& root = e.CreateObject("Runner");
    root.transform().Position(at);
    auto* main = root.AddComponent<BoxCollider>();
    main->Size({0.6f, 1.8f, 0.4f});
    main->Center({0.f, 0.9f, 0.f});
    auto* mainBody = root.AddComponent<Rigidbody>();
    mainBody->FreezeRotation({true, true, true});
    struct Bone {
        int parent;
        Vec3 local, size, anchor;
    };
    static const Bone bones[] = {
        {-1, {0, 1.0f, 0}, {0.4f, 0.25f, 0.25f}, {0, 0, 0}},          // hips
        {0, {0, 0.35f, 0}, {0.4f, 0.4f, 0.25f}, {0, -0.2f, 0}},        // spine
        {1, {0, 0.4f, 0}, {0.25f, 0.25f, 0.25f}, {0, -0.15f, 0}},      // head
        {1, {-0.3f, 0.1f, 0}, {0.25f, 0.1f, 0.1f}, {0.12f, 0, 0}},     // upper arms
        {3, {-0.27f, 0, 0}, {0.25f, 0.09f, 0.09f}, {0.12f, 0, 0}},     // fore arms
        {1, {0.3f, 0.1f, 0}, {0.25f, 0.1f, 0.1f}, {-0.12f, 0, 0}},
        {5, {0.27f, 0, 0}, {0.25f, 0.09f, 0.09f}, {-0.12f, 0, 0}},
        {0, {-0.12f, -0.35f, 0}, {0.14f, 0.4f, 0.14f}, {0, 0.2f, 0}},  // thighs
        {0, {0.12f, -0.35f, 0}, {0.14f, 0.4f, 0.14f}, {0, 0.2f, 0}},
        {7, {0, -0.42f, 0}, {0.12f, 0.4f, 0.12f}, {0, 0.2f, 0}},       // shins
    };
    std::vector<GameObject*> made;
    for (const Bone& b : bones) {
        GameObject& o = e.CreateObject("Bone", b.parent < 0 ? &root : made[b.parent]);
        o.transform().LocalPosition(b.local);
        auto* c = o.AddComponent<BoxCollider>();
        c->Size(b.size);
        c->Enabled(limp);
        o.AddComponent<Rigidbody>()->IsKinematic(!limp);
        if (b.parent >= 0) {
            auto* j = o.AddComponent<CharacterJoint>();
            j->connectedBody = made[b.parent]->GetComponent<Rigidbody>();
            j->anchor = b.anchor;
        }
        made.push_back(&o);
    }
    if (limp) {
        // As the ragdoll switch leaves a limp character: main collider off, main body kinematic.
        main->Enabled(false);
        mainBody->UseGravity(false);
        mainBody->IsKinematic(true);
    } else {
        root.AddComponent<Sway>()->origin = at;
    }
}

void BM_PhysicsStepFigures(benchmark::State& state) {
    Log::Console(false);
    btAlignedAllocSetCustom(CountingAlloc, CountingFree);
    const int figures = static_cast<int>(state.range(0));
    Engine engine;
    engine.InstallPhysics(std::make_unique<BulletWorld>(figures * 3 + 1024));  // pools for every pair
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(figures))));
    const float spacing = 3.f;
    const float extent = perRow * spacing + 10.f;
    GameObject& ground = engine.CreateObject("Ground");
    ground.transform().Position({extent * 0.5f - 5.f, -0.5f, extent * 0.5f - 5.f});
    ground.AddComponent<BoxCollider>()->Size({extent, 1.f, extent});
    for (int i = 0; i < figures; ++i)
        AddFigure(engine, {(i % perRow) * spacing, 0.f, (i / perRow) * spacing}, i % 10 == 9);
    // Settle: runners land, limp figures fall and come to rest.
    for (int i = 0; i < 300; ++i) engine.Frame(0.02);

    auto* world = BulletWorld::Current();
    const long allocsBefore = g_bulletAllocs;
    for (auto _ : state) engine.Frame(0.02);  // one frame of one physics step
    const double steps = static_cast<double>(state.iterations());

    state.counters["figures"] = figures;
    state.counters["per_figure"] =
        benchmark::Counter(figures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["world_objects"] = world->CollisionObjectCount();
    state.counters["joints_active"] = world->ConstraintCount();
    state.counters["bullet_allocs_per_step"] = static_cast<double>(g_bulletAllocs - allocsBefore) / steps;
}
BENCHMARK(BM_PhysicsStepFigures)
    ->Arg(60)
    ->Arg(600)
    ->Arg(6000)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmark program's entry point (the build gives stopgo_bench none of its own).
