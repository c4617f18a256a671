/*
 * Keeps the player's place in the current group of levels and shows it as numbered holders and a
 * fill bar. Awake reads the saved place and paints it; SetLevelProgress moves one level on, opens
 * the next group once the count passes the last holder, then repaints and saves. The three saved
 * numbers belong together, so they are loaded and stored as a set.
 */
#include "economy/LevelProgress.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Registry.h"

using namespace Platform;

Ref<LevelProgress> LevelProgress::instance;

const std::string LevelProgress::FLIG = "FirstLevelInGroup";
const std::string LevelProgress::RL = "ReachLevelInGroup";
const std::string LevelProgress::PROGRESS = "progress";

void LevelProgress::Awake() {
    // The first component to wake claims `instance`; a later one leaves it alone but still loads
    // and paints itself.
    if (!instance) instance = this;
    Load();
    SetLevelsNumber();
    SetLevelsHolder();
    ShowFill(m_Progress);
}

void LevelProgress::OnApplicationQuit() { Save(); }

void LevelProgress::SetLevelProgress() {
    ++m_ReachLevelInGroup;
    m_Progress += m_Interval;
    // With 5 holders the count going from 5 to 6 completes the group: the first level goes from 1
    // to 6 and the count returns to 1.
    if (m_ReachLevelInGroup > HolderCount()) {
        // The group is complete: on to the next one, empty again.
        m_FirstLevelInGroup += HolderCount();
        ResetProgressBar();
        SetLevelsNumber();
    }
    SetLevelsHolder();
    ShowFill(m_Progress);
    Save();
}

void LevelProgress::Load() {
    m_FirstLevelInGroup = Prefs::GetInt(FLIG, 1);
    m_ReachLevelInGroup = Prefs::GetInt(RL, 1);
    m_Progress = Prefs::GetFloat(PROGRESS, 0.f);
}

void LevelProgress::Save() {
    Prefs::SetInt(FLIG, m_FirstLevelInGroup);
    Prefs::SetInt(RL, m_ReachLevelInGroup);
    Prefs::SetFloat(PROGRESS, m_Progress);
}

void LevelProgress::SetLevelsNumber() {
    for (i = 0; i < HolderCount(); ++i) {
        Image* holder = LevelHolders[static_cast<size_t>(i)].Get();
        if (!holder) continue;
        if (Text* number = holder->GetComponentInChildren<Text>(true)) number->text = std::to_string(m_FirstLevelInGroup + i);
    }
}

void LevelProgress::SetLevelsHolder() {
    // A stored count above the number of holders (the holders were cut down since it was saved)
    // marks every holder and no more; the count itself is kept, so the next level starts a group.
    const int32_t reached = std::min(m_ReachLevelInGroup, HolderCount());
    for (i = 0; i < reached; ++i)
        if (Image* holder = LevelHolders[static_cast<size_t>(i)].Get()) holder->sprite = unlockSprite;
}

void LevelProgress::ResetProgressBar() {
    // The deleted keys come back when SetLevelProgress ends in Save, now holding 1 and 0.
    Prefs::DeleteKey(RL);
    Prefs::DeleteKey(PROGRESS);
    m_ReachLevelInGroup = 1;
    m_Progress = 0.f;
    // Starts at the second holder, because a fresh group already counts its first level as
    // reached.
    for (i = 1; i < HolderCount(); ++i)
        if (Image* holder = LevelHolders[static_cast<size_t>(i)].Get()) holder->sprite = lockSprite;
    ShowFill(0.f);
}

void LevelProgress::ShowFill(float amount) {
    if (Image* bar = progressBar.Get()) bar->FillAmount(amount);
}

SG_REGISTER_COMPONENT(LevelProgress, [](auto& t) {
    t.Field("progressBar", &LevelProgress::progressBar);
    t.Field("unlockSprite", &LevelProgress::unlockSprite);
    t.Field("lockSprite", &LevelProgress::lockSprite);
    t.Field("LevelHolders", &LevelProgress::LevelHolders);
    t.Op("SetLevelProgress", &LevelProgress::SetLevelProgress);
});
