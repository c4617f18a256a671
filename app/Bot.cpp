#include "app/Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/PageReading.h"
#include "game/contestants/Characters.h"
#include "game/framework/menu/Page.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/data/Key.h"
#include "game/hazards/Cannon.h"
#include "game/hazards/FireGun.h"
#include "game/level/LevelManager.h"
#include "game/pages/LosePage.h"
#include "game/pages/MenuPage.h"
#include "game/pages/RewardFlight.h"
#include "game/pages/WinPage.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Prefs.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/ui/UI.h"
#include "game/player/PlayerControlle.h"
#include "game/player/PlayerMovment.h"

using namespace Platform;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;

namespace StopGo {
namespace {

// A stage that lasts longer than this means the bot cannot get past a screen.
constexpr double kStageLimitSeconds = 600.0;
// A play click that changed nothing is tried again after this long.
constexpr double kClickRetrySeconds = 2.0;

// Steering. The runner travels at twice its yaw, so a yaw of 12 degrees already drifts it
// sideways at 40% of its speed; asking for more only risks the finger running off the screen.
constexpr float kYawCapDegrees = 12.f;
constexpr float kYawPerMetre = 8.f;        // yaw asked for per unit of distance from the lane
// A finger moves at the same pace whatever the frame rate: the limits of one frame's turn and drag
// are given for a frame of 1/60 s and scaled to the frame's length.
constexpr float kTunedFrame = 1.f / 60.f;
constexpr float kMaxYawStep = 2.f;         // degrees of turn asked for in one frame of 1/60 s
constexpr float kMaxDragPixels = 60.f;     // one frame's drag, at 1/60 s
constexpr float kInitialGain = 1.f / 60.f; // degrees per pixel of drag before anything is seen
// How much of a new reading enters a running average in a frame of 1/60 s.
constexpr float kSpeedWeight = 0.2f;
constexpr float kStudentSpeedWeight = 0.3f;
constexpr float kFingerMargin = 12.f;      // pixels kept from the screen's edges
// The runner turns back straight for 0.2 s after every release, the play click's included: a drag
// in that time is undone, so the bot neither drags nor learns from one until it is over.
constexpr double kTurnBackSeconds = 0.25;
constexpr float kInitialRunSpeed = 5.f;

// Planning the lane.
constexpr float kLookAhead = 15.f;       // world units ahead the bot looks
constexpr float kLaneStep = 0.25f;
constexpr float kClearance = 0.3f;       // extra room kept around a hazard
constexpr float kSidewaysPerForward = 0.3f;  // how far sideways the runner gets per unit forward
constexpr float kObstacleCost = 100.f;   // knocked down and sent back: the worst
constexpr float kStudentCost = 40.f;     // a trip: slows the run
constexpr float kEnergyGain = 15.f;
constexpr float kMoveCost = 0.05f;       // per unit of sideways travel
constexpr float kDefaultHalfWidth = 0.35f;
constexpr float kDefaultCorridor = 4.f;  // half the course's width, when the runner does not say
// The guns at the far end shoot contestants from high up: a bullet on its way to one comes down low
// enough to hit a runner only over the last seventh of its flight, so it passes within about this
// much of the contestant's own column. Where the crowd's innermost columns leave room to steer
// beside the runner's line (at least kCrowdRoom), the bot keeps that far inside them.
constexpr float kCrowdMargin = 1.5f;
constexpr float kCrowdRoom = 1.5f;

// Timing the way past flames and cannon balls. The board's flip takes this long; its words change
// when it ends. A careful player keeps this much time and room clear of a flame's burning and a
// ball's passing (a phase's end is only ever seen a frame late), looks this many seconds ahead of
// a way on, and waits at most this long before running on.
constexpr float kFlipSeconds = 0.4f;
constexpr float kTimedMargin = 0.15f;
constexpr float kTimedClearance = 0.3f;
constexpr float kTimedStep = 0.05f;
constexpr float kTimedHorizon = 2.5f;
constexpr float kLongestWait = 3.f;
constexpr float kWaitStep = 0.1f;
constexpr float kBallLifetime = 3.5f;   // a ball is gone this long after it was fired
constexpr float kBallSlowdown = 0.85f;  // a rolling ball gets at least this share of its way
constexpr float kStillBall = 0.5f;      // slower than this a ball has not been pushed yet

const std::string kGreen = "GREEN LIGHT";

bool Overlaps(float ax0, float ax1, float az0, float az1, float bx0, float bx1, float bz0, float bz1) {
    return ax1 >= bx0 && ax0 <= bx1 && az1 >= bz0 && az0 <= bz1;
}

// Whether a flame gun burns `t` seconds from now, by its phase and its phase lengths.
bool BurningAt(const FireGun& gun, float t) {
    bool burning = gun.fireState == FireState::Fire;
    float left = gun.timeHolder - gun.counter;
    if (t < left) return burning;
    t -= left;
    // A gun with a phase of no length flickers every frame: as good as burning all along.
    if (gun.fireTime <= 0.f || gun.holdTime <= 0.f) return true;
    for (int i = 0; i < 64; ++i) {
        burning = !burning;
        const float length = burning ? gun.fireTime : gun.holdTime;
        if (t < length) return burning;
        t -= length;
    }
    return true;
}

bool IsMenuPage(Component* c) { return dynamic_cast<MenuPage*>(c) != nullptr; }
bool IsWinPage(Component* c) { return dynamic_cast<WinPage*>(c) != nullptr; }
bool IsLosePage(Component* c) { return dynamic_cast<LosePage*>(c) != nullptr; }

// The runner's x once it has gone `ahead` forward on its way from `x` to `lane`, which it reaches
// after `reach`.
float XAt(float x, float lane, float reach, float ahead) {
    if (ahead >= reach || reach <= 0.f) return lane;
    return x + (lane - x) * (std::max(ahead, 0.f) / reach);
}

float SignedYaw(const Transform& t) { return Math::DeltaAngle(0.f, t.EulerAngles().y); }

// The weight of a new reading in a frame of `dt` seconds, for a running average that is given
// `weight` per frame of 1/60 s: the average forgets at the same pace at any frame rate.
float AverageWeight(float weight, float dt) { return 1.f - std::pow(1.f - weight, dt / kTunedFrame); }

}  // namespace

std::string FormatOutcome(const LevelOutcome& o) {
    char line[160];
    std::snprintf(line, sizeof line, "level %d scene %d: %s after %.1f s, reward %d coins, wallet %d", o.shownLevel,
                  o.scene, o.won ? "won" : "lost", o.seconds, o.reward, o.wallet);
    return line;
}

Bot& Bot::Attach(Engine& engine, BotKind kind, int levels, std::function<void(const LevelOutcome&)> report) {
    InputSystem* input = InputSystem::Of(engine);
    if (!input) {
        engine.InstallInput(std::make_unique<InputSystem>(std::make_unique<ScriptedPointer>()));
        input = InputSystem::Of(engine);
    }
    if (!ScriptedPointer::Of(engine)) input->SetSource(std::make_unique<ScriptedPointer>());

    GameObject& holder = engine.CreateObject("Bot");
    engine.DontDestroyOnLoad(&holder);
    Bot& bot = *holder.AddComponent<Bot>();
    bot.m_pointer = ScriptedPointer::Of(engine);
    bot.m_kind = kind;
    bot.m_levels = levels;
    bot.m_report = std::move(report);
    bot.m_stageSince = engine.Time().unscaledTime;
    const Ref<Bot> self(&bot);
    bot.m_sceneLoadedListener = engine.sceneLoaded.Add([self](Scene) {
        if (Bot* b = self.Get()) {
            ++b->m_sceneLoads;
            b->m_levelFound = false;
            b->m_buttonsGatheredAt = -1.0;
        }
    });
    return bot;
}

void Bot::OnDestroy() {
    if (m_sceneLoadedListener) Engine::Current().sceneLoaded.Remove(m_sceneLoadedListener);
    m_sceneLoadedListener = 0;
}

void Bot::LateUpdate() {
    if (m_stage == Stage::Done || !m_pointer) return;
    if (Engine::Current().Time().unscaledTime - m_stageSince > kStageLimitSeconds) {
        static const char* const names[] = {"the main menu", "the level to start", "the level to end",
                                            "the end page", "the next level to load", ""};
        Fail(std::string("gave up waiting for ") + names[static_cast<int>(m_stage)]);
        return;
    }
    Step();
}

void Bot::Enter(Stage stage) {
    m_stage = stage;
    m_stageSince = Engine::Current().Time().unscaledTime;
}

void Bot::Fail(const std::string& why) {
    m_failure = why;
    Log::Warning("bot: " + why);
    Release();
    Enter(Stage::Done);
    Engine::Current().Quit();
}

void Bot::Step() {
    Engine& engine = Engine::Current();
    const double now = engine.Time().unscaledTime;
    if (!m_levelFound) FindLevel();
    switch (m_stage) {
        case Stage::WaitMenu: {
            if (!MenuReady()) return;
            Vec2 play;
            if (!FindButton("Play", IsMenuPage, play)) return;
            const MenuPage* menu = m_menu.Get();
            if (!menu->LevelText || !LastNumber(menu->LevelText->text, m_outcome.shownLevel)) {
                Fail("the main menu shows no level number");
                return;
            }
            m_outcome.scene = engine.ActiveScene().buildIndex;
            Click(play);
            Enter(Stage::Starting);
            return;
        }
        case Stage::Starting:
            if (GameStarted()) {
                m_playStart = now;
                Enter(Stage::Playing);
                m_havePrev = false;
            } else if (now - m_stageSince > kClickRetrySeconds) {
                Enter(Stage::WaitMenu);  // the click missed; look again
            }
            return;
        case Stage::Playing: {
            const bool won = Showing(m_win.Get());
            if (won || Showing(m_lose.Get())) {
                m_outcome.won = won;
                m_outcome.seconds = now - m_playStart;
                Release();
                Enter(Stage::Ending);
                return;
            }
            PlayStep();
            return;
        }
        case Stage::Ending: {
            const Page* page = m_outcome.won ? static_cast<const Page*>(m_win.Get()) : m_lose.Get();
            if (!Settled(page) || !PagesSettled()) return;
            Vec2 next;
            if (!FindButton(m_outcome.won ? "Continue" : "Retry", m_outcome.won ? IsWinPage : IsLosePage, next))
                return;
            m_outcome.reward = 0;
            if (m_outcome.won) {
                // The reward is read as a player reads it, once its count-up has ended.
                if (const RewardFlight* flight = m_win->GetComponent<RewardFlight>(); flight && flight->Counting()) return;
                const WinPage* win = m_win.Get();
                if (!win->coinsText || !LastNumber(win->coinsText->text, m_outcome.reward)) {
                    Fail("the win page shows no reward");
                    return;
                }
            }
            m_outcome.wallet = Prefs::GetInt(Key::Coins, 0);
            ++m_played;
            if (m_report) m_report(m_outcome);
            // Move on from the last level too, so that the store and the analytics hold what
            // leaving the end page means (a win is reported when its page is left).
            Click(next);
            m_clickTime = now;
            m_loadsAtLeave = m_sceneLoads;
            Enter(Stage::Leaving);
            return;
        }
        case Stage::Leaving:
            if (m_sceneLoads == m_loadsAtLeave) {
                // A click that changed nothing (the page still up, no load begun) is tried again.
                const Page* page = m_outcome.won ? static_cast<const Page*>(m_win.Get()) : m_lose.Get();
                Vec2 next;
                if (now - m_clickTime > kClickRetrySeconds && Settled(page) &&
                    FindButton(m_outcome.won ? "Continue" : "Retry", m_outcome.won ? IsWinPage : IsLosePage, next)) {
                    Click(next);
                    m_clickTime = now;
                }
                return;
            }
            if (m_levels > 0 && m_played >= m_levels) {
                Enter(Stage::Done);
                engine.Quit();
                return;
            }
            Enter(Stage::WaitMenu);
            return;
        case Stage::Done: return;
    }
}

// ---- screens ------------------------------------------------------------------------------------

void Bot::FindLevel() {
    Engine& engine = Engine::Current();
    m_menu = engine.FindObjectOfType<MenuPage>(true);
    m_win = engine.FindObjectOfType<WinPage>(true);
    m_lose = engine.FindObjectOfType<LosePage>(true);
    m_light = engine.FindObjectOfType<LevelManager>(true);
    m_runner = engine.FindObjectOfType<PlayerControlle>(true);

    // Everything on the course the runner reacts to is tagged on the object that carries its
    // collider: that is what the runner touches.
    m_hazards.clear();
    m_flames.clear();
    m_cannons.clear();
    m_cannonCounts.clear();
    m_balls.clear();
    m_waitReleasedAt = -1.0;
    m_boardCount = 0.f;
    m_boardFlipping = false;
    m_boardFlips = 0;
    // A flame and a cannon ball are timed, not steered round: they come and go.
    std::vector<const Collider*> flames;
    for (FireGun* gun : engine.FindObjectsOfType<FireGun>(true)) {
        m_flames.emplace_back(gun);
        if (const Collider* c = gun->collider.Get()) flames.push_back(c);
    }
    for (Cannon* cannon : engine.FindObjectsOfType<Cannon>(true)) {
        m_cannons.emplace_back(cannon);
        m_cannonCounts.push_back(cannon->counter);
    }
    FindBalls();
    for (Collider* c : engine.FindObjectsOfType<Collider>(true)) {
        const GameObject& o = c->gameObject();
        if (std::find(flames.begin(), flames.end(), c) != flames.end()) continue;
        if (const Rigidbody* body = o.GetComponent<Rigidbody>(); body && !body->IsKinematic()) continue;
        Hazard h;
        if (o.CompareTag("obstacle")) h.kind = Hazard::Kind::Obstacle;
        else if (o.CompareTag("Student")) h.kind = Hazard::Kind::Student;
        else if (o.CompareTag("Energy")) h.kind = Hazard::Kind::Energy;
        else continue;
        h.collider = c;
        m_hazards.push_back(h);
    }
    // The course's edges are where the runner stops going sideways; its width is its body's.
    m_corridorMin = -kDefaultCorridor;
    m_corridorMax = kDefaultCorridor;
    m_runnerHalfWidth = kDefaultHalfWidth;
    // A new runner: what was learnt of the last one's steering is learnt again (a yaw limit seen
    // once would otherwise only ever shrink, level after level).
    m_gain = 0.f;
    m_havePrev = false;
    if (PlayerControlle* runner = m_runner.Get()) {
        if (PlayerMovment* m = runner->playerMovement.Get()) {
            m_corridorMin = m->min;
            m_corridorMax = m->max;
        }
        if (auto* capsule = runner->GetComponent<CapsuleCollider>())
            m_runnerHalfWidth = capsule->Radius() * std::abs(runner->transform().LossyScale().x);
        m_targetX = runner->transform().Position().x;
        // Out of the crowd's lanes, on either side of the runner's start.
        const float start = m_targetX;
        float clearMin = m_corridorMin, clearMax = m_corridorMax;
        for (Characters* c : engine.FindObjectsOfType<Characters>(true)) {
            const float x = c->transform().Position().x;
            if (x > start) clearMax = std::min(clearMax, x - kCrowdMargin);
            if (x < start) clearMin = std::max(clearMin, x + kCrowdMargin);
        }
        if (clearMax >= start + kCrowdRoom) m_corridorMax = clearMax;
        if (clearMin <= start - kCrowdRoom) m_corridorMin = clearMin;
    }
    m_levelFound = engine.ActiveScene().buildIndex >= 1;
}

bool Bot::MenuReady() {
    Engine& engine = Engine::Current();
    // The first scene only holds the screens; the menu counts once a level stands behind it.
    if (engine.ActiveScene().buildIndex < 1 || !m_light) return false;
    return Settled(m_menu.Get()) && PagesSettled();
}

bool Bot::GameStarted() const { return MenuLeft(m_menu.Get()); }

void Bot::GatherButtons() {
    m_buttons.clear();
    for (Button* b : Engine::Current().FindObjectsOfType<Button>(true)) m_buttons.emplace_back(b);
    m_buttonsGatheredAt = Engine::Current().Time().unscaledTime;
    ++m_buttonSearches;
}

bool Bot::FindButton(const char* op, bool (*isTarget)(Component*), Vec2& centre) {
    if (m_buttonsGatheredAt < 0.0) GatherButtons();
    if (FindGatheredButton(op, isTarget, centre)) return true;
    // A button made after the gathering: look again now and then.
    if (Engine::Current().Time().unscaledTime - m_buttonsGatheredAt < kClickRetrySeconds) return false;
    GatherButtons();
    return FindGatheredButton(op, isTarget, centre);
}

bool Bot::FindGatheredButton(const char* op, bool (*isTarget)(Component*), Vec2& centre) const {
    EventSystem* events = EventSystem::Of(Engine::Current());
    if (!events) return false;
    for (const Ref<Button>& ref : m_buttons) {
        Button* button = ref.Get();
        if (!button || !button->IsActiveAndEnabled() || !button->interactable) continue;
        bool bound = false;
        for (const Event::Bound& b : button->onClick.bound)
            if (b.op && b.op->name == op && isTarget(b.target.Get())) bound = true;
        if (!bound) continue;
        const RectTransform* rect = button->GetComponent<RectTransform>();
        if (!rect) continue;
        const Vec2 c = rect->ScreenRect().Center();
        if (c.x < 0.f || c.y < 0.f || c.x > Screen::Width() || c.y > Screen::Height()) continue;
        // Only what a finger there would really press: nothing else may lie on top of it.
        if (FindHandlerInParents<IPointerClickHandler>(events->Raycast(c)) != &button->gameObject()) continue;
        centre = c;
        return true;
    }
    return false;
}

bool Bot::FindFreePoint(Vec2& point) const {
    EventSystem* events = EventSystem::Of(Engine::Current());
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    // Low in the middle first, where a thumb rests, then further out.
    static const Vec2 candidates[] = {{0.5f, 0.3f}, {0.5f, 0.4f}, {0.5f, 0.2f}, {0.5f, 0.5f},
                                      {0.5f, 0.6f}, {0.35f, 0.35f}, {0.65f, 0.35f}, {0.5f, 0.7f}};
    for (const Vec2& c : candidates) {
        const Vec2 p{c.x * w, c.y * h};
        GameObject* hit = events ? events->Raycast(p) : nullptr;
        if (!FindHandlerInParents<IPointerClickHandler>(hit) && !FindHandlerInParents<IPointerDownHandler>(hit)) {
            point = p;
            return true;
        }
    }
    return false;
}

void Bot::Click(Vec2 point) { m_pointer->Click(point); }

void Bot::Press(Vec2 point) {
    if (m_holding) return;
    m_pointer->Press(point);
    m_holding = true;
    m_finger = point;
    m_lastDx = 0.f;
}

void Bot::Release() {
    if (!m_holding) return;
    m_pointer->Release();
    m_holding = false;
    m_lastDx = 0.f;
}

// ---- play ----------------------------------------------------------------------------------------

void Bot::PlayStep() {
    if (m_kind == BotKind::Idle) return;  // it pressed play; that was all
    if (m_kind == BotKind::Reckless) {
        // Down from the start of the level, and never let go until it is over.
        Vec2 p;
        if (!m_holding && FindFreePoint(p)) Press(p);
        return;
    }
    const LevelManager* light = m_light.Get();
    PlayerControlle* runner = m_runner.Get();
    if (!light || !runner) return;
    TrackHazards(Time::DeltaTime());
    TrackTimedHazards();
    // Run only while the board reads green: the red words come a second before the watch begins.
    const bool green = light->text && light->text->text == kGreen;
    if (!green) {
        Release();
        m_havePrev = false;
        return;
    }
    // Stand before a flame or a ball's path until the way on is clear (a player who does not watch
    // them, the straight bot, runs into them).
    if (m_kind == BotKind::Win && WaitForTimedHazards(Time::DeltaTime())) {
        if (m_holding) m_waitReleasedAt = Engine::Current().Time().unscaledTime;
        Release();
        m_havePrev = false;
        return;
    }
    if (!m_holding) {
        Vec2 p;
        if (FindFreePoint(p)) Press(p);
        m_havePrev = false;
        return;
    }
    if (m_kind == BotKind::Straight) return;  // held still where it was pressed: no drag
    Steer(Time::DeltaTime());
}

void Bot::Steer(float dt) {
    const Transform& t = m_runner->transform();
    const Vec3 pos = t.Position();
    const float yaw = SignedYaw(t);
    const double now = Engine::Current().Time().unscaledTime;
    if (m_gain <= 0.f) {
        m_gain = kInitialGain;
        m_yawCap = kYawCapDegrees;
        m_runSpeed = kInitialRunSpeed;
    }

    // Learn from what last frame's drag did. Only clean frames count: running, and with no turn back
    // under way.
    const bool turningBack = now - m_playStart < kTurnBackSeconds ||
                             (m_waitReleasedAt >= 0.0 && now - m_waitReleasedAt < kTurnBackSeconds);
    bool running = true;  // until seen otherwise
    if (m_havePrev && dt > 0.f) {
        const float dz = pos.z - m_prevPos.z;
        running = dz > 1e-4f;
        if (running) m_runSpeed += AverageWeight(kSpeedWeight, dt) * (dz / dt - m_runSpeed);
        const float dyaw = Math::DeltaAngle(m_prevYaw, yaw);
        if (running && !turningBack && std::abs(m_lastDx) >= 1.f) {
            if (dyaw * m_lastDx > 0.f && std::abs(dyaw) > 1e-3f) {
                // A turn cut short by the per-frame limit reads low, never high: keep the largest.
                m_gain = std::max(m_gain, dyaw / m_lastDx);
            } else if (std::abs(dyaw) < 1e-3f && std::abs(yaw) > 1.f && yaw * m_lastDx > 0.f) {
                // Pushed and nothing turned: the runner is at its yaw limit.
                m_yawCap = std::max(1.f, std::min(m_yawCap, std::abs(yaw) - 0.5f));
            }
        }
    }
    m_prevPos = pos;
    m_prevYaw = yaw;
    m_havePrev = true;

    m_targetX = PlanLane(pos.x, pos.z);
    // Knocked down, across the line or not yet off: a drag would only move the finger.
    if (turningBack || !running) {
        m_lastDx = 0.f;
        return;
    }
    const float wantYaw = std::clamp(kYawPerMetre * (m_targetX - pos.x), -m_yawCap, m_yawCap);
    const float frames = dt / kTunedFrame;
    const float turn = std::clamp(wantYaw - yaw, -kMaxYawStep * frames, kMaxYawStep * frames);
    float dx = turn / m_gain;
    dx = std::clamp(dx, -kMaxDragPixels * frames, kMaxDragPixels * frames);
    const float w = static_cast<float>(Screen::Width());
    const float fingerX = std::clamp(m_finger.x + dx, kFingerMargin, w - kFingerMargin);
    dx = fingerX - m_finger.x;
    if (std::abs(dx) < 0.25f) {
        m_lastDx = 0.f;
        return;
    }
    m_finger.x = fingerX;
    m_pointer->Move(m_finger);
    m_lastDx = dx;
}

void Bot::FootprintOf(const Collider& c, Footprint& out) {
    const Transform& t = c.transform();
    const Vec3 centre = t.TransformPoint(c.Center());
    const ColliderShape s = c.Shape();
    const Vec3 scale = glm::abs(t.LossyScale());
    Vec3 half;
    switch (s.kind) {
        case ColliderShape::Box: half = s.size * 0.5f * scale; break;
        case ColliderShape::Sphere: half = Vec3(s.radius * std::max({scale.x, scale.y, scale.z})); break;
        case ColliderShape::Capsule: {
            const int axis = std::clamp(s.direction, 0, 2);
            float across = 0.f;
            for (int i = 0; i < 3; ++i)
                if (i != axis) across = std::max(across, scale[i]);
            half = Vec3(s.radius * across);
            half[axis] = std::max(half[axis], s.height * 0.5f * scale[axis]);
            break;
        }
    }
    const glm::mat3 r = glm::mat3_cast(t.Rotation());
    const float ex = std::abs(r[0][0]) * half.x + std::abs(r[1][0]) * half.y + std::abs(r[2][0]) * half.z;
    const float ez = std::abs(r[0][2]) * half.x + std::abs(r[1][2]) * half.y + std::abs(r[2][2]) * half.z;
    out = {centre.x - ex, centre.x + ex, centre.z - ez, centre.z + ez, centre.x};
}

void Bot::TrackHazards(float dt) {
    // Where each one stands this frame, and how fast each walking student is crossing.
    for (Hazard& h : m_hazards) {
        const Collider* c = h.collider.Get();
        h.live = c && c->IsActiveAndEnabled() && c->InWorld();
        if (!h.live) continue;
        FootprintOf(*c, h.now);
        if (h.kind == Hazard::Kind::Student && h.seen && dt > 0.f)
            h.vx += AverageWeight(kStudentSpeedWeight, dt) * ((h.now.cx - h.lastX) / dt - h.vx);
        h.lastX = h.now.cx;
        h.seen = true;
    }
}

void Bot::FindBalls() {
    m_balls.clear();
    for (Rigidbody* body : Engine::Current().FindObjectsOfType<Rigidbody>()) {
        const GameObject& o = body->gameObject();
        if (body->IsKinematic() || !o.CompareTag("obstacle")) continue;
        const auto* sphere = o.GetComponent<SphereCollider>();
        if (!sphere) continue;
        const Vec3 scale = glm::abs(o.transform().LossyScale());
        m_balls.push_back({Ref<Rigidbody>(body), sphere->Radius() * std::max({scale.x, scale.y, scale.z})});
        m_ballMass = body->Mass();
        m_ballRadius = m_balls.back().radius;
    }
}

void Bot::TrackTimedHazards() {
    // A cannon whose count went down has just fired: its ball is there to be seen now.
    bool shot = false;
    for (size_t i = 0; i < m_cannons.size(); ++i)
        if (const Cannon* cannon = m_cannons[i].Get()) {
            shot = shot || cannon->counter < m_cannonCounts[i];
            m_cannonCounts[i] = cannon->counter;
        }
    if (shot) FindBalls();
    // The board: a count gone down is a flip begun; the words changing is its end.
    if (const LevelManager* light = m_light.Get(); light && light->text) {
        if (light->counter < m_boardCount) {
            m_boardFlipping = true;
            ++m_boardFlips;
            m_boardWords = light->text->text;
        } else if (m_boardFlipping && light->text->text != m_boardWords) {
            m_boardFlipping = false;
        }
        m_boardCount = light->counter;
    }
    if (const PlayerControlle* runner = m_runner.Get()) {
        m_runnerZ = runner->transform().Position().z;
        const PlayerMovment* m = runner->playerMovement.Get();
        m_speedNow = m && m->movingSpeed > 0.f ? m->movingSpeed : std::max(m_runSpeed, 1.f);
    }
}

bool Bot::GreenAt(float t) const {
    const LevelManager* light = m_light.Get();
    if (!light || !light->text) return false;
    const bool greenNow = light->text->text == kGreen;
    if (t <= 0.f) return greenNow;
    if (!greenNow && light->text->text != "RED LIGHT") return false;  // the clock's end: over
    // The phase begun by the last flip, and when that flip began: the words change as a flip ends.
    const bool phaseGreen = greenNow != m_boardFlipping;
    float start = -light->counter;
    bool green = phaseGreen;
    for (int i = 0; i < 64; ++i) {
        const float length = green ? light->greenLightTime : light->redLightTime;
        if (length <= 0.f) return false;
        if (t < start + length) {
            // Before the level's first flip the board reads green from the start.
            if (t < start + kFlipSeconds && (i > 0 || m_boardFlips > 0)) return !green;
            return green;
        }
        start += length;
        green = !green;
    }
    return false;
}

bool Bot::TouchesTimedHazard(float t, float xLo, float xHi, float z, float slack) const {
    // A long frame hides as much of a phase's end and of the runner's way along the course: keep
    // that much more clear.
    const float frame = Time::DeltaTime();
    const float cx = kTimedClearance * slack, cz = (kTimedClearance + m_speedNow * frame) * slack;
    const float margin = (kTimedMargin + frame) * slack;
    const float rx0 = xLo - cx, rx1 = xHi + cx;
    const float rz0 = z - m_runnerHalfWidth - cz, rz1 = z + m_runnerHalfWidth + cz;
    for (const Ref<FireGun>& ref : m_flames) {
        const FireGun* gun = ref.Get();
        const Collider* col = gun ? gun->collider.Get() : nullptr;
        if (!col || !gun->IsActiveAndEnabled()) continue;
        Footprint f;
        FootprintOf(*col, f);
        if (!Overlaps(rx0, rx1, rz0, rz1, f.x0, f.x1, f.z0, f.z1)) continue;
        if (BurningAt(*gun, t) || BurningAt(*gun, t + margin) || BurningAt(*gun, std::max(0.f, t - margin)))
            return true;
    }
    // A ball from `from` at `velocity`, `tau` seconds after it was there: where it may be, with a
    // ball's slowing as it rolls and the time margin.
    const auto ballTouches = [&](Vec3 from, Vec3 velocity, float tau, float radius) {
        const Vec3 a = from + velocity * (std::max(0.f, tau - margin) * kBallSlowdown);
        const Vec3 b = from + velocity * (tau + margin);
        return Overlaps(rx0, rx1, rz0, rz1, std::min(a.x, b.x) - radius, std::max(a.x, b.x) + radius,
                        std::min(a.z, b.z) - radius, std::max(a.z, b.z) + radius);
    };
    const float mass = m_ballMass > 0.f ? m_ballMass : 1.f;
    for (const Ball& ball : m_balls) {
        const Rigidbody* body = ball.body.Get();
        if (!body || !body->IsActiveAndEnabled()) continue;
        const Vec3 p = body->transform().Position();
        Vec3 v = body->Velocity();
        if (glm::length(v) < kStillBall) {
            // Just fired and not pushed yet: it leaves as its cannon pushes it.
            for (const Ref<Cannon>& cref : m_cannons)
                if (const Cannon* cannon = cref.Get())
                    if (const Transform* muzzle = cannon->shootPos.GetTransform();
                        muzzle && glm::distance(muzzle->Position(), p) < 1.f)
                        v = cannon->shootDirection * (cannon->force / mass);
        }
        if (ballTouches(p, v, t, ball.radius)) return true;
    }
    for (const Ref<Cannon>& ref : m_cannons) {
        const Cannon* cannon = ref.Get();
        if (!cannon || !cannon->IsActiveAndEnabled() || cannon->rateTime <= 0.f) continue;
        const Transform* muzzle = cannon->shootPos.GetTransform();
        if (!muzzle) continue;
        const Vec3 from = muzzle->Position();
        // Far down the course or behind: nothing it fires comes near.
        if (from.z < z - 6.f || from.z > z + kLookAhead + 6.f) continue;
        const Vec3 v = cannon->shootDirection * (cannon->force / mass);
        for (float shot = cannon->rateTime - cannon->counter; shot <= t + margin; shot += cannon->rateTime) {
            const float tau = t - shot;
            if (tau > kBallLifetime) continue;
            if (ballTouches(from, v, std::max(tau, 0.f), m_ballRadius)) return true;
        }
    }
    return false;
}

bool Bot::MeetsTimedHazard(float run, float stand, float xLo, float xHi, float slack) const {
    // The frames already given to running are run as they are; from there on in steps.
    float z = m_runnerZ + (GreenAt(0.f) ? m_speedNow * run : 0.f);
    const float horizon = run + stand + kTimedHorizon;
    for (float t = run; t <= horizon; t += kTimedStep) {
        if (TouchesTimedHazard(t, xLo, xHi, z, slack)) return true;
        if (t >= run + stand && GreenAt(t)) z += m_speedNow * kTimedStep;
    }
    return false;
}

bool Bot::WaitForTimedHazards(float dt) const {
    if (m_flames.empty() && m_cannons.empty()) return false;
    const PlayerControlle* runner = m_runner.Get();
    if (!runner) return false;
    const float x = runner->transform().Position().x;
    const float xLo = std::min(x, m_targetX) - m_runnerHalfWidth, xHi = std::max(x, m_targetX) + m_runnerHalfWidth;
    // What the finger does now shows a frame later: standing now is one more frame of running,
    // running on at least two. With room and time to spare first; where that leaves no way (the
    // runner stood still by a red phase close to a flame), with none.
    for (float slack : {1.f, 0.f}) {
        for (float stand = 0.f; stand <= kLongestWait; stand += kWaitStep)
            if (!MeetsTimedHazard(2.f * dt, stand, xLo, xHi, slack)) return false;
        for (float stand = kWaitStep; stand <= kLongestWait; stand += kWaitStep)
            if (!MeetsTimedHazard(dt, stand, xLo, xHi, slack)) return true;
    }
    // Nothing clears it: better past it than standing in its way.
    return false;
}

float Bot::PlanLane(float x, float z) const {
    const float lo = m_corridorMin, hi = m_corridorMax;
    const float speed = std::max(m_runSpeed, 1.f);
    float best = x, bestCost = std::numeric_limits<float>::max();
    float keepCost = std::numeric_limits<float>::max();
    const int lanes = static_cast<int>(std::floor((hi - lo) / kLaneStep)) + 1;
    for (int i = 0; i <= lanes; ++i) {
        const float lane = i == lanes ? m_targetX : lo + kLaneStep * static_cast<float>(i);
        if (lane < lo || lane > hi) continue;
        const float reach = std::abs(lane - x) / kSidewaysPerForward;  // forward distance to get there
        float cost = kMoveCost * std::abs(lane - x);
        for (const Hazard& h : m_hazards) {
            if (!h.live) continue;
            const Footprint& f = h.now;
            if (f.z1 < z - m_runnerHalfWidth || f.z0 > z + kLookAhead) continue;
            const float ahead = std::max(0.f, f.z0 - z);
            if (h.kind == Hazard::Kind::Energy) {
                if (ahead >= reach && std::abs(lane - f.cx) < (f.x1 - f.x0) * 0.5f + m_runnerHalfWidth)
                    cost -= kEnergyGain / (1.f + 0.2f * ahead);
                continue;
            }
            float x0 = f.x0, x1 = f.x1;
            if (h.kind == Hazard::Kind::Student) {
                // Where it will have walked by the time the runner gets there, and a little more.
                const float shift = h.vx * (ahead / speed);
                x0 = std::min(x0, x0 + shift) - kClearance;
                x1 = std::max(x1, x1 + shift) + kClearance;
            }
            x0 -= m_runnerHalfWidth + kClearance;
            x1 += m_runnerHalfWidth + kClearance;
            // Where the runner will be alongside it: at the lane, or still on its way there.
            const float atNear = XAt(x, lane, reach, ahead), atFar = XAt(x, lane, reach, f.z1 - z);
            const float pathLo = std::min(atNear, atFar), pathHi = std::max(atNear, atFar);
            if (pathHi >= x0 && pathLo <= x1)
                cost += (h.kind == Hazard::Kind::Obstacle ? kObstacleCost : kStudentCost) / (1.f + ahead);
        }
        if (i == lanes) {
            keepCost = cost;
        } else if (cost < bestCost) {
            bestCost = cost;
            best = lane;
        }
    }
    // Keep to the lane chosen before unless another is clearly better, so the runner does not weave.
    return keepCost <= bestCost + 0.5f ? m_targetX : best;
}

}  // namespace StopGo
