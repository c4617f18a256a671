#pragma once
// A group of tabs on the main menu that colours the chosen tab: the chosen one gets the selected
// colour, every other tab of the group the exit colour.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Graphics.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

class Tap;

class TapGroup : public Platform::Component {
public:
    static Platform::Ref<TapGroup> instance;

    // Authored.
    Platform::Color selectedColor;
    Platform::Color exitColor;

    // The chosen tab. Authored, it is the tab chosen when the group starts (so that the first menu
    // shows which tab is open); otherwise none until the first choice.
    Platform::Ref<Tap> selectedTab;

    void Subscribe(Tap& tab);
    // Make `tab` the chosen tab.
    void Click(Tap& tab);
    void SetTab(Tap& _tap);
    // The pointer left a tab (which one does not matter).
    void Exit(Tap& tab);
    // Gives every tab but the chosen one the exit colour; with no tab chosen nothing changes.
    void ResetButtons();

    const std::vector<Platform::Ref<Tap>>& Tabs() const { return m_tabButtons; }

    void Awake() override;
    void Start() override;

private:
    static Platform::Image* Background(Tap& tab);
    std::vector<Platform::Ref<Tap>> m_tabButtons;
};
