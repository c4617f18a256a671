#pragma once
// Performs every scene load of the game: by build index or by scene type, optionally behind a
// loading page. It turns the loading page on, waits until the page is fully on, has the engine
// replace the scene, and takes the loading page down two seconds of real time after the new scene
// has loaded. One controller for the whole run: it survives scene loads, so its state and its
// subscription to the engine's scene-loaded event carry over from level to level.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"
#include "engine/scene/Scenes.h"
#include "game/framework/menu/PageController.h"
#include "game/framework/menu/PageType.h"
#include "game/framework/scene/SceneType.h"

namespace KestrelCore::Scene {

// Called with the type of the scene just loaded, after a load by type.
using SceneLoadDelegate = std::function<void(SceneType)>;

class SceneController : public Platform::Component {
public:
    // The registered controller; unset or naming a destroyed one reads false.
    static Platform::Ref<SceneController> instance;

    // Authored: writes the controller's warning lines when true, none when false.
    bool debug = false;

    // Loads the scene with build index `_index`, behind `_loadingPage` unless it is None. Never
    // refused for the index, the active scene or a load under way; `_reload` has no effect.
    void Load(int _index, Menu::PageType _loadingPage = Menu::PageType::None, bool _reload = false);
    // Loads the scene named for `_scene`; `_reload` allows loading the active scene again;
    // `_sceneLoadDelegate` hears of the loaded scene's type once it has loaded.
    void Load(SceneType _scene, SceneLoadDelegate _sceneLoadDelegate = nullptr, bool _reload = false,
              Menu::PageType _loadingPage = Menu::PageType::None);

    // Scene-data bindable forms: by build index without a loading page, by build index behind the
    // Loading page, and by the scene type's enumerator name ("Menu", "Game") without one.
    void LoadOp(int _index);
    void LoadBehindLoadingOp(int _index);
    void LoadTypeOp(const std::string& _scene);

    void Awake() override;
    void OnDisable() override;

private:
    // The page controller: the stored one while it lives, else the registered instance.
    Menu::PageController* menu();
    bool SceneCanBeLoaded(SceneType _scene, bool _reload);
    std::string SceneTypeToString(SceneType _scene);
    SceneType StringToSceneType(const std::string& _scene);
    void OnSceneLoaded(Platform::Scene _scene);
    Platform::Sequence LoadSceneByIndex();
    Platform::Sequence LoadSceneByType();
    // Whether the loading page reports on; false while there is no page controller.
    bool LoadingPageIsOn();
    void Warn(const std::string& text) const;

    Platform::Ref<Menu::PageController> m_Menu;
    SceneType m_TargetScene = SceneType::None;
    Menu::PageType m_LoadingPage = Menu::PageType::None;
    SceneLoadDelegate m_SceneLoadDelegate;
    bool m_SceneIsLoading = false;
    int32_t m_SceneIndex = 0;
    bool m_LoadByIndex = false;

    int m_SceneLoadedListener = 0;  // our id on the engine's scene-loaded event; 0 when not listening
};

}  // namespace KestrelCore::Scene
