#pragma once
// Adds to a button's click a listener that passes on a value fixed when the listener is added, so
// one handler can serve many buttons (a list of offers, say) and still know which one was pressed.
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/ui/Controls.h"

struct ButtonExtension {
    // The type comes from `_param` alone, so any callable taking it will do. Returns the
    // listener's id, for RemoveListener on the button's click.
    template <class T>
    static int AddEventListener(Platform::Button& _button, T _param,
                                std::type_identity_t<std::function<void(T)>> _OnClick) {
        return _button.onClick.AddListener(
            [param = std::move(_param), onClick = std::move(_OnClick)] { onClick(param); });
    }
};
