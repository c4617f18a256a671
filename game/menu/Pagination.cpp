/*
 * Start takes one entry per direct child, and OnMenuChanged rescans that list instead of the
 * children, so the remembered index refers to the children as they stood at Start.
 */
#include "game/menu/Pagination.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"

using namespace Platform;

Ref<Pagination> Pagination::instance;

void Pagination::Awake() {
    if (!instance) instance = this;
}

void Pagination::Start() {
    m_Menus = {};
    count = transform().ChildCount();
    for (i = 0; i < count; ++i) m_Menus.push_back(transform().GetChild(i)->gameObject().GetComponent<Toggle>());
}

void Pagination::OnMenuChanged() {
    count = static_cast<int32_t>(m_Menus.size());
    // The scan doesn't stop at a match: with toggles 1 and 3 on, the index ends at 3.
    for (i = 0; i < count; ++i)
        if (Toggle* toggle = m_Menus[static_cast<size_t>(i)].Get(); toggle && toggle->IsOn()) m_MenuIndex = i;
}

int32_t Pagination::GetSelectedMenu() { return m_MenuIndex; }

SG_REGISTER_COMPONENT(Pagination, [](auto& t) {
    t.Op("OnMenuChanged", &Pagination::OnMenuChanged);
    t.Op("GetSelectedMenu", &Pagination::GetSelectedMenu);
});
