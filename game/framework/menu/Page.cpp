#include "game/framework/menu/Page.h"

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"

using namespace Platform;

namespace KestrelCore::Menu {

const std::string Page::FLAG_ON = "On";
const std::string Page::FLAG_OFF = "Off";
const std::string Page::FLAG_NONE = "None";

namespace {
const std::string kPrefix = "[Page]: ";
}

void Page::OnEnable() {
    if (!useAnimation) return;
    m_Animator = GetComponent<Animator>();
    if (!m_Animator) {
        Log::Warning(kPrefix + "You opted to animate page [" + EnumName(type) +
                     "], but no Animator component exists on the object.");
        return;
    }
    // A transition asked for before this page went live (an authored-active page turned on by a
    // controller created earlier in the same scene load) starts its wait now.
    if (m_PendingAnimation) {
        const bool on = *m_PendingAnimation;
        m_PendingAnimation.reset();
        m_AwaitAnimation = StartSequence(AwaitAnimation(on));
    }
}

void Page::Animate(bool _on) {
    if (useAnimation) {
        // Without a state machine there is nothing to play or to wait for: the page switches at
        // once, so a badly authored page still shows and hides.
        if (!m_Animator) m_Animator = GetComponent<Animator>();
        if (Animator* animator = m_Animator.Get()) {
            StillButtons(!_on);
            animator->SetBool("on", _on);
            StopSequence(m_AwaitAnimation);
            m_PendingAnimation.reset();
            if (gameObject().ActiveInHierarchy())
                m_AwaitAnimation = StartSequence(AwaitAnimation(_on));
            else
                m_PendingAnimation = _on;
            return;
        }
    }
    if (_on) {
        m_IsOn = true;
    } else {
        m_IsOn = false;
        gameObject().SetActive(false);
    }
}

void Page::StillButtons(bool still) {
    if (!still) {
        for (auto& b : m_StilledButtons)
            if (Button* button = b.Get()) button->interactable = true;
        m_StilledButtons.clear();
        return;
    }
    for (Button* button : GetComponentsInChildren<Button>(true)) {
        if (!button->interactable) continue;
        button->interactable = false;
        m_StilledButtons.emplace_back(button);
    }
}

Sequence Page::AwaitAnimation(bool _on) {
    m_TargetState = _on ? FLAG_ON : FLAG_OFF;
    // The animator cannot go away while this runs: both live on this page's object, and losing it
    // stops this sequence.
    while (!m_Animator || !m_Animator->GetCurrentStateInfo(0).IsName(*m_TargetState)) co_await WaitFrame{};
    while (!m_Animator || m_Animator->GetCurrentStateInfo(0).normalizedTime < 1.0f) co_await WaitFrame{};
    m_TargetState = FLAG_NONE;
    Log::Info(kPrefix + "Page [" + EnumName(type) + "] finished transitioning to " +
              (_on ? "<color=#0f0>on</color>." : "<color=#f00>off</color>."));
    if (_on) {
        m_IsOn = true;
    } else {
        m_IsOn = false;
        gameObject().SetActive(false);
    }
}

SG_REGISTER_COMPONENT_AS(Page, "Page", [](auto& t) {
    RegisterPageTypeNames();
    t.Field("type", &Page::type);
    t.Field("useAnimation", &Page::useAnimation);
    t.Op("Animate", &Page::Animate);
});

}  // namespace KestrelCore::Menu
