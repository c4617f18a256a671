#pragma once
// Starts the play: before its first frame it notes when the play session began and loads the level
// the player left off at (stored under "nextLevel") behind the loading page. For the rest of the run
// it survives scene loads, keeps the average frame rate since start and notes a loss of focus.
#include <cstdint>

#include "game/framework/scene/SceneController.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class GameController;

namespace KestrelCore::Session {

class SessionController : public Platform::Component {
public:
    // The registered session; unset or naming a destroyed one reads false.
    static Platform::Ref<SessionController> instance;

    // The scene controller: the stored one while it lives, else the registered instance.
    Scene::SceneController* scene();
    // Start of the session in Unix seconds.
    int64_t sessionStartTime() const { return m_SessionStartTime; }
    // Average frames per second since the application started; frozen once focus has been lost.
    float fps() const { return m_FPS; }

    // Nothing in this game calls it; a handle, so the session needs nothing of the level's code.
    void InitializeGame(Platform::Ref<GameController> _game);
    void UnPause();

    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool _hasFocus) override;

private:
    void StartSession();

    Platform::Ref<Scene::SceneController> m_scene;
    int64_t m_SessionStartTime = 0;
    bool m_IsPaused = false;
    Platform::Ref<GameController> m_Game;
    float m_FPS = 0.f;

    bool m_IsCopy = false;  // a later copy that removed itself before its first frame
};

}  // namespace KestrelCore::Session
