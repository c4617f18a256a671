/*
 * Turns the end of a runner's level into sound, a screen flash and camera moves. Start resolves
 * the flash image from its path. A bullet contact, or the per-frame check for a runner out of
 * play, leads to Shot, while the finish trigger takes its own branch; both end by turning the main
 * camera. Two flags shared by these paths let the first outcome win and shut out everything after
 * it.
 */
#include "game/dressing/OutcomeEffects.h"

#include "engine/animation/Tween.h"
#include "engine/core/GameObject.h"
#include "engine/core/Objects.h"
#include "engine/physics/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Graphics.h"
#include "game/level/GameController.h"
#include "game/player/PlayerControlle.h"
#include "game/timers/Timer.h"

using namespace Platform;

namespace {
// The camera looks at the runner's chest, not its feet.
constexpr float kLookHeight = 1.f;
}  // namespace

// The part before the first slash names a root object and the rest is looked up below it: "A/B/C"
// finds root "A", then "B/C" under it. Without a slash the root itself must carry the image. If
// any step finds nothing, m_Flash stays empty and a hit simply has no flash.
void OutcomeEffects::Start() {
    const size_t slash = flash.find('/');
    GameObject* root = flash.empty() ? nullptr : Object::Find(flash.substr(0, slash));
    Transform* t = !root ? nullptr : slash == std::string::npos ? &root->transform() : root->transform().Find(flash.substr(slash + 1));
    if (Image* image = t ? t->gameObject().GetComponent<Image>() : nullptr) m_Flash = Ref<Image>(image);
}

void OutcomeEffects::OnCollisionEnter(const Collision& collision) {
    if (collision.gameObject && collision.gameObject->CompareTag("bullet")) Shot();
}

void OutcomeEffects::LateUpdate() {
    // Out of play without having finished: caught on red (the loss comes with the catch, before
    // the bullet lands), unless it was the clock that ran out.
    const PlayerControlle* runner = player.Get();
    if (!runner || !runner->OutOfPlay() || m_Finished || m_Hit) return;
    const GameController* game = GameController::instance.Get();
    // Returns without setting m_Hit, so a bullet contact after the countdown still counts as a
    // hit.
    if (game && game->timer && game->timer->countdownOver) return;
    Shot();
}

void OutcomeEffects::Shot() {
    // A bullet contact and LateUpdate can both report the same loss; only the first plays the
    // effects.
    if (m_Hit || m_Finished) return;
    m_Hit = true;
    if (hitSound) hitSound->Play();
    if (Image* image = m_Flash.Get()) {
        image->gameObject().SetActive(true);
        // Set before the tween starts, since the fade runs from the current alpha down to 0.
        image->color.a = flashAlpha;
        Tweens::Float(
            image, [image] { return image->color.a; }, [image](float a) { image->color.a = a; }, 0.f, flashSeconds)
            .OnComplete([f = m_Flash] {
                // Looked up again through the handle, because the image may be gone when the fade
                // ends.
                if (Image* i = f.Get()) i->gameObject().SetActive(false);
            });
    }
    if (Camera* cam = Camera::Main()) {
        Tweens::Float(
            cam, [cam] { return cam->fieldOfView; }, [cam](float v) { cam->fieldOfView = v; }, punchFieldOfView,
            punchSeconds)
            .SetEase(Ease::OutQuad);
    }
    TurnCameraOnRunner();
}

void OutcomeEffects::OnTriggerEnter(Collider& other) {
    if (m_Hit || m_Finished || !other.gameObject().CompareTag("LevelEnd")) return;
    m_Finished = true;
    if (finishSound) finishSound->Play();
    TurnCameraOnRunner();
}

// The aim point is taken once, at the call: a runner at (2, 0, 5) gives (2, 1, 5), and later
// movement is not followed.
void OutcomeEffects::TurnCameraOnRunner() {
    if (Camera* cam = Camera::Main())
        Tweens::LookAt(cam->transform(), transform().Position() + Vec3(0.f, kLookHeight, 0.f), turnSeconds)
            .SetEase(Ease::OutQuad);
}

SG_REGISTER_COMPONENT(OutcomeEffects, [](auto& t) {
    t.Field("player", &OutcomeEffects::player);
    t.Field("hitSound", &OutcomeEffects::hitSound);
    t.Field("finishSound", &OutcomeEffects::finishSound);
    t.Field("flash", &OutcomeEffects::flash);
    t.Field("flashAlpha", &OutcomeEffects::flashAlpha);
    t.Field("flashSeconds", &OutcomeEffects::flashSeconds);
    t.Field("punchFieldOfView", &OutcomeEffects::punchFieldOfView);
    t.Field("punchSeconds", &OutcomeEffects::punchSeconds);
    t.Field("turnSeconds", &OutcomeEffects::turnSeconds);
});
