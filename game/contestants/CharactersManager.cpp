/*
 * Collects the scene's contestants into one roster at Awake, numbers them, and from then on hands
 * that roster out or starts and stops it. Entries are Refs, so the methods that start or stop
 * contestants walk the result of GetAllCharacters, which skips those that no longer resolve. Awake
 * has to come before the other calls, since it fills the list.
 */
#include "game/contestants/CharactersManager.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/core/Random.h"
#include "engine/scene/Registry.h"
#include "game/contestants/Characters.h"

using namespace Platform;

Ref<CharactersManager> CharactersManager::instance;

void CharactersManager::Awake() {
    // The first instance to wake keeps the slot; a later one still builds its own roster.
    if (!instance) instance = this;

    characters.clear();
    // The whole scene is active before any Awake runs: every contestant that goes live with it.
    for (Characters* c : Object::FindObjectsOfType<Characters>()) {
        characters.push_back(c);
        // push_back comes first, so the size already counts this contestant and the numbers run
        // from 2 upward.
        c->SetPlayerNumber(static_cast<int>(characters.size()) + 1, this);
    }
}

void CharactersManager::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

std::vector<Characters*> CharactersManager::GetAllCharacters() const {
    std::vector<Characters*> out;
    out.reserve(characters.size());
    for (const auto& c : characters)
        if (Characters* p = c.Get()) out.push_back(p);
    return out;
}

std::vector<Characters*> CharactersManager::GetCharacters() const { return GetAllCharacters(); }

void CharactersManager::ActiveCharacters(bool _active) {
    for (Characters* c : GetAllCharacters()) {
        c->SetAnimatorSpeed(_active ? 1.f : 0.f);
        c->Active(_active);
    }
}

std::vector<Characters*> CharactersManager::StopCharacers() {
    const int k = Random::Range(minDeadCharacters, maxDeadCharacters);
    const std::vector<Characters*> roster = GetAllCharacters();
    const int n = static_cast<int>(roster.size());
    std::vector<Characters*> picked;
    for (int i = 0; i < n; ++i) {
        Characters* c = roster[i];
        // Picks the tail of the roster: with n = 10 and k = 3 only i = 8 and i = 9 pass, two
        // contestants. A k of 0 or 1 picks nobody, and a k above n picks everyone.
        if (i > n - k) {
            // Still running (during green it is active) until the shooter brings it down.
            c->SetAnimatorSpeed(Random::Range(0.4f, 1.f));
            picked.push_back(c);
        } else {
            c->SetAnimatorSpeed(0.f);
            c->Active(false);
        }
    }
    return picked;
}

void CharactersManager::RemoveCharcter(Characters* _character) {
    const Ref<Characters> gone(_character);
    // Matches by id, and a contestant that is not listed leaves the roster unchanged.
    std::erase_if(characters, [&](const Ref<Characters>& c) { return c.GetId() == gone.GetId(); });
}

SG_REGISTER_COMPONENT(CharactersManager, [](auto& t) {
    t.Field("minDeadCharacters", &CharactersManager::minDeadCharacters);
    t.Field("maxDeadCharacters", &CharactersManager::maxDeadCharacters);
    t.Op("ActiveCharacters", &CharactersManager::ActiveCharacters);
    t.Op("StopCharacers", &CharactersManager::StopCharacers);
});
