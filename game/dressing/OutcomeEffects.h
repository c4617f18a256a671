#pragma once
// The punch of a level's end, on the player's runner: when it is caught or shot (out of play
// without finishing, the clock still running, or hit by a stray bullet) it plays the hit sound,
// flashes the screen red and punches the camera in on the runner; crossing the finish line plays
// the finish sound and turns the camera onto the runner (the finish's own widening of the view
// stays). It only watches the runner: the outcome itself is the game's.
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace Platform {
class Image;
}

class PlayerControlle;

class OutcomeEffects : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<PlayerControlle> player;
    Platform::Ref<Platform::AudioSource> hitSound;
    Platform::Ref<Platform::AudioSource> finishSound;
    // The red flash over the screen, as an object path from a root of the level (the runner is a
    // template placed in it); empty for none. Its image's alpha is driven from `flashAlpha` to 0.
    std::string flash;
    float flashAlpha = 0.55f;
    float flashSeconds = 0.45f;
    // The camera's punch-in on a hit: its field of view narrows to this in `punchSeconds`.
    float punchFieldOfView = 38.f;
    float punchSeconds = 0.25f;
    // How long the camera takes to turn onto the runner.
    float turnSeconds = 0.5f;

    bool Hit() const { return m_Hit; }
    bool Finished() const { return m_Finished; }

    void Start() override;
    void OnCollisionEnter(const Platform::Collision& collision) override;
    void OnTriggerEnter(Platform::Collider& other) override;
    void LateUpdate() override;

private:
    void Shot();
    void TurnCameraOnRunner();

    Platform::Ref<Platform::Image> m_Flash;
    bool m_Hit = false;
    bool m_Finished = false;
};
