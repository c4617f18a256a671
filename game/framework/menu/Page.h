#pragma once
// One screen of the user interface. A page either switches at once or plays its show/hide
// transition on the animation state machine of its own scene object, and only counts as on (or off)
// once that transition has played through. The page controller is the one that turns pages on and
// off; the game's own page classes derive from this one.
#include <optional>
#include <string>
#include <vector>

#include "game/framework/menu/PageType.h"
#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"

namespace KestrelCore::Menu {

class Page : public Platform::Component {
public:
    // State names of the page's state machine, and the target text once a transition has finished.
    static const std::string FLAG_ON;
    static const std::string FLAG_OFF;
    static const std::string FLAG_NONE;

    // Authored.
    PageType type = PageType::None;
    bool useAnimation = false;

    // The state the running transition waits for: "On" or "Off" while one runs, "None" after it has
    // finished, and no text at all before the page has ever animated.
    const std::optional<std::string>& targetState() const { return m_TargetState; }
    // Whether the page counts as on.
    bool isOn() const { return m_IsOn; }

    // Starts showing (true) or hiding (false) the page. The page controller calls it.
    void Animate(bool _on);

    // Derived pages that add steps of their own when enabled must call this first.
    void OnEnable() override;

private:
    Platform::Sequence AwaitAnimation(bool _on);
    // A page playing its way off takes no more presses: its buttons are made not interactable
    // until it is turned on again (only those it made so).
    void StillButtons(bool still);
    std::vector<Platform::Ref<Platform::Button>> m_StilledButtons;

    std::optional<std::string> m_TargetState;
    Platform::Ref<Platform::Animator> m_Animator;
    bool m_IsOn = false;
    Platform::SequenceRef m_AwaitAnimation;
    std::optional<bool> m_PendingAnimation;  // asked for while the page was not yet live
};

}  // namespace KestrelCore::Menu
