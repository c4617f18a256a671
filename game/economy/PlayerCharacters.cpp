#include "game/economy/PlayerCharacters.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"
#include "game/framework/data/Key.h"

using namespace Platform;

Ref<PlayerCharacters> PlayerCharacters::instance;

void PlayerCharacters::Awake() {
    // Each level's runner takes the slot once the previous level's runner is gone.
    if (!instance) instance = Ref<PlayerCharacters>(this);
}

void PlayerCharacters::Start() { Select(Prefs::GetInt(Key::CurrentSkin, 0)); }

void PlayerCharacters::Select(int32_t _skinIndex) {
    if (skins.empty()) return;
    // A stored choice from a build with more skins (or a damaged store) would otherwise hide every
    // model: the runner then wears the first-start skin.
    if (_skinIndex < 0 || _skinIndex >= static_cast<int32_t>(skins.size())) _skinIndex = 0;
    for (ObjRef& skin : skins)
        if (GameObject* s = skin.Get()) s->SetActive(false);
    if (GameObject* s = skins[static_cast<size_t>(_skinIndex)].Get()) s->SetActive(true);
}

SG_REGISTER_COMPONENT(PlayerCharacters, [](auto& t) {
    t.Field("skins", &PlayerCharacters::skins);
    t.Op("Select", &PlayerCharacters::Select);
});
