// Scene loading: the build list, load requests and the load itself (build, replace, activate).
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Signal.h"
#include "engine/core/internal/ObjectStore.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/Scenes.h"

namespace Platform {

void Engine::SetSceneLibrary(std::shared_ptr<SceneLibrary> lib) { m_library = std::move(lib); }

int Engine::SceneCountInBuildSettings() const { return m_library ? m_library->SceneCount() : 0; }

// Only records the request, so the open scene is untouched on return. A later valid call
// overwrites the index, while a rejected one leaves an earlier request standing. With 3 scenes, 0
// to 2 are accepted; -1 and 3 just log a warning.
void Engine::LoadScene(int buildIndex) {
    if (!m_library || buildIndex < 0 || buildIndex >= m_library->SceneCount()) {
        Log::Warning("Scene with build index " + std::to_string(buildIndex) +
                     " couldn't be loaded because it is not in the build");
        return;
    }
    m_loadRequested = true;
    m_requestedIndex = buildIndex;
}

// A missing library and an unknown name both end up as -1, so they share one warning.
void Engine::LoadScene(std::string_view name) {
    const int index = m_library ? m_library->IndexOf(name) : -1;
    if (index < 0) {
        Log::Warning("Scene '" + std::string(name) + "' couldn't be loaded because it is not in the build");
        return;
    }
    LoadScene(index);
}

// Loads before returning, without the range check or the pending request of LoadScene; a failed
// build throws to the caller.
void Engine::LoadSceneNow(int buildIndex) { PerformSceneLoad(buildIndex); }

void Engine::PerformSceneLoad(int buildIndex) {
    if (!m_library) throw SceneError("no scene library is set");
    // Build the new scene first: bad data throws here and the open scene stays as it was.
    ObjectStore& store = *m_store;
    const int slot = store.NewSceneSlot(false);
    try {
        m_library->BuildScene(buildIndex, *this, slot);
    } catch (...) {
        // Discards whatever was built before the failure, then rethrows the same exception.
        store.DestroyScene(slot);
        throw;
    }
    store.SetSceneBuildIndex(slot, buildIndex);
    // From here on there is no way back: the previous scenes go, and a later exception does not
    // restore them.
    store.DestroyScenesExcept(slot);
    store.SetActiveSceneSlot(slot);
    // Set before MakeSceneLive and sceneLoaded, so code running from either already sees the new
    // active scene.
    m_activeScene = {buildIndex, m_library->SceneName(buildIndex)};
    store.MakeSceneLive(slot);
    sceneLoaded.Invoke(Scene{buildIndex, m_library->SceneName(buildIndex)});
}

Signal<Scene>& SceneManager::SceneLoaded() { return Engine::Current().sceneLoaded; }

// Throws without a library, where LoadScene would only warn, because a Template must be returned.
Template Templates::Load(const std::string& path) {
    Engine& engine = Engine::Current();
    SceneLibrary* lib = engine.Library();
    if (!lib) throw SceneError("no scene library to load " + path + " from");
    return lib->LoadTemplate(path, engine);
}

void SceneManager::LoadScene(int buildIndex) { Engine::Current().LoadScene(buildIndex); }
void SceneManager::LoadScene(std::string_view name) { Engine::Current().LoadScene(name); }
Scene SceneManager::GetActiveScene() { return Engine::Current().ActiveScene(); }
int SceneManager::SceneCountInBuildSettings() { return Engine::Current().SceneCountInBuildSettings(); }

}  // namespace Platform
