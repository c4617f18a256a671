/*
 * Turns two polled states into one-shot vibrations: LateUpdate compares the outcome's hit flag and
 * the win page's activity with the values kept from the frame before, and a change from false to
 * true plays a cue. A scene load only raises a flag; the search itself waits for the next
 * LateUpdate.
 */
#include "game/pages/HapticCues.h"

#include <span>

#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/input/Haptics.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Scenes.h"
#include "game/dressing/OutcomeEffects.h"
#include "game/menu/SettingsMenu.h"
#include "game/pages/WinPage.h"

using namespace Platform;

void HapticCues::Awake() {
    m_SceneLoadedListener = SceneManager::SceneLoaded().Add([self = Ref<HapticCues>(this)](Scene) {
        if (HapticCues* h = self.Get()) h->m_Search = true;
    });
}

void HapticCues::OnDestroy() { SceneManager::SceneLoaded().Remove(m_SceneLoadedListener); }

void HapticCues::LateUpdate() {
    if (m_Search) {
        // Once per load: a level without a runner's outcome is searched no more.
        m_Search = false;
        m_Outcome = Object::FindObjectOfType<OutcomeEffects>();
        // A hit already present when the outcome is found counts as seen, so it gives no pulse.
        m_WasHit = m_Outcome && m_Outcome->Hit();
    }
    const OutcomeEffects* outcome = m_Outcome.Get();
    const bool hit = outcome && outcome->Hit();
    if (hit && !m_WasHit) Cue({shotMilliseconds});
    m_WasHit = hit;
    const WinPage* page = win.Get();
    const bool won = page && page->IsActiveAndEnabled();
    if (won && !m_WasWon) Cue(winPattern);
    m_WasWon = won;
}

void HapticCues::Cue(const std::vector<int32_t>& pattern) const {
    const SettingsMenu* settings = SettingsMenu::instance.Get();
    // The callers record the new state either way, so a cue skipped here is not played later when
    // vibration is turned on.
    if (!settings || !settings->Vibration()) return;
    Haptics::Play(std::span<const int>(pattern.data(), pattern.size()));
}

SG_REGISTER_COMPONENT(HapticCues, [](auto& t) {
    t.Field("win", &HapticCues::win);
    t.Field("shotMilliseconds", &HapticCues::shotMilliseconds);
    t.Field("winPattern", &HapticCues::winPattern);
});
