/*
 * Runs scene loads in two halves joined by member state. A Load call stores the target and loading
 * page and starts a sequence, which waits for the page and then asks the engine for the scene; the
 * engine's scene-loaded event later brings control back to OnSceneLoaded, which informs the
 * delegate and schedules the page's removal. m_LoadByIndex tells that second half which kind of
 * load it is finishing. m_SceneIsLoading spans both halves and blocks a load by type, not one by
 * index.
 */
#include "game/framework/scene/SceneController.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Objects.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Scenes.h"

using Platform::Log;
using Platform::Object;
using Platform::Ref;
using Platform::SceneManager;
using Platform::Sequence;
using Platform::WaitFrame;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

namespace KestrelCore::Scene {

Ref<SceneController> SceneController::instance;

namespace {
const std::string kPrefix = "[Scene Controller]: ";
// How long the loading page stays up after the new scene has loaded, in real milliseconds.
constexpr int kLoadingPageHoldMs = 2000;
}  // namespace

void SceneController::Warn(const std::string& text) const {
    if (debug) Log::Warning(kPrefix + text);
}

void SceneController::Awake() {
    // One controller for the whole run: a copy arriving with a later scene removes itself.
    if (instance) {
        Object::Destroy(&gameObject());
        return;
    }
    instance = this;
    // The listener holds a Ref, not `this`, so an event that arrives after the controller is
    // destroyed finds null and does nothing.
    Ref<SceneController> self(this);
    m_SceneLoadedListener = SceneManager::SceneLoaded().Add([self](Platform::Scene scene) {
        if (SceneController* c = self.Get()) c->OnSceneLoaded(scene);
    });
    Object::DontDestroyOnLoad(&gameObject());
}

void SceneController::OnDisable() {
    // A copy that removed itself in Awake never subscribed, so its id is still 0 and there is
    // nothing to remove.
    if (m_SceneLoadedListener == 0) return;
    SceneManager::SceneLoaded().Remove(m_SceneLoadedListener);
    m_SceneLoadedListener = 0;
}

PageController* SceneController::menu() {
    if (PageController* live = m_Menu.Get()) return live;
    // The stored handle is unset or its controller is gone, so it is refreshed from the current
    // instance; later calls then return at the first line while that one lives.
    m_Menu = PageController::instance;
    PageController* found = m_Menu.Get();
    if (!found) Warn("You are trying to access the PageController, but no instance was found.");
    return found;
}

// ---- loads --------------------------------------------------------------------------------------

void SceneController::Load(int _index, PageType _loadingPage, bool /*_reload*/) {
    m_LoadByIndex = true;
    // Without a page controller LoadingPageIsOn stays false and the sequence would wait without
    // end, so a load behind a page is not started.
    if (_loadingPage != PageType::None && !menu()) return;
    m_SceneIsLoading = true;
    m_SceneIndex = _index;
    m_LoadingPage = _loadingPage;
    StartSequence(LoadSceneByIndex());
}

void SceneController::Load(SceneType _scene, SceneLoadDelegate _sceneLoadDelegate, bool _reload,
                           PageType _loadingPage) {
    m_LoadByIndex = false;
    if (_loadingPage != PageType::None && !menu()) return;
    // Checked before the members below are written: a refused request leaves the delegate, target
    // and loading page of the load under way as they were. It must also come before
    // m_SceneIsLoading is set, or the request would refuse itself.
    if (!SceneCanBeLoaded(_scene, _reload)) return;
    m_SceneLoadDelegate = std::move(_sceneLoadDelegate);
    m_TargetScene = _scene;
    m_LoadingPage = _loadingPage;
    m_SceneIsLoading = true;
    StartSequence(LoadSceneByType());
}

void SceneController::LoadOp(int _index) { Load(_index); }

void SceneController::LoadBehindLoadingOp(int _index) { Load(_index, PageType::Loading); }

void SceneController::LoadTypeOp(const std::string& _scene) {
    SceneType type = SceneType::None;
    if (const auto* names = Platform::Registry::EnumNames<SceneType>())
        for (const auto& [n, v] : *names)
            if (n == _scene) type = static_cast<SceneType>(v);
    // An unknown name leaves the type at None, which has no scene name, so SceneCanBeLoaded
    // refuses it.
    Load(type);
}

bool SceneController::LoadingPageIsOn() {
    PageController* pages = menu();
    return pages && pages->PageIsOn(m_LoadingPage);
}

Sequence SceneController::LoadSceneByIndex() {
    if (m_LoadingPage != PageType::None) {
        if (PageController* pages = menu()) pages->TurnPageOn(m_LoadingPage);
        // A page that switches at once is on already; an animated one once its "On" has played.
        while (!LoadingPageIsOn()) co_await WaitFrame{};
    }
    // Reached once the loading page is on, so the page already covers the screen when the scene is
    // replaced.
    SceneManager::LoadScene(m_SceneIndex);
}

Sequence SceneController::LoadSceneByType() {
    if (m_LoadingPage != PageType::None) {
        if (PageController* pages = menu()) pages->TurnPageOn(m_LoadingPage);
        while (!LoadingPageIsOn()) co_await WaitFrame{};
    }
    // SceneCanBeLoaded has already made sure that this type has a name.
    SceneManager::LoadScene(SceneTypeToString(m_TargetScene));
}

// ---- the scene-loaded report ----------------------------------------------------------------------

void SceneController::OnSceneLoaded(Platform::Scene _scene) {
    // A load by index accepts whichever scene arrives. A load by type goes on just for its own
    // target, so another scene's arrival neither calls the delegate nor takes the page down.
    if (!m_LoadByIndex) {
        if (m_TargetScene == SceneType::None) return;
        const SceneType loaded = StringToSceneType(_scene.name);
        if (loaded != m_TargetScene) return;
        if (m_SceneLoadDelegate) {
            // An exception from the delegate stops here; otherwise the steps below would be
            // skipped, leaving the loading page up and m_SceneIsLoading true.
            try {
                m_SceneLoadDelegate(loaded);
            } catch (...) {
                Warn("Unable to respond with sceneLoadDelegate after scene [" + SceneTypeName(loaded) + "] loaded.");
            }
        }
    }
    if (m_LoadingPage != PageType::None) {
        // Real time, not game time: the page must come down even while the game is paused or slowed.
        Ref<SceneController> self(this);
        Platform::Application::DelayRealtime(
            kLoadingPageHoldMs,
            [self] {
                SceneController* c = self.Get();
                if (!c) return;
                if (PageController* pages = c->menu()) pages->TurnPageOff(c->m_LoadingPage);
                // Cleared after the hold, not at the scene's arrival: a load by type asked for
                // 1000 ms after the scene has loaded is still refused, one after the 2000 ms is
                // accepted.
                c->m_SceneIsLoading = false;
            },
            Platform::IdOf(this));
    } else {
        m_SceneIsLoading = false;
    }
}

// ---- scene names ------------------------------------------------------------------------------------

bool SceneController::SceneCanBeLoaded(SceneType _scene, bool _reload) {
    const std::string name = SceneTypeToString(_scene);
    const std::string type = SceneTypeName(_scene);
    // `_reload` lifts this check alone; a type without a name and a load under way are refused
    // regardless.
    if (SceneManager::GetActiveScene().name == name && !_reload) {
        Warn("You are trying to load a scene [" + type + "] which is already active.");
        return false;
    }
    if (name.empty()) {
        Warn("The scene you are trying to load [" + type + "] is not valid.");
        return false;
    }
    if (m_SceneIsLoading) {
        Warn("Unable to load scene [" + type + "]. Another scene [" + SceneTypeName(m_TargetScene) +
             "] is already loading.");
        return false;
    }
    return true;
}

// Gives the name the engine knows the scene by, which can differ from the enumerator name: Menu is
// "MainMenu" here. An empty result means there is no such scene, and SceneCanBeLoaded relies on
// that.
std::string SceneController::SceneTypeToString(SceneType _scene) {
    switch (_scene) {
        case SceneType::Game: return "Game";
        case SceneType::Menu: return "MainMenu";
        default: break;
    }
    Warn("Scene [" + SceneTypeName(_scene) + "] does not contain a string for a valid scene.");
    return {};
}

// Must stay the inverse of SceneTypeToString. A type loaded under a name that does not map back to
// it would fail the comparison in OnSceneLoaded, and its loading page would stay up.
SceneType SceneController::StringToSceneType(const std::string& _scene) {
    if (_scene == "Game") return SceneType::Game;
    if (_scene == "MainMenu") return SceneType::Menu;
    Warn("Scene [" + _scene + "] does not contain a type for a valid scene.");
    return SceneType::None;
}

SG_REGISTER_COMPONENT_AS(SceneController, "SceneController", [](auto& t) {
    RegisterSceneTypeNames();
    t.Field("debug", &SceneController::debug);
    t.Op("Load", &SceneController::LoadOp);
    t.Op("LoadBehindLoading", &SceneController::LoadBehindLoadingOp);
    t.Op("LoadByType", &SceneController::LoadTypeOp);
});

}  // namespace KestrelCore::Scene
