#pragma once
// A flame gun beside the course: it burns for `fireTime` seconds of game time, then pauses for
// `holdTime`, and so on. While it burns its flame effect shows and the flame's collider is on; what
// the flame does to a runner is the runner's own reaction to the collider's tag.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace Platform {
class Collider;
class ParticleSystem;
}  // namespace Platform

enum class FireState { Fire = 0, Hold = 1 };

class FireGun : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<Platform::ParticleSystem> effect;  // the flame; its object is active only while burning
    Platform::Ref<Platform::Collider> collider;      // the flame's collider; enabled only while burning
    float fireTime{};                                // seconds of a burning phase
    float holdTime{};                                // seconds of a pause

    // ---- state ---------------------------------------------------------------------------
    FireState fireState{};  // the current phase
    float timeHolder{};     // length of the current phase, in seconds
    float counter = 0.f;    // seconds spent in the current phase

    // Switches the flame on (true: a burning phase begins) or off (a pause begins).
    void Fire(bool _fire);

    void Start() override;
    void Update() override;
};
