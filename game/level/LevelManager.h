#pragma once
// The light cycle: while the level is active it alternates a green and a red phase, shown on the
// board at the far end of the course with a flip of the board at every change. At the start of a
// red phase the contestants stop and a few picked ones are shot; one second in, the runner is
// watched in every physics step and caught if it is still running.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Sequence.h"

namespace Platform {
class WorldText;
class SpriteRenderer;
}  // namespace Platform
class Killer;
class PlayerControlle;

// The phase that rules the catching of the player.
enum class LightState { Green = 0, Red = 1 };

class LevelManager : public Platform::Component {
public:
    // The shooter beside the board.
    Platform::Ref<Killer> killer;
    // Length of a green phase, from the start of one board flip to the start of the next (seconds).
    float greenLightTime = 0.f;
    // Length of a red phase, measured the same way (seconds).
    float redLightTime = 0.f;
    // Contestants within this distance of the light cycle survive a time-up (world units).
    float killDistance = 0.f;
    // Reads "GREEN LIGHT", "RED LIGHT" or "TIME UP".
    Platform::Ref<Platform::WorldText> text;
    // The light; its colour shows the phase.
    Platform::Ref<Platform::SpriteRenderer> board;
    // The transform scaled down and back up during a board flip.
    Platform::ObjRef boardHolder;
    // Time since the last board flip started (or since the level became active).
    float counter = 0.f;
    // Length of the current phase.
    float timeHolder = 0.f;
    LightState light = LightState::Green;
    // The player's runner, taken before the first frame from the game controller.
    Platform::Ref<PlayerControlle> player;

    // The cycle advances only while active.
    bool Active() const { return m_Active; }
    void Active(bool value) { m_Active = value; }

    void ActiveLevel(bool _active);
    // Ends the cycle, shows "TIME UP" on a yellow board and has every contestant shot that stands
    // farther than `killDistance` from the light cycle. The argument is not used.
    void TimeUp(Platform::Transform* _player);
    // The same, for bindings from scene data (which pass no transform).
    void TimeUp() { TimeUp(nullptr); }

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    // Debug shapes only: the reach of a time-up, as a red line back up the course.
    void OnDrawGizmos() override;

private:
    void GreenLight(bool _activeCharacters);
    Platform::Sequence RedLight();
    void KillCharacters();
    void CheckMovment();
    void StartBoardFlip();
    // Runs when a board flip ends: decided by `light` at that moment.
    void SwitchPhase();
    // Runs at a flip's turn, the holder at its smallest: the lamp's colour as it grows back.
    void ShowTurnedBoard();
    void ShowBoard(const Platform::Color& colour, const char* words);

    bool m_Active = false;
    // Once the time is up the board keeps reading "TIME UP", whatever a flip still under way
    // switches.
    bool m_TimeIsUp = false;
};
