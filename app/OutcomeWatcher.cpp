/*
 * Follows each level through three stages, advanced from LateUpdate: Menu until a menu seen
 * settled goes away, Playing until an end page shows, Ending until that page is ready to be read
 * or has gone. Report then fills in the reward and the wallet and hands the outcome to the
 * callback. The page handles are looked up again after each scene load, whose listener also
 * reports a level still in Ending and puts the stage back to Menu.
 */
#include "app/OutcomeWatcher.h"

#include <cstdio>

#include "app/PageReading.h"
#include "engine/core/Engine.h"
#include "engine/scene/Scenes.h"
#include "engine/store/Prefs.h"
#include "engine/core/GameObject.h"
#include "game/framework/data/Key.h"
#include "game/pages/LosePage.h"
#include "game/pages/RewardFlight.h"
#include "game/pages/WinPage.h"

using namespace Platform;
using KestrelCore::Menu::Page;

namespace StopGo {

OutcomeWatcher& OutcomeWatcher::Attach(Engine& engine, std::function<void(const LevelOutcome&)> report) {
    GameObject& holder = engine.CreateObject("OutcomeWatcher");
    engine.DontDestroyOnLoad(&holder);
    OutcomeWatcher& w = *holder.AddComponent<OutcomeWatcher>();
    w.m_report = std::move(report);
    // The listener holds a Ref and tests it, so a load that finds the component gone does nothing.
    const Ref<OutcomeWatcher> self(&w);
    w.m_listener = engine.sceneLoaded.Add([self](Scene) {
        if (OutcomeWatcher* o = self.Get()) {
            o->m_found = false;
            // A load ends the end page: what it showed is told now.
            if (o->m_stage == Stage::Ending) o->Report();
            // A level still in Playing when a scene loads is dropped without a report.
            o->m_stage = Stage::Menu;
            o->m_menuWasUp = false;
        }
    });
    return w;
}

void OutcomeWatcher::OnDestroy() {
    if (m_listener) Engine::Current().sceneLoaded.Remove(m_listener);
    m_listener = 0;
}

void OutcomeWatcher::Find() {
    Engine& engine = Engine::Current();
    m_menu = engine.FindObjectOfType<MenuPage>(true);
    m_win = engine.FindObjectOfType<WinPage>(true);
    m_lose = engine.FindObjectOfType<LosePage>(true);
    m_found = true;
}

void OutcomeWatcher::LateUpdate() {
    Engine& engine = Engine::Current();
    if (!m_found) Find();
    const double now = engine.Time().unscaledTime;
    switch (m_stage) {
        case Stage::Menu: {
            if (engine.ActiveScene().buildIndex < 1) return;
            const MenuPage* menu = m_menu.Get();
            if (Settled(menu)) {
                m_menuWasUp = true;
                // Read while it shows: the number is the level about to be played.
                if (!menu->LevelText || !LastNumber(menu->LevelText->text, m_outcome.shownLevel)) m_outcome.shownLevel = 0;
                return;
            }
            // MenuLeft is also true for a missing or inactive menu, so without m_menuWasUp a scene
            // whose menu has not come up yet would start a level at once.
            if (!m_menuWasUp || !MenuLeft(menu)) return;
            m_outcome.scene = engine.ActiveScene().buildIndex;
            m_start = now;
            m_stage = Stage::Playing;
            return;
        }
        case Stage::Playing: {
            const bool won = Showing(m_win.Get());
            if (!won && !Showing(m_lose.Get())) return;
            m_outcome.won = won;
            // Timed to the page's first showing, before the wait for it to settle.
            m_outcome.seconds = now - m_start;
            m_stage = Stage::Ending;
            return;
        }
        case Stage::Ending: {
            const Page* page = m_outcome.won ? static_cast<const Page*>(m_win.Get()) : m_lose.Get();
            if (Showing(page)) {
                if (!Settled(page) || !PagesSettled()) return;
                if (m_outcome.won)
                    if (const RewardFlight* flight = m_win->GetComponent<RewardFlight>(); flight && flight->Counting()) return;
            }
            Report();
            m_stage = Stage::Menu;
            m_menuWasUp = false;
            return;
        }
    }
}

void OutcomeWatcher::Report() {
    // Cleared first because LastNumber leaves it untouched when it fails, and the previous level's
    // reward would be told again.
    m_outcome.reward = 0;
    if (m_outcome.won)
        if (const WinPage* win = m_win.Get(); win && win->coinsText) LastNumber(win->coinsText->text, m_outcome.reward);
    m_outcome.wallet = Prefs::GetInt(Key::Coins, 0);
    // Counted before the callback, so LevelsEnded called from there includes this level.
    ++m_ended;
    if (m_report) m_report(m_outcome);
}

std::string OutcomeWatcher::Unfinished() const {
    if (m_stage != Stage::Playing) return {};
    char line[120];
    std::snprintf(line, sizeof line, "level %d scene %d: still playing after %.1f s", m_outcome.shownLevel,
                  m_outcome.scene, Engine::Current().Time().unscaledTime - m_start);
    return line;
}

}  // namespace StopGo
