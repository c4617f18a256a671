#pragma once
// Scenes and templates, as game code reaches them through the current engine.
#include <string>
#include <string_view>

#include "engine/core/Signal.h"

namespace Platform {

struct Template;

struct Scene {
    int buildIndex = -1;
    std::string name;
    bool IsValid() const { return buildIndex >= 0; }
};

struct SceneManager {
    static void LoadScene(int buildIndex);
    static void LoadScene(std::string_view name);
    static Scene GetActiveScene();
    static int SceneCountInBuildSettings();
    // Raised once a loaded scene is active, after its objects' Awake and OnEnable.
    static Signal<Scene>& SceneLoaded();
};

// Templates by path, built once from the scene library into the engine's template store.
struct Templates {
    // The template of a file of the scene library; throws SceneError on bad data or when no
    // library is set.
    static Template Load(const std::string& path);
};

}  // namespace Platform
