#pragma once
// The screen after a win: shows the level's coin reward (stored with the win's level counters; a
// showing that follows no win pays one of its own), and carries the player on to the next level
// behind the loading page.
#include "game/framework/menu/Page.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"

class WinPage : public KestrelCore::Menu::Page {
public:
    // Authored: shows the coins won.
    Platform::Ref<Platform::Text> coinsText;

    // Reports the finished level and loads the next one behind the loading page.
    void Continue();
    // Counts the coins text up: 1 to 20 over twenty physics steps, then `_amount` - 20.
    void AnimateCoins(int _amount);

    void OnEnable() override;

    // The reward of this showing.
    int CollectedCoins() const { return m_CollectedCoins; }

private:
    Platform::Sequence CountCoins(int _amount);

    // The coins won on this showing of the page.
    int m_CollectedCoins = 0;
};
