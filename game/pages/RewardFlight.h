#pragma once
// The win page's reward flying into the wallet: on each showing, coins leave the page's coin one
// after another and fly to the wallet's icon, and every landing ticks the page's count and the
// wallet's up by its share, ending on the reward and on the wallet's stored count. Display only:
// the reward is already paid and stored when the page comes on.
#include <algorithm>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"
#include "engine/scene/SceneData.h"
#include "engine/core/Sequence.h"

class WinPage;

class RewardFlight : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Ref<WinPage> page;
    Platform::ObjRef from;    // where the coins leave (the page's coin)
    Platform::ObjRef to;      // where they land (the wallet's icon)
    Platform::Template coin;  // one flying coin, placed under this page
    Platform::Ref<Platform::Text> count;   // the page's reward figure
    Platform::Ref<Platform::Text> wallet;  // the wallet's figure
    Platform::Ref<Platform::AudioSource> tick;
    int32_t coins = 10;
    float delay = 0.4f;          // after the page comes on, before the first coin leaves
    float stagger = 0.08f;       // between two coins leaving
    float flightSeconds = 0.5f;  // one coin's flight

    // Coins landed on this showing (for tests).
    int Landed() const { return m_Landed; }
    // Whether the count-up of this showing is still going (the page's figure is not the reward yet).
    bool Counting() const { return IsActiveAndEnabled() && m_Landed < std::max(coins, 1); }

    void OnEnable() override;
    // The page turning off (CONTINUE) ends the count-up at once.
    void Update() override;
    void OnDisable() override;

private:
    // Ends the count-up where it would end: no coin left in the air, the page's figure on the
    // reward, the wallet on its stored count.
    void Settle();
    Platform::Sequence Fly(int reward, int total);
    void Show(int reward, int total);

    int m_Landed = 0;
    int m_Reward = 0;
    // The coins of this showing still in the air.
    std::vector<Platform::ObjRef> m_Flying;
};
