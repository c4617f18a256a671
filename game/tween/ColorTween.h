#pragma once
// Colour tweens: play authored colour keys endlessly on a UI image, a UI text or a sprite.
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "game/tween/KeyframeTween.h"

namespace Platform {
class Image;
class Text;
class SpriteRenderer;
}  // namespace Platform

namespace Tween {

// The colour base: like the others, but it can be told not to start when enabled, and started and
// stopped from bound controls instead.
class ColorTween : public KeyframeTween<Platform::Color, ColorKeyframe> {
public:
    bool runOnEnable = true;

    void StartTween() { Init(); }
    void StopTween() { Dispose(); }

    void OnEnable() override {
        if (runOnEnable) Init();
    }

protected:
    // Per channel r, g, b and a, with the time clamped to [0, 1].
    static Platform::Color Blend(const Platform::Color& a, const Platform::Color& b, float t);
};

// Tints the UI image on its own object.
class ImageColorTween : public ColorTween {
public:
    void Init() override;
    void OnSetValue(const Platform::Color& _val) override;
    void OnMoveValue(const Platform::Color& _curr, const Platform::Color& _target, float _nTime) override;

private:
    Platform::Ref<Platform::Image> m_Image;
};

// Tints the UI text on its own object.
class TextColorTween : public ColorTween {
public:
    void Init() override;
    void OnSetValue(const Platform::Color& _val) override;
    void OnMoveValue(const Platform::Color& _curr, const Platform::Color& _target, float _nTime) override;

private:
    Platform::Ref<Platform::Text> m_Text;
};

// Tints the sprite on its own object.
class SpriteColorTween : public ColorTween {
public:
    void Init() override;
    void OnSetValue(const Platform::Color& _val) override;
    void OnMoveValue(const Platform::Color& _curr, const Platform::Color& _target, float _nTime) override;

private:
    Platform::Ref<Platform::SpriteRenderer> m_Sprite;
};

}  // namespace Tween
