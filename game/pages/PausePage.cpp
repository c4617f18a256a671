#include "game/pages/PausePage.h"

#include <cmath>
#include <string>

#include "engine/animation/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Graphics.h"
#include "game/framework/menu/PageController.h"
#include "game/pages/ReloadUnderMenu.h"

using namespace Platform;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

namespace {
// Each number of the count jumps to this scale and eases back to its own.
constexpr float kCountPulse = 1.4f;
constexpr float kCountPulseSeconds = 0.35f;
}  // namespace

void PausePage::OnEnable() {
    Page::OnEnable();
    // The level stands still: its clock, light cycle, runner, contestants, sequences and tweens all
    // run on scaled time. This page counts on unscaled time.
    if (!m_Frozen) {
        m_TimeScaleBefore = Time::TimeScale();
        m_Frozen = true;
    }
    Time::TimeScale(0.f);
    ShowPanel();
}

void PausePage::OnDisable() { Unfreeze(); }

void PausePage::Unfreeze() {
    if (!m_Frozen) return;
    m_Frozen = false;
    Time::TimeScale(m_TimeScaleBefore);
    m_CountLeft = 0.0;
}

void PausePage::ShowPanel() {
    m_CountLeft = 0.0;
    m_Shown = 0;
    if (GameObject* p = panel.Get()) p->SetActive(true);
    if (Text* t = countText.Get()) t->gameObject().SetActive(false);
}

void PausePage::ShowCount(int number) {
    m_Shown = number;
    Text* t = countText.Get();
    if (!t) return;
    t->gameObject().SetActive(true);
    t->text = std::to_string(number);
    Transform& tr = t->transform();
    Tweens::Kill(tr);
    tr.LocalScale(Vec3(kCountPulse));
    Tweens::Scale(tr, Vec3(1.f), kCountPulseSeconds).SetEase(Ease::OutQuad).SetIgnoreTimeScale();
    if (AudioSource* sound = countSound.Get()) sound->Play();
}

void PausePage::Resume() {
    if (m_CountLeft > 0.0) return;  // already counting
    if (GameObject* p = panel.Get()) p->SetActive(false);
    if (countFrom <= 0) {
        if (PageController* pages = PageController::instance.Get()) pages->TurnPageOff(type);
        return;
    }
    m_CountLeft = countFrom;
    ShowCount(countFrom);
}

void PausePage::Update() {
    if (m_CountLeft <= 0.0) return;
    m_CountLeft -= Time::UnscaledDeltaTime();
    if (m_CountLeft <= 1e-6) {
        m_CountLeft = 0.0;
        // Play goes on in the next frame: the time scale comes back as this page goes off.
        if (PageController* pages = PageController::instance.Get()) pages->TurnPageOff(type);
        return;
    }
    const int number = static_cast<int>(std::ceil(m_CountLeft - 1e-6));
    if (number != m_Shown) ShowCount(number);
}

void PausePage::OnApplicationFocus(bool hasFocus) {
    if (!hasFocus && m_CountLeft > 0.0) ShowPanel();
}

void PausePage::Quit() {
    Unfreeze();
    ReloadUnderMenu({PageType::PlayPage, type});
}

SG_REGISTER_COMPONENT(PausePage, [](auto& t) {
    t.template Base<KestrelCore::Menu::Page>();
    t.Field("panel", &PausePage::panel);
    t.Field("countText", &PausePage::countText);
    t.Field("countSound", &PausePage::countSound);
    t.Field("countFrom", &PausePage::countFrom);
    t.Op("Resume", &PausePage::Resume);
    t.Op("Quit", &PausePage::Quit);
});
