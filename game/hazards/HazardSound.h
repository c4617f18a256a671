#pragma once
// The voice of a hazard (a cannon's ball, a flame gun's flame, a bullet from the board's guns): it
// sounds only while a level is in play, from the play button (through a time-up's shots) until the
// win or lose page shows, and not while the game is held still, so the course keeps quiet under the
// menus and the result pages; it fades with the runner's distance (a flame roars only as the runner
// comes near it); and it is turned down while the red sting plays, so nothing masks the warning. A
// one-shot voice sounds once, as its object appears; a looping one plays for as long as its object
// is active and the level in play.
#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class HazardSound : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<Platform::AudioSource> source;  // not played on awake: this decides
    float volume = 1.f;                           // at the hazard, with no sting playing
    // Full volume within `nearDistance` of the runner, none beyond `farDistance`, linear between;
    // a `farDistance` of 0 or less is heard the same everywhere.
    float nearDistance = 0.f;
    float farDistance = 0.f;

    // The share of its volume a voice of this distance from the runner keeps.
    float Falloff(float distance) const;

    void Start() override;
    void LateUpdate() override;

private:
    // Sets the source's volume for where the runner is and whether the sting plays.
    void Mix(Platform::AudioSource& s) const;
};
