#pragma once
// The level-group progress bar of the main menu. Levels are shown in groups of as many level
// numbers as there are holders along the bar: holders of levels reached show the unlock sprite,
// the holder of the level being played shows the current sprite (when one is authored), the bar
// fills by a fixed step per level reached, and once the last holder has been passed the bar
// moves on to the next group and starts empty. It keeps its own counters in the prefs store.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"
#include "engine/store/Prefs.h"

class LevelProgress : public Platform::Component {
public:
    static Platform::Ref<LevelProgress> instance;

    // Authored.
    Platform::Ref<Platform::Image> progressBar;
    Platform::Sprite unlockSprite;
    Platform::Sprite lockSprite;
    // On the holder of the level being played (the last one reached), so that it does not read as
    // finished; without one that holder shows the unlock sprite like the others.
    Platform::Sprite currentSprite;
    // The holders of one group, in level order, each with a number text on it or below it.
    std::vector<Platform::Ref<Platform::Image>> LevelHolders;

    // Prefs keys.
    static const std::string FLIG;
    static const std::string RL;
    static const std::string PROGRESS;

    // Counts one more level as reached and updates the bar; bound in scene data (the win page's
    // continue). A level won while the bar is live has had its step stored with the win's counters
    // already (see GameController::alsoOnWin): then this only shows it.
    void SetLevelProgress();

    void Awake() override;
    void OnApplicationQuit() override;

    int32_t FirstLevelInGroup() const { return m_FirstLevelInGroup; }
    int32_t ReachLevelInGroup() const { return m_ReachLevelInGroup; }
    float Progress() const { return m_Progress; }

    int32_t i = 0;  // holder position in the loops; no meaning between operations

private:
    // Adds the step of one more level reached, made from the stored values, to `batch`.
    static void AddStep(Platform::PrefsStore::Batch& batch, int32_t holders, float interval);
    void Load();
    void Save();
    void SetLevelsNumber();
    void SetLevelsHolder();
    void ResetProgressBar();
    void ShowFill(float amount);
    int32_t HolderCount() const { return static_cast<int32_t>(LevelHolders.size()); }

    float m_Interval = 0.25f;
    int32_t m_FirstLevelInGroup = 1;
    int32_t m_ReachLevelInGroup = 1;
    float m_Progress = 0.f;
    // A win has stored this level's step with its counters; the next SetLevelProgress shows it.
    bool m_StepStored = false;
};
