#pragma once
// The page indicator of the main menu: one toggle per child, and the remembered position of the
// toggle that is on, refreshed by the toggles' change events bound in scene data.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/core/Handle.h"

class Pagination : public Platform::Component {
public:
    static Platform::Ref<Pagination> instance;

    // Records which toggle is on (the last one that is, if several are); none on: unchanged.
    void OnMenuChanged();
    int32_t GetSelectedMenu();

    // One toggle per direct child, in child order (null for a child without one).
    const std::vector<Platform::Ref<Platform::Toggle>>& Menus() const { return m_Menus; }

    void Awake() override;
    void Start() override;

    int32_t i = 0;      // loop position; no meaning between operations
    int32_t count = 0;  // number of children, then number of toggles

private:
    std::vector<Platform::Ref<Platform::Toggle>> m_Menus;
    int32_t m_MenuIndex = 0;
};
