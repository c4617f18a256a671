/*
 * Animates a UI image's fill amount from float keys. Starting finds the image and then starts the
 * shared tweener, whose callbacks set the first key's value and then interpolate along each
 * segment.
 */
#include "game/tween/FloatTween.h"

#include "engine/ui/Graphics.h"
#include "engine/scene/Registry.h"
#include "engine/animation/Tween.h"

using namespace Platform;

namespace Tween {

void ImageFillTween::Init() {
    m_Image = GetComponent<Image>();
    FloatTween::Init();
}
void ImageFillTween::OnSetValue(const float& _val) {
    if (Image* i = m_Image.Get()) i->FillAmount(_val);
}
void ImageFillTween::OnMoveValue(const float& _curr, const float& _target, float _nTime) {
    // Going from 0.2 to 0.6 at time 0.25 gives a fill of 0.3; times past 1 stay at the segment's
    // end value.
    if (Image* i = m_Image.Get()) i->FillAmount(_curr + (_target - _curr) * ClampTime(_nTime));
}

[[maybe_unused]] static const bool kFloatTweenRegistered = RegisterAbstractComponent<FloatTween>("FloatTween", [](auto& t) {
    t.Field("keys", &FloatTween::keys);
    t.Within("duration", &FloatTween::duration, kMinTweenSeconds, kMaxTweenSeconds, true);
    t.Field("delay", &FloatTween::delay);
    t.Field("wrap", &FloatTween::wrap);
});

}  // namespace Tween

SG_REGISTER_COMPONENT_AS(Tween::ImageFillTween, "ImageFillTween", [](auto& t) { t.template Base<Tween::FloatTween>(); });
