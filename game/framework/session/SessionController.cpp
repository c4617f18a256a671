#include "game/framework/session/SessionController.h"

#include "game/framework/data/Key.h"
#include "engine/core/Time.h"
#include "engine/core/Objects.h"
#include "engine/scene/Scenes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"

using Platform::Object;
using Platform::Ref;
using KestrelCore::Scene::SceneController;

namespace KestrelCore::Session {

Ref<SessionController> SessionController::instance;

SceneController* SessionController::scene() {
    if (SceneController* live = m_scene.Get()) return live;
    m_scene = SceneController::instance;
    return m_scene.Get();
}

void SessionController::InitializeGame(Platform::Ref<GameController> _game) { m_Game = _game; }

void SessionController::UnPause() { m_IsPaused = false; }

void SessionController::Start() {
    // One session for the whole run: a copy arriving with a later scene removes itself.
    if (instance) {
        m_IsCopy = true;
        Object::Destroy(&gameObject());
        return;
    }
    instance = this;
    StartSession();
    Object::DontDestroyOnLoad(&gameObject());
}

void SessionController::StartSession() {
    m_SessionStartTime = Platform::Application::UtcNow();
    if (SceneController* controller = scene()) {
        controller->Load(StoredNextLevel(), Menu::PageType::Loading, false);
        // Written as soon as the load has been started, not when it has finished.
        Platform::Log::Info("Loaded");
    }
}

void SessionController::Update() {
    if (m_IsPaused || m_IsCopy) return;
    // The average over the whole run, not the rate of this frame.
    m_FPS = static_cast<float>(static_cast<double>(Platform::Time::FrameCount()) / Platform::Time::Now());
}

void SessionController::OnApplicationFocus(bool _hasFocus) {
    if (!_hasFocus) m_IsPaused = true;
}

SG_REGISTER_COMPONENT_AS(SessionController, "SessionController", [](auto& t) {
    t.Op("UnPause", &SessionController::UnPause);
});

}  // namespace KestrelCore::Session
