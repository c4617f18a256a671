#pragma once
// The roster: every contestant still in play, in collection order. It numbers them when the level
// is created, starts and stops them together, and at the start of every red phase picks the ones
// to be shot. Contestants leave it when they die or finish and are never added afterwards.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class Characters;

class CharactersManager : public Platform::Component {
public:
    // The single registered roster; the light cycle reaches it through this.
    static Platform::Ref<CharactersManager> instance;
    // Bounds of the number k drawn at each red phase: [minDeadCharacters, maxDeadCharacters).
    int minDeadCharacters{};
    int maxDeadCharacters{};
    // The roster, in collection order.
    std::vector<Platform::Ref<Characters>> characters;

    // A new array of the roster's contestants in roster order; callers may let contestants leave
    // the roster while they walk it. The two names are the same operation.
    std::vector<Characters*> GetAllCharacters() const;
    std::vector<Characters*> GetCharacters() const;
    // Runs (true) or halts (false) every contestant of the roster, animation included.
    void ActiveCharacters(bool _active);
    // Stops the roster except the last k - 1 contestants, which are returned to be shot.
    std::vector<Characters*> StopCharacers();
    void RemoveCharcter(Characters* _character);

    void Awake() override;
    // Frees the slot, so that a later scene (or engine) never reads a stale roster.
    void OnDestroy() override;
};
