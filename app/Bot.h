#pragma once
// A bot that plays the game from start-up through its real screens, as a player would: it looks at
// what is on the screen (the pages, their buttons and texts, the board's words) and at the course
// (the runner, the obstacles, the walking students, the energy items), and it acts only by pressing,
// dragging and releasing the scripted pointer. It clicks a button at the centre of its rectangle on
// screen, and only once the button is the topmost thing there and no page is in the middle of a
// transition. After each level it reports what the player saw come of it, then goes on (continue on
// the win page, retry on the lose page) until it has played the levels asked for, and quits.
//
// It lives on a surviving object of its own, so that one per-frame step (after all other per-frame
// work, so it sees the frame as it will be drawn) serves headless runs and the window alike; what
// it does with the pointer takes effect in the next frame's input phase.
#include <functional>
#include <string>
#include <vector>

#include "app/BotKind.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace Platform {
class Engine;
class Button;
class Collider;
class Rigidbody;
class ScriptedPointer;
}  // namespace Platform
class Cannon;
class FireGun;
class MenuPage;
class WinPage;
class LosePage;
class LevelManager;
class PlayerControlle;

namespace StopGo {

// What one level came to, as the player saw it.
struct LevelOutcome {
    int shownLevel = 0;    // the number the main menu showed ("LEVEL n") when play was pressed
    int scene = 0;         // build index of the level's scene
    bool won = false;
    double seconds = 0.0;  // simulated seconds from the play click to the win or lose page coming on
    int reward = 0;        // the coins the win page shows; 0 when lost
    int wallet = 0;        // the stored coins once the end page is up
};

// "level 3 scene 3: won after 41.2 s, reward 205 coins, wallet 615"
std::string FormatOutcome(const LevelOutcome& outcome);

class Bot : public Platform::Component {
public:
    // Puts a bot on a new surviving object of `engine`. The engine's pointer becomes a scripted one
    // when it is not already (a window's mouse is set aside). `levels` <= 0 plays on without end;
    // otherwise the bot quits the game once that many levels are over and it has moved on from the
    // last one. `report` hears of each level as it ends.
    static Bot& Attach(Platform::Engine& engine, BotKind kind, int levels,
                       std::function<void(const LevelOutcome&)> report);

    BotKind Kind() const { return m_kind; }
    int LevelsPlayed() const { return m_played; }
    // How often the bot has gathered the buttons of the whole scene.
    int ButtonSearches() const { return m_buttonSearches; }
    // Set when the bot could not go on (a screen it cannot get past); the game is then quit.
    bool Failed() const { return !m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }

    void LateUpdate() override;
    void OnDestroy() override;

private:
    enum class Stage { WaitMenu, Starting, Playing, Ending, Leaving, Done };

    // A collider's footprint on the ground: its extent across and along the course, and its middle.
    struct Footprint {
        float x0 = 0.f, x1 = 0.f, z0 = 0.f, z1 = 0.f, cx = 0.f;
    };
    // Something on the course the runner should keep clear of, or run into (energy).
    struct Hazard {
        enum class Kind { Obstacle, Student, Energy } kind = Kind::Obstacle;
        Platform::Ref<Platform::Collider> collider;
        Footprint now;      // this frame
        bool live = false;  // there to be met this frame
        float lastX = 0.f;  // middle seen last frame, for a walking student's sideways speed
        float vx = 0.f;
        bool seen = false;
    };

    void Step();
    void Enter(Stage stage);
    void Fail(const std::string& why);

    // Screens.
    bool MenuReady();
    bool GameStarted() const;
    // The centre of the live, interactable button whose click calls `op` on a component accepted
    // by `isTarget`, when that button is the topmost thing under its centre.
    // The buttons are gathered once a scene (and again when none would do for a while), not
    // searched for in the whole scene every frame the bot waits for one.
    bool FindButton(const char* op, bool (*isTarget)(Platform::Component*), Platform::Vec2& centre);
    bool FindGatheredButton(const char* op, bool (*isTarget)(Platform::Component*), Platform::Vec2& centre) const;
    void GatherButtons();
    // A point on screen where a press reaches no button.
    bool FindFreePoint(Platform::Vec2& point) const;
    void Click(Platform::Vec2 point);
    void Press(Platform::Vec2 point);
    void Release();
    void FindLevel();

