#include "game/menu/LevelProgress.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"
#include "game/level/GameController.h"

using namespace Platform;

Ref<LevelProgress> LevelProgress::instance;

namespace {
// `a + b` held at the top of the 32-bit range: a counter stored near the end stays there.
int32_t SaturatedAdd(int32_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
}  // namespace

const std::string LevelProgress::FLIG = "FirstLevelInGroup";
const std::string LevelProgress::RL = "ReachLevelInGroup";
const std::string LevelProgress::PROGRESS = "progress";

void LevelProgress::Awake() {
    if (!instance) {
        instance = this;
        GameController::alsoOnWin = [](PrefsStore::Batch& batch) {
            LevelProgress* bar = instance.Get();
            if (!bar) return;
            AddStep(batch, bar->HolderCount(), bar->m_Interval);
            bar->m_StepStored = true;
        };
    }
    Load();
    SetLevelsNumber();
    SetLevelsHolder();
    ShowFill(m_Progress);
}

void LevelProgress::OnApplicationQuit() { Save(); }

void LevelProgress::AddStep(PrefsStore::Batch& batch, int32_t holders, float interval) {
    // The whole step is made from the stored values inside the commit, so that a crash cannot leave
    // the three counters out of step and another copy of the game advancing the bar is not undone.
    batch.Update([holders, interval](PrefsStore::Entries& e) {
        int32_t first = e.GetInt(FLIG, 1);
        int32_t reached = SaturatedAdd(e.GetInt(RL, 1), 1);
        float progress = e.GetFloat(PROGRESS, 0.f) + interval;
        if (reached > holders) {
            // The group is complete: on to the next one, empty again.
            first = SaturatedAdd(first, holders);
            e.DeleteKey(RL);
            e.DeleteKey(PROGRESS);
            reached = 1;
            progress = 0.f;
        }
        e.SetInt(FLIG, first);
        e.SetInt(RL, reached);
        e.SetFloat(PROGRESS, progress);
        return true;
    });
}

void LevelProgress::SetLevelProgress() {
    if (!std::exchange(m_StepStored, false)) {
        PrefsStore::Batch batch;
        AddStep(batch, HolderCount(), m_Interval);
        Prefs::Commit(batch);
    }

    const int32_t groupBefore = m_FirstLevelInGroup;
    Load();
    if (m_FirstLevelInGroup != groupBefore) {
        ResetProgressBar();
        SetLevelsNumber();
    }
    SetLevelsHolder();
    ShowFill(m_Progress);
}

void LevelProgress::Load() {
    m_FirstLevelInGroup = Prefs::GetInt(FLIG, 1);
    m_ReachLevelInGroup = Prefs::GetInt(RL, 1);
    m_Progress = Prefs::GetFloat(PROGRESS, 0.f);
}

void LevelProgress::Save() {
    // Every change is stored as it happens; this stores the bar's values where the store has none
    // yet (a first start), and never writes back over what another copy of the game has stored since.
    const int32_t first = m_FirstLevelInGroup;
    const int32_t reached = m_ReachLevelInGroup;
    const float progress = m_Progress;
    PrefsStore::Batch batch;
    batch.Update([=](PrefsStore::Entries& e) {
        if (!e.HasKey(FLIG)) e.SetInt(FLIG, first);
        if (!e.HasKey(RL)) e.SetInt(RL, reached);
        if (!e.HasKey(PROGRESS)) e.SetFloat(PROGRESS, progress);
        return true;
    });
    Prefs::Commit(batch);
}

void LevelProgress::SetLevelsNumber() {
    for (i = 0; i < HolderCount(); ++i) {
        Image* holder = LevelHolders[static_cast<size_t>(i)].Get();
        if (!holder) continue;
        if (Text* number = holder->GetComponentInChildren<Text>(true))
            number->text = std::to_string(static_cast<int64_t>(m_FirstLevelInGroup) + i);
    }
}

void LevelProgress::SetLevelsHolder() {
    // A stored count above the number of holders (the holders were cut down since it was saved)
    // marks every holder and no more; the count itself is kept, so the next level starts a group.
    const int32_t reached = std::min(m_ReachLevelInGroup, HolderCount());
    for (i = 0; i < reached; ++i)
        if (Image* holder = LevelHolders[static_cast<size_t>(i)].Get()) holder->sprite = unlockSprite;
    // The last holder reached is the level being played, not one finished.
    if (!currentSprite.path.empty() && m_ReachLevelInGroup >= 1 && m_ReachLevelInGroup <= HolderCount())
        if (Image* holder = LevelHolders[static_cast<size_t>(m_ReachLevelInGroup - 1)].Get()) holder->sprite = currentSprite;
}

void LevelProgress::ResetProgressBar() {
    // The store's entries were reset in the commit that completed the group.
    m_ReachLevelInGroup = 1;
    m_Progress = 0.f;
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
    t.Field("currentSprite", &LevelProgress::currentSprite);
    t.Field("LevelHolders", &LevelProgress::LevelHolders);
    t.Op("SetLevelProgress", &LevelProgress::SetLevelProgress);
});
