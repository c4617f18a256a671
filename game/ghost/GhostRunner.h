#pragma once
// The ghost of the player's best run: while a level is played, the runner's way is noted (a
// GhostTrack); a win faster than the one kept for the level replaces it in the ghosts folder. When
// the level is played again, a translucent runner goes that way beside the player's, from the play
// press on. The prefs key "ghost" (1 by default, 0 turns it off) hides it; the best runs are
// still kept.
//
// It lives on a surviving object of its own, the ghost's object a child of it (the app makes both
// and hands them over with the folder): nothing of a level's authored scene changes.
#include <filesystem>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/ghost/GhostTrack.h"

class PlayerControlle;

class GhostRunner : public Platform::Component {
public:
    static constexpr const char* kShowKey = "ghost";
    // The translucent runner's colour.
    static constexpr float kAlpha = 0.35f;

    // The tracks are kept in `folder`; `ghost` is what shows the best run (made see-through here).
    void Setup(std::filesystem::path folder, Platform::GameObject& ghost);

    // The track kept for the level in play (none: no win yet), and the ghost's object.
    const std::optional<GhostTrack>& Best() const { return m_best; }
    Platform::GameObject* Ghost() const { return m_ghost.Get(); }

    // The player's switch (GhostSwitch): the ghost of the live runner goes or comes back at once.
    static void ShowGhost(bool show);

    void LateUpdate() override;
    void OnDestroy() override;

private:
    void SceneLoaded(int scene);
    void Won();

    static Platform::Ref<GhostRunner> s_live;
    std::filesystem::path m_folder;
    int m_listener = 0;
    int m_scene = 0;
    Platform::Ref<PlayerControlle> m_runner;
    Platform::ObjRef m_ghost;
    std::optional<GhostTrack> m_best;
    GhostTrack m_run;           // the run under way
    bool m_playing = false;     // from the play press to the win or the loss
    bool m_over = false;
    bool m_show = false;        // a best run is kept and the ghost is not turned off
    float m_time = 0.f;         // level time since the play press
};
