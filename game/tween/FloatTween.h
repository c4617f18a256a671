#pragma once
// Number tweens: play authored float keys endlessly; the one kind drives a UI image's fill amount.
#include "engine/core/Handle.h"
#include "game/tween/KeyframeTween.h"

namespace Platform {
class Image;
}

namespace Tween {

// The float base: starts whenever it is enabled.
class FloatTween : public KeyframeTween<float, FloatKeyframe> {};

// Fills the UI image on its own object.
class ImageFillTween : public FloatTween {
public:
    void Init() override;
    void OnSetValue(const float& _val) override;
    void OnMoveValue(const float& _curr, const float& _target, float _nTime) override;

private:
    Platform::Ref<Platform::Image> m_Image;
};

}  // namespace Tween
