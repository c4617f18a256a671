#pragma once
// A computer-driven contestant: runs straight along its own forward direction at a speed drawn once,
// stops when the roster tells it to, dances at the finish line, is knocked down for a second by
// obstacles and dies for good when shot. Its number floats above its head.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Sequence.h"

namespace Platform {
class Animator;
class WorldText;
}  // namespace Platform
class Regdolle;
class CharactersManager;

class Characters : public Platform::Component {
public:
    // Triggers "Run", "Idle" and "Dance"; its playback speed stops or restarts the animation.
    Platform::Ref<Platform::Animator> animator;
    // The contestant's ragdoll switch.
    Platform::Ref<Regdolle> regdolle;
    // Shows the contestant's number.
    Platform::Ref<Platform::WorldText> playerNumber;
    // Bounds of the running speed (world units per second).
    float minMoveSpeed{};
    float maxMoveSpeed{};
    // Running speed, drawn before the first frame.
    float speed{};
    // The roster that holds this contestant, set when it is numbered.
    Platform::Ref<CharactersManager> parent;
    // True once the contestant has died; never cleared.
    bool dead{};
    // World position at the start of the last obstacle hit.
    Platform::Vec3 lastPos{0.f};

    // The contestant runs only while active.
    bool Active() const { return m_Active; }
    void Active(bool value) { m_Active = value; }

    // Shows `_number` above the head and remembers the roster.
    void SetPlayerNumber(int _number, CharactersManager* _parent);
    // One frame of running.
    void Move();
    void SetAnimatorSpeed(float _speed);
    // Death: limp, out of the roster. A second call changes nothing.
    void Dead();
    // Faces +z and idles.
    void Stop();
    // The finish: stops, dances and leaves the roster.
    void Complte();

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Platform::Collider& other) override;
    void OnCollisionEnter(const Platform::Collision& collision) override;

private:
    // Knocked down by an obstacle: limp for a second, then back on its feet 15 units behind.
    Platform::Sequence ObstacleHit();
    void Reset();

    bool m_Active = false;
};
