#pragma once
// The kinds of scene the scene controller can load by type, each with a fixed scene name
// ("MainMenu", "Game"). The enumerator names are what log lines and scene data use.
#include <cstdint>
#include <string>

namespace KestrelCore::Scene {

enum class SceneType : int32_t {
    None = 0,  // no scene
    Menu = 1,  // the scene named "MainMenu"
    Game = 2,  // the scene named "Game"
};

// The enumerator name ("None", "Menu", "Game"); the number in decimal for any other value.
std::string SceneTypeName(SceneType _type);

// Makes the enumerator names known to scene data (idempotent).
void RegisterSceneTypeNames();

}  // namespace KestrelCore::Scene
