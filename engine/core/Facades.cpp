// The static facades game code reaches the current engine through.
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/core/Time.h"
#include "engine/render/Debug.h"
#include "engine/render/internal/RenderState.h"
#include "engine/store/Analytics.h"
#include "engine/store/Prefs.h"

namespace Platform {

namespace {
// Built on the first call, so code that runs before there is an engine can already use it. It has
// two readers: RenderState::Current() while no engine is current, and ForNewEngine() as the source
// of its values.
RenderState& StartState() {
    static RenderState start;
    return start;
}
}  // namespace

// Counts up before returning, so the first stamp is 1. One counter serves the whole process,
// whichever engine asks.
uint32_t RenderState::NextStamp() {
    static uint32_t stamp = 0;
    return ++stamp;
}
// Only the screen size, the point scale and the global vectors and floats carry over from the
// start state; the rest keeps its defaults. A new field that must outlast the change to a new
// engine has to be added here.
RenderState RenderState::ForNewEngine() {
    const RenderState& start = StartState();
    RenderState s;
    // A fresh stamp, so two engines don't begin with the same draws version, as they would with
    // the default.
    s.draws.version = NextStamp();
    s.screenWidth = start.screenWidth;
    s.screenHeight = start.screenHeight;
    s.pixelsPerPoint = start.pixelsPerPoint;
    s.vectors = start.vectors;
    s.floats = start.floats;
    return s;
}
// What is set through this while no engine is current lands in the start state, and ForNewEngine()
// hands on the fields it takes. Once an engine is current, changes stay in that engine's own
// state.
RenderState& RenderState::Current() { return Engine::HasCurrent() ? Engine::Current().Render() : StartState(); }

float Time::DeltaTime() {
    const TimeState& t = Engine::Current().Time();
    // With the default 0.02 step and a 1/60 s frame at scale 1, a physics step reads 0.02 and
    // frame code about 0.0167, so the same movement code suits both.
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::UnscaledDeltaTime() { return Engine::Current().Time().unscaledDeltaTime; }
float Time::FixedDeltaTime() { return Engine::Current().Time().fixedDeltaTime; }
float Time::TimeScale() { return Engine::Current().Time().timeScale; }
void Time::TimeScale(float s) { Engine::Current().Time().timeScale = s < 0.f ? 0.f : s; }
double Time::Now() { return Engine::Current().Time().time; }
uint64_t Time::FrameCount() { return Engine::Current().Time().frameCount; }

void Debug::DrawLine(const Vec3& from, const Vec3& to, const Color& color) {
    Engine& e = Engine::Current();
    if (e.drawDebugShapes) e.debugLines.push_back({from, to, color});
}
bool Debug::DrawShapes() { return Engine::Current().drawDebugShapes; }
// Turning this off stops new lines but leaves those already gathered in the list.
void Debug::DrawShapes(bool on) { Engine::Current().drawDebugShapes = on; }
// Hands out the engine's own list, so a later DrawLine may invalidate iterators into it.
const std::vector<DebugLine>& Debug::Lines() { return Engine::Current().debugLines; }

int Application::TargetFrameRate() { return Engine::Current().targetFrameRate; }
void Application::TargetFrameRate(int fps) { Engine::Current().targetFrameRate = fps; }
void Application::Quit() { Engine::Current().Quit(); }
int64_t Application::UtcNow() { return Engine::Current().utcNow(); }
void Application::DelayRealtime(int ms, std::function<void()> fn, Id owner) {
    Engine::Current().DelayRealtime(ms, std::move(fn), owner);
}

int Prefs::GetInt(std::string_view key, int d) { return Engine::Current().GetPrefs().GetInt(key, d); }
float Prefs::GetFloat(std::string_view key, float d) { return Engine::Current().GetPrefs().GetFloat(key, d); }
bool Prefs::HasKey(std::string_view key) { return Engine::Current().GetPrefs().HasKey(key); }
// Each single-key setter commits a batch of its own and drops the result. Put keys that must
// change together into one Batch and pass that to Commit.
void Prefs::SetInt(std::string_view key, int v) { Commit(PrefsStore::Batch().SetInt(key, v)); }
void Prefs::SetFloat(std::string_view key, float v) { Commit(PrefsStore::Batch().SetFloat(key, v)); }
void Prefs::DeleteKey(std::string_view key) { Commit(PrefsStore::Batch().DeleteKey(key)); }
bool Prefs::Commit(const PrefsStore::Batch& b) { return Engine::Current().GetPrefs().CommitOrKeep(b); }
bool Prefs::CommitNow(const PrefsStore::Batch& b) { return Engine::Current().GetPrefs().Commit(b); }
bool Prefs::SavingHeld() { return Engine::Current().GetPrefs().SavingHeld(); }

GameObject* Object::Instantiate(const Template& t, const Vec3& p, const Quat& r, Transform* parent) {
    return Engine::Current().Instantiate(t, p, r, parent);
}
GameObject* Object::Instantiate(const GameObject& o, const Vec3& p, const Quat& r, Transform* parent) {
    return Engine::Current().Instantiate(o, p, r, parent);
}
void Object::Destroy(GameObject* obj, float delay) { Engine::Current().Destroy(obj, delay); }
void Object::Destroy(Component* comp) { Engine::Current().Destroy(comp); }
void Object::DontDestroyOnLoad(GameObject* obj) { Engine::Current().DontDestroyOnLoad(obj); }
GameObject* Object::Find(std::string_view name) { return Engine::Current().Find(name); }
// Handing `visit` on copies two pointers, not the callable, which therefore has to outlive this
// call.
void Object::VisitComponents(bool includeInactive, FunctionRef<bool(Component&)> visit) {
    Engine::Current().VisitComponents(includeInactive, visit);
}

void AnalyticsEvents::GameStarted(std::string_view level) { Engine::Current().GetAnalytics().GameStarted(level); }
void AnalyticsEvents::GameFinished(bool completed, int score, std::string_view level) {
    Engine::Current().GetAnalytics().GameFinished(completed, score, level);
}

}  // namespace Platform
