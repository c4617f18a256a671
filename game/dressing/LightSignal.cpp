/*
 * Reads the light cycle's board colour and holder scale in LateUpdate and turns them into a go or
 * stop sign, a warning sting, a flip sound and quieter music during red. LateUpdate decides what
 * applies, then Show and Duck carry it out. State kept from the previous frame makes sounds and
 * pops fire on a change and not on each frame.
 */
#include "game/dressing/LightSignal.h"

#include "game/level/GameController.h"
#include "game/level/LevelManager.h"
#include "game/player/PlayerControlle.h"
#include "engine/core/Objects.h"
#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/render/Rendering.h"
#include "engine/animation/Tween.h"

using namespace Platform;

namespace {
// The board's colour says the phase: green, red, or neither (the yellow of a time-up).
bool IsGreen(const Color& c) { return c.g > 0.5f && c.r < 0.5f; }
// With red 1 and green 0.9 neither test passes, so no sign shows.
bool IsRed(const Color& c) { return c.r > 0.5f && c.g < 0.5f; }
// A sign that comes on pops from this scale back to its own.
constexpr float kPopScale = 1.3f;
constexpr float kPopSeconds = 0.2f;
}  // namespace

Ref<LightSignal> LightSignal::instance;

void LightSignal::Awake() {
    if (!instance) instance = Ref<LightSignal>(this);
}

void LightSignal::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

// A volume factor: hazardDuck while the sting plays, otherwise 1, also when no signal is
// registered.
float LightSignal::HazardShare() {
    const LightSignal* signal = instance.Get();
    return signal && signal->sting && signal->sting->IsPlaying() ? signal->hazardDuck : 1.f;
}

void LightSignal::Start() {
    // "Rig/Music/Loop" finds the root "Rig" and then its child path "Music/Loop"; a name without a
    // slash means the root itself.
    const size_t slash = music.find('/');
    if (GameObject* root = music.empty() ? nullptr : Object::Find(music.substr(0, slash))) {
        Transform* t = slash == std::string::npos ? &root->transform() : root->transform().Find(music.substr(slash + 1));
        if (AudioSource* source = t ? t->gameObject().GetComponent<AudioSource>() : nullptr)
            m_Music = Ref<AudioSource>(source);
    }
    Show(Shown::None);
}

void LightSignal::LateUpdate() {
    LevelManager* light = lightCycle.Get();
    const PlayerControlle* runner = player.Get();
    const bool running = light && light->Active() && light->board && !(runner && runner->OutOfPlay());
    Shown shown = Shown::None;
    bool flipping = false;
    if (running) {
        const Color& c = light->board->color;
        if (IsRed(c)) shown = Shown::Stop;
        else if (IsGreen(c)) shown = Shown::Go;
        // The holder shrinks as a flip begins; a flip while the board still reads green is one
        // toward red.
        const Transform* holder = light->boardHolder.GetTransform();
        flipping = shown == Shown::Go && holder && holder->LocalScale().y < 0.999f;
    }
    // Fires only on the first frame of a flip toward red, as m_Flipping holds the previous frame's
    // answer.
    if (flipping && !m_Flipping && sting) sting->Play();
    m_Flipping = flipping;
    // Every flip is heard, also once the player's runner is out, until a result page shows.
    const Transform* holder = light ? light->boardHolder.GetTransform() : nullptr;
    const bool shrunk = holder && holder->LocalScale().y < 0.999f;
    if (shrunk && !m_Shrunk && GameController::LevelInPlay())
        if (AudioSource* flip = flipSound.Get()) {
            // The sting is started earlier in this method, so HazardShare can already lower the
            // sound of a flip toward red.
            flip->Volume(flipVolume * HazardShare());
            flip->Play();
        }
    // Recorded even when the sound was withheld, so a shrink already under way is not sounded
    // late.
    m_Shrunk = shrunk;
    Show(shown);
    Duck(shown == Shown::Stop);
}

// Gives the music its volume back when the component is switched off during red.
void LightSignal::OnDisable() { Duck(false); }

void LightSignal::Show(Shown shown) {
    const bool changed = shown != m_Shown;
    m_Shown = shown;
    auto set = [&](ObjRef& ref, bool on) {
        GameObject* o = ref.Get();
        if (!o) return;
        // Only a sign that has just come on pops; repeated calls leave its running tween alone.
        if (on && changed) {
            o->transform().LocalScale(Vec3(kPopScale));
            Tweens::Scale(o->transform(), Vec3(1.f), kPopSeconds).SetEase(Ease::OutQuad);
        }
        if (o->ActiveSelf() != on) o->SetActive(on);
    };
    set(go, shown == Shown::Go);
    set(stop, shown == Shown::Stop);
    if (GameObject* o = edges.Get(); o && o->ActiveSelf() != (shown == Shown::Stop)) o->SetActive(shown == Shown::Stop);
}

void LightSignal::Duck(bool ducked) {
    // Without this check a second ducked call would save the lowered volume as the original: 0.8
    // at a share of 0.5 plays at 0.4, and 0.4 would then be what is restored.
    if (ducked == m_Ducked) return;
    m_Ducked = ducked;
    AudioSource* source = m_Music.Get();
    if (!source) return;
    if (ducked) {
        m_MusicVolume = source->Volume();
        source->Volume(m_MusicVolume * duckedVolume);
    } else {
        source->Volume(m_MusicVolume);
    }
}

SG_REGISTER_COMPONENT(LightSignal, [](auto& t) {
    t.Field("lightCycle", &LightSignal::lightCycle);
    t.Field("player", &LightSignal::player);
    t.Field("go", &LightSignal::go);
    t.Field("stop", &LightSignal::stop);
    t.Field("edges", &LightSignal::edges);
    t.Field("sting", &LightSignal::sting);
    t.Field("music", &LightSignal::music);
    t.Field("duckedVolume", &LightSignal::duckedVolume);
    t.Field("flipSound", &LightSignal::flipSound);
    t.Field("flipVolume", &LightSignal::flipVolume);
    t.Field("hazardDuck", &LightSignal::hazardDuck);
});
