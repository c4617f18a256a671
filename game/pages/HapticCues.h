#pragma once
// What the player feels in the hand, where the device can vibrate and the settings' vibration is
// on: a short pulse when the runner is shot (caught on red, or hit by a stray bullet), a pattern
// when the win page comes on. It only watches: the runner's outcome (through the level's
// OutcomeEffects, found again after each scene load) and the win page's showing.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

class OutcomeEffects;
class WinPage;

class HapticCues : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<WinPage> win;
    int32_t shotMilliseconds = 120;
    // Milliseconds on, off, on, ...
    std::vector<int32_t> winPattern{80, 60, 80, 60, 220};

    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    void Cue(const std::vector<int32_t>& pattern) const;

    Platform::Ref<OutcomeEffects> m_Outcome;
    bool m_Search = true;  // a scene was loaded: find the level's runner outcome again
    bool m_WasHit = false;
    bool m_WasWon = false;
    int m_SceneLoadedListener = -1;
};
