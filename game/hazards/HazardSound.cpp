#include "game/hazards/HazardSound.h"

#include "game/dressing/LightSignal.h"
#include "game/framework/menu/PageController.h"
#include "game/level/GameController.h"
#include "game/level/LevelManager.h"
#include "engine/core/Engine.h"
#include "engine/scene/Registry.h"
#include "game/player/PlayerControlle.h"
#include "game/timers/Timer.h"

using namespace Platform;
using KestrelCore::Menu::Page;
using KestrelCore::Menu::PageController;
using KestrelCore::Menu::PageType;

bool HazardSound::LevelInPlay() {
    // A game held still (time scale 0) is not in play either: nothing on the course moves.
    if (Time::TimeScale() <= 0.f) return false;
    const GameController* game = GameController::instance.Get();
    const LevelManager* light = game ? game->levelManger.Get() : nullptr;
    // The cycle runs from the play button on; once the clock has run out it stands, but the shots
    // of the time-up still belong to the level.
    const Timer* clock = game ? game->timer.Get() : nullptr;
    if (!(light && light->Active()) && !(clock && clock->countdownOver)) return false;
    // A result page counts from the moment it starts to come on, not once its entrance has ended.
    if (const PageController* pages = PageController::instance.Get())
        for (const Ref<Page>& ref : pages->pages)
            if (const Page* page = ref.Get(); page && page->gameObject().ActiveInHierarchy() &&
                                              (page->type == PageType::LosePage || page->type == PageType::WiningPage))
                return false;
    return true;
}

float HazardSound::Falloff(float distance) const {
    if (farDistance <= 0.f || distance <= nearDistance) return 1.f;
    if (distance >= farDistance) return 0.f;
    return (farDistance - distance) / (farDistance - nearDistance);
}

void HazardSound::Mix(AudioSource& s) const {
    float share = LightSignal::HazardShare();
    const GameController* game = GameController::instance.Get();
    if (const PlayerControlle* runner = game ? game->player.Get() : nullptr)
        share *= Falloff(glm::distance(runner->transform().Position(), transform().Position()));
    s.Volume(volume * share);
}

void HazardSound::Start() {
    AudioSource* s = source.Get();
    if (!s || s->loop || !LevelInPlay()) return;
    Mix(*s);
    s->Play();
}

void HazardSound::LateUpdate() {
    AudioSource* s = source.Get();
    if (!s) return;
    if (!LevelInPlay()) {
        if (s->IsPlaying()) s->Stop();
        return;
    }
    Mix(*s);
    if (s->loop && !s->IsPlaying()) s->Play();
}

SG_REGISTER_COMPONENT(HazardSound, [](auto& t) {
    t.Field("source", &HazardSound::source);
    t.Field("volume", &HazardSound::volume);
    t.Field("nearDistance", &HazardSound::nearDistance);
    t.Field("farDistance", &HazardSound::farDistance);
});
