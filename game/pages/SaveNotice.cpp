/*
 * Mirrors Prefs::SavingHeld() onto the notice: Start applies it unconditionally, whatever active
 * state was authored, and Update touches the object only on a change.
 */
#include "game/pages/SaveNotice.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"

using namespace Platform;

void SaveNotice::Start() { Show(Prefs::SavingHeld()); }

void SaveNotice::Update() {
    const bool held = Prefs::SavingHeld();
    if (held != m_Shown) Show(held);
}

void SaveNotice::Show(bool held) {
    m_Shown = held;
    if (GameObject* o = notice.Get()) o->SetActive(held);
}

SG_REGISTER_COMPONENT(SaveNotice, [](auto& t) { t.Field("notice", &SaveNotice::notice); });
