#pragma once
// The skin switcher on the player's runner: the runner's skin models are child objects of it, and
// exactly one of them is shown, the one the shop has chosen.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class PlayerCharacters : public Platform::Component {
public:
    // The registered switcher; the shop changes the runner's skin through it.
    static Platform::Ref<PlayerCharacters> instance;
    // The runner's skin models; position in the list = skin index.
    std::vector<Platform::ObjRef> skins;

    // Hides every model, then shows the one at `_skinIndex`. An index outside the list shows skin 0
    // (the skin of a first start), so the runner is never left without a model.
    void Select(int32_t _skinIndex);

    void Awake() override;
    void Start() override;
};
