#pragma once
// What the player hears of the runner, and the energy meter it fills. Running is the danger in
// this game, so the sound of moving follows the finger exactly: a footstep loop while the runner
// is driven forward, cut in the frame the finger lets go, with a short skid as it stops. A walking
// student's trip, an obstacle's knock-down and an energy item each have their sound, and each
// energy item taken fills the meter on the play screen by one step. It only watches the runner:
// the reactions themselves (the boost, the trip, the fall) are the player controller's.
#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class PlayerControlle;
class PlayerMovment;

class RunnerFeedback : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<PlayerControlle> player;
    Platform::Ref<PlayerMovment> movement;
    Platform::Ref<Platform::AudioSource> footsteps;  // a loop
    Platform::Ref<Platform::AudioSource> skid;
    Platform::Ref<Platform::AudioSource> energySound;
    Platform::Ref<Platform::AudioSource> tripSound;
    Platform::Ref<Platform::AudioSource> knockDownSound;

    void FixedUpdate() override;
    // After the runner's own per-frame work, so the footsteps stop in the frame of the release.
    void LateUpdate() override;
    void OnTriggerEnter(Platform::Collider& other) override;
    void OnCollisionEnter(const Platform::Collision& collision) override;
    void OnDisable() override;

private:
    // Whether the runner answers the finger now (not knocked down, lost or past the finish).
    bool Controllable() const;
    bool OutOfPlay() const;
    void Obstacle();
    static void Play(Platform::AudioSource* s);

    bool m_WasRunning = false;      // the runner was driven forward in the last frame
    bool m_Controllable = false;    // as it was before this physics step's contacts
    bool m_OutOfPlay = false;       // likewise
};
