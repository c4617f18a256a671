#include "game/player/SpeedController.h"

#include "engine/ui/Graphics.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/scene/Registry.h"
#include "engine/animation/Tween.h"

using namespace Platform;

Ref<SpeedController> SpeedController::instance;

namespace {
// The meter counts as full a little before the top of the bar.
constexpr float kFullLevel = 0.9f;
constexpr float kRiseSeconds = 0.2f;
constexpr float kDrainSeconds = 5.f;

void TweenFill(Image& image, float to, float seconds) {
    Image* target = &image;
    Tweens::Float(
        image, [target] { return target->FillAmount(); }, [target](float v) { target->FillAmount(v); }, to, seconds);
}
}  // namespace

void SpeedController::Awake() {
    if (!instance) instance = this;
}

bool SpeedController::Fill() {
    speed += 1.f / energyCount;

    // The level as the shortest text that reads back to the same float.
    Log::Info(Math::ShortestText(speed));

    Image* image = speedFill.Get();
    if (image) TweenFill(*image, speed, kRiseSeconds);
    if (speed >= kFullLevel) {
        speed = 0.f;
        // Started last, the drain wins over the rise toward the full level.
        if (image) TweenFill(*image, 0.f, kDrainSeconds);
        return true;
    }
    return false;
}

SG_REGISTER_COMPONENT(SpeedController, [](auto& t) {
    t.Field("energyCount", &SpeedController::energyCount);
    t.Field("speedFill", &SpeedController::speedFill);
    t.Op("Fill", &SpeedController::Fill);
});
