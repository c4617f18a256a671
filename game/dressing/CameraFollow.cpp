#include "game/dressing/CameraFollow.h"

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Rendering.h"
#include "engine/scene/Registry.h"
#include "game/dressing/CameraController.h"

using namespace Platform;

namespace {
constexpr float kLookTurnSeconds = 0.3f;
constexpr float kZoomedFieldOfView = 41.f;
constexpr float kZoomStepDegrees = 1.f;
constexpr float kZoomStepSeconds = 0.01f;
}  // namespace

void CameraFollow::LookAtTarget(Transform* traget) {
    lookTarget = traget ? ObjRef(&traget->gameObject()) : ObjRef();
}

void CameraFollow::Zoom() { StartSequence(ZoomIn()); }

Sequence CameraFollow::ZoomIn() {
    Camera* cam = Camera::Main();
    if (!cam) co_return;
    const Ref<Camera> main(cam);
    // The wait always ends at a frame, so the view narrows by at most one degree a frame.
    while (main && main->fieldOfView > kZoomedFieldOfView) {
        main->fieldOfView -= kZoomStepDegrees;
        co_await WaitSeconds{kZoomStepSeconds};
    }
}

void CameraFollow::LateUpdate() {
    Transform& self = transform();
    if (const Transform* t = target.GetTransform()) {
        newPos = t->Position() + distance;
        self.Position(SmoothToward(self.Position(), newPos, smothnes, Time::DeltaTime()));
    }
    // A fresh short turn every frame: the camera keeps easing toward wherever the look target is now,
    // while the turns started in earlier frames play out beneath it.
    if (const Transform* look = lookTarget.GetTransform()) Tweens::LookAt(self, look->Position(), kLookTurnSeconds);
}

SG_REGISTER_COMPONENT(CameraFollow, [](auto& t) {
    t.Field("target", &CameraFollow::target);
    t.Field("smothnes", &CameraFollow::smothnes);
    t.Field("lookTarget", &CameraFollow::lookTarget);
    t.Field("distance", &CameraFollow::distance);
    t.Op("Zoom", &CameraFollow::Zoom);
});
