/*
 * Plays colour keys on a UI image, a UI text or a sprite found on the tween's own object. A start
 * looks up that component, then the base start builds a tweener and wires it to the two value
 * callbacks. The tweener sends the first key through OnSetValue, then each frame hands a segment's
 * two colours and its time to OnMoveValue, which blends and writes them.
 */
#include "game/tween/ColorTween.h"

#include "engine/ui/Graphics.h"
#include "engine/scene/Registry.h"
#include "engine/animation/Tween.h"
#include "engine/render/Rendering.h"

using namespace Platform;

namespace Tween {

Color ColorTween::Blend(const Color& a, const Color& b, float t) {
    // The tweener's time can pass 1, and is infinite on a segment of length 0. Clamping makes such
    // a step land on `b` instead of overshooting it.
    t = ClampTime(t);
    // A channel going from 0.2 to 0.8 is 0.5 at time 0.5; a time of 1.07 counts as 1 and gives
    // 0.8.
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// Without the target component on the object the animation plays without effect.

void ImageColorTween::Init() {
    // Looked up before the base start, so the reference is already set when the tweener's
    // callbacks use it.
    m_Image = GetComponent<Image>();
    ColorTween::Init();
}
void ImageColorTween::OnSetValue(const Color& _val) {
    if (Image* i = m_Image.Get()) i->color = _val;
}
void ImageColorTween::OnMoveValue(const Color& _curr, const Color& _target, float _nTime) {
    if (Image* i = m_Image.Get()) i->color = Blend(_curr, _target, _nTime);
}

void TextColorTween::Init() {
    m_Text = GetComponent<Text>();
    ColorTween::Init();
}
void TextColorTween::OnSetValue(const Color& _val) {
    if (Text* t = m_Text.Get()) t->color = _val;
}
void TextColorTween::OnMoveValue(const Color& _curr, const Color& _target, float _nTime) {
    if (Text* t = m_Text.Get()) t->color = Blend(_curr, _target, _nTime);
}

void SpriteColorTween::Init() {
    m_Sprite = GetComponent<SpriteRenderer>();
    ColorTween::Init();
}
void SpriteColorTween::OnSetValue(const Color& _val) {
    if (SpriteRenderer* s = m_Sprite.Get()) s->color = _val;
}
void SpriteColorTween::OnMoveValue(const Color& _curr, const Color& _target, float _nTime) {
    if (SpriteRenderer* s = m_Sprite.Get()) s->color = Blend(_curr, _target, _nTime);
}

[[maybe_unused]] static const bool kColorTweenRegistered = RegisterAbstractComponent<ColorTween>("ColorTween", [](auto& t) {
    t.Field("keys", &ColorTween::keys);
    t.Within("duration", &ColorTween::duration, kMinTweenSeconds, kMaxTweenSeconds, true);
    t.Field("delay", &ColorTween::delay);
    t.Field("wrap", &ColorTween::wrap);
    t.Field("runOnEnable", &ColorTween::runOnEnable);
    // StartTween goes through the virtual Init, so a start from a bound control repeats the
    // component lookup too.
    t.Op("StartTween", &ColorTween::StartTween);
    t.Op("StopTween", &ColorTween::StopTween);
});

}  // namespace Tween

SG_REGISTER_COMPONENT_AS(Tween::ImageColorTween, "ImageColorTween", [](auto& t) { t.template Base<Tween::ColorTween>(); });
SG_REGISTER_COMPONENT_AS(Tween::TextColorTween, "TextColorTween", [](auto& t) { t.template Base<Tween::ColorTween>(); });
SG_REGISTER_COMPONENT_AS(Tween::SpriteColorTween, "SpriteColorTween", [](auto& t) { t.template Base<Tween::ColorTween>(); });
