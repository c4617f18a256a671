/*
 * Gives scene types their names, once for log texts and once for scene data; both lists must
 * agree.
 */
#include "game/framework/scene/SceneType.h"

#include "engine/scene/Registry.h"

namespace KestrelCore::Scene {

std::string SceneTypeName(SceneType _type) {
    switch (_type) {
        case SceneType::None: return "None";
        case SceneType::Menu: return "Menu";
        case SceneType::Game: return "Game";
    }
    // Reached by a value outside the enum: 7 gives "7".
    return std::to_string(static_cast<int32_t>(_type));
}

void RegisterSceneTypeNames() {
    Platform::Registry::Enum<SceneType>({
        {"None", SceneType::None},
        {"Menu", SceneType::Menu},
        {"Game", SceneType::Game},
    });
}

}  // namespace KestrelCore::Scene