    // Play.
    void PlayStep();
    void Steer(float dt);
    void TrackHazards(float dt);
    float PlanLane(float x, float z) const;
    static void FootprintOf(const Platform::Collider& c, Footprint& out);
    // Hazards that come and go across the runner's way: flames that burn and pause, cannon balls
    // rolling along their paths and the shots still to come. Whether the runner should stand now
    // rather than run on, because every way on from here meets one of them and waiting does not.
    void TrackTimedHazards();
    void FindBalls();
    bool WaitForTimedHazards(float dt) const;
    // Whether a runner whose lanes span [xLo, xHi] that runs `run` seconds more, then stands
    // `stand` seconds, then runs on every green meets a flame or a ball in the next few seconds.
    // `slack` (0 to 1) scales the room and time kept clear of them.
    bool MeetsTimedHazard(float run, float stand, float xLo, float xHi, float slack) const;
    // Whether the runner's box at (x range, z) `t` seconds from now touches a flame or a ball.
    bool TouchesTimedHazard(float t, float xLo, float xHi, float z, float slack) const;
    // Whether the board reads "GREEN LIGHT" `t` seconds from now.
    bool GreenAt(float t) const;

    Platform::ScriptedPointer* m_pointer = nullptr;
    BotKind m_kind = BotKind::Win;
    int m_levels = 0;
    std::function<void(const LevelOutcome&)> m_report;
    int m_sceneLoadedListener = 0;

    // Progress through the screens.
    Stage m_stage = Stage::WaitMenu;
    double m_stageSince = 0.0;   // unscaled time the stage began
    int m_sceneLoads = 0;        // scene loads seen so far
    int m_loadsAtLeave = 0;      // ... when the end page's button was clicked
    int m_played = 0;
    std::string m_failure;
    LevelOutcome m_outcome;
    double m_playStart = 0.0;
    double m_clickTime = 0.0;    // the last click on an end page's button

    // What the bot looks at, found again whenever a scene has loaded.
    Platform::Ref<MenuPage> m_menu;
    Platform::Ref<WinPage> m_win;
    Platform::Ref<LosePage> m_lose;
    Platform::Ref<LevelManager> m_light;
    Platform::Ref<PlayerControlle> m_runner;
    std::vector<Hazard> m_hazards;
    // What the runner times its way past rather than steers round.
    struct Ball {
        Platform::Ref<Platform::Rigidbody> body;
        float radius = 0.f;
    };
    std::vector<Platform::Ref<FireGun>> m_flames;
    std::vector<Platform::Ref<Cannon>> m_cannons;
    std::vector<float> m_cannonCounts;  // each cannon's count last frame: a drop is a shot
    std::vector<Ball> m_balls;
    float m_ballMass = 0.f;             // of the balls seen; 0 until one is
    float m_ballRadius = 0.3f;
    float m_runnerZ = 0.f;              // where the runner is this frame, for the timed hazards
    float m_speedNow = 0.f;             // its forward speed while running
    double m_waitReleasedAt = -1.0;     // unscaled time it last let go to wait; < 0: never
    // The board as the bot has watched it: its count last frame, whether a flip is under way (and
    // the words when it began), and how many flips it has seen this level.
    float m_boardCount = 0.f;
    bool m_boardFlipping = false;
    std::string m_boardWords;
    int m_boardFlips = 0;
    std::vector<Platform::Ref<Platform::Button>> m_buttons;  // every button, active or not
    double m_buttonsGatheredAt = -1.0;                       // unscaled time; < 0: not since the load
    int m_buttonSearches = 0;
    bool m_levelFound = false;

    // The finger.
    bool m_holding = false;
    Platform::Vec2 m_finger{0.f};

    // Steering: what the bot has learnt of how the runner answers a drag.
    float m_gain = 0.f;        // degrees of yaw per pixel of drag, the largest seen
    float m_yawCap = 0.f;      // the largest yaw it asks for (lowered when the runner turns no further)
    float m_lastDx = 0.f;      // the drag given last frame (applied this frame)
    float m_prevYaw = 0.f;
    Platform::Vec3 m_prevPos{0.f};
    bool m_havePrev = false;
    float m_runSpeed = 0.f;    // forward speed seen while running
    float m_targetX = 0.f;     // the lane being steered to
    float m_corridorMin = 0.f, m_corridorMax = 0.f, m_runnerHalfWidth = 0.f;
};

}  // namespace StopGo
