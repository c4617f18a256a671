#pragma once
// Watches a run as a spectator would and tells what each level came to, in the bots' words
// (FormatOutcome), without touching anything: a replayed run prints the same lines as the bot
// that played it would have. A level begins when the main menu leaves for play, and ends when the
// win or lose page comes on; its line is told once the page has settled (and the win page's
// count-up has ended), or as soon as the page goes, whichever comes first.
#include <functional>
#include <string>

#include "app/Bot.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace StopGo {

class OutcomeWatcher : public Platform::Component {
public:
    // On a new surviving object of `engine`.
    static OutcomeWatcher& Attach(Platform::Engine& engine, std::function<void(const LevelOutcome&)> report);

    // The level under way, as "level 2 scene 2: still playing after 12.3 s", or empty when none is.
    std::string Unfinished() const;
    int LevelsEnded() const { return m_ended; }

    void LateUpdate() override;
    void OnDestroy() override;

private:
    enum class Stage { Menu, Playing, Ending };
    void Find();
    void Report();

    std::function<void(const LevelOutcome&)> m_report;
    int m_listener = 0;
    bool m_found = false;
    Platform::Ref<MenuPage> m_menu;
    Platform::Ref<WinPage> m_win;
    Platform::Ref<LosePage> m_lose;
    Stage m_stage = Stage::Menu;
    bool m_menuWasUp = false;  // the menu was up (on, settled) in a level scene
    LevelOutcome m_outcome;
    double m_start = 0.0;
    int m_ended = 0;
};

}  // namespace StopGo
