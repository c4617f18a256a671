#pragma once
// Connects the player's runner to the level: the game controller starts it and makes it fall on a
// loss, the light cycle asks whether it is moving, and it reacts to what the runner touches (the
// finish line, walking students, energy items, obstacles and bullets). It tells of the finish and
// of a knock-out through its signals, which the game controller listens to; it knows nothing of
// the level around it.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Sequence.h"
#include "engine/core/Signal.h"

class PlayerMovment;
class Regdolle;

class PlayerControlle : public Platform::Component {
public:
    Platform::Ref<PlayerMovment> playerMovement;
    Platform::Ref<Regdolle> regdolle;
    // Where the runner stood when the last obstacle hit began.
    Platform::Vec3 lastPos{0.f};
    // Raised once the runner has crossed the finish line, turned and started its dance (the win).
    Platform::Signal<> finished;
    // Raised when a bullet knocks down a runner still in play (a loss the light cycle did not
    // report), before the runner falls.
    Platform::Signal<> knockedOut;

    // Whether the controller considers the runner in play.
    bool Active() const { return m_Active; }
    void Active(bool value) { m_Active = value; }

    // Whether the level is over for the runner (lost, or won at the finish).
    bool OutOfPlay() const { return m_OutOfPlay; }

    // Whether the runner is driven forward this frame (the light cycle reads it in red phases).
    bool IsMoving() const;

    // The level starts: the runner answers the player's touch from now on.
    void StartPlay();
    // Makes the runner controllable or not; either way it stands still with the run animation off.
    void ActivePlayer(bool _active);
    // The level is lost: the runner stops and falls limp for good. A knock-down under way is
    // abandoned, so nothing stands the runner up again before the scene reloads.
    void Lose();
    // The win at the finish line: turn back up the course, dance, raise `finished`.
    void End();
    // Knocked down by an obstacle: limp for two seconds, then back 15 units behind the hit.
    Platform::Sequence ObstacleHit();
    // Ends an obstacle hit.
    void Reset();

    void OnTriggerEnter(Platform::Collider& other) override;
    void OnCollisionEnter(const Platform::Collision& collision) override;

private:
    void IsMoving(bool value);
    bool m_Active = false;
    // The level is over for the runner (lost, or won at the finish): it touches nothing more, and
    // a bullet only makes it fall.
    bool m_OutOfPlay = false;
};
